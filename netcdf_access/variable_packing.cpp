#include "netcdf_access/variable_packing.h"

#include "foundation/failure_subject.h"
#include "foundation/user_message.h"
#include "netcdf_access/call_netcdf.h"
#include "netcdf_access/netcdf_type.h"

#include <netcdf.h>

#include <charconv>
#include <optional>

namespace {

// The shortest text that reads back as the value.
std::string shown(double value)
{
    char text[64] = {};
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

std::string type_name(nc_type type)
{
    if (type == NC_CHAR) return "text";
    if (type == NC_STRING) return "a string";
    return "of netCDF type " + std::to_string(type);
}

// The number a float attribute was written for: the shortest decimal that
// reads back as the float (0.01 for the float nearest 0.01). A packer given
// "0.01" meant a hundredth, and only the attribute's type made it inexact;
// unpacking by the float's exact value instead turns many hundredths into
// the float next to the one that was packed (997 x 0.0099999998 gives
// 9.9699993, not 9.97).
double meant_by_float(float value)
{
    if (!std::isfinite(value)) return value;
    char text[32] = {};
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    double meant = value;
    std::from_chars(text, end, meant);
    return meant;
}

class Attribute_reader {
public:
    Attribute_reader(int ncid, int varid, const std::string& variable, const std::string& path)
        : m_ncid(ncid), m_varid(varid), m_variable(variable), m_path(path)
    {
    }

    // The values of a numeric attribute as doubles; nothing when the
    // variable has no such attribute. `refusal` begins the message that
    // refuses one that holds no numbers.
    std::optional<std::vector<double>> numbers(const char* name, const std::string& refusal,
                                               nc_type* found_type = nullptr) const
    {
        nc_type type = NC_NAT;
        size_t length = 0;
        if (nc_inq_att(m_ncid, m_varid, name, &type, &length) == NC_ENOTATT) return std::nullopt;
        const std::string subject = Common::attribute_subject(name, m_variable, m_path);
        // Again, for the failure in the form of the other calls.
        call_netcdf_naming(m_path, subject, nc_inq_att, m_ncid, m_varid, name, &type, &length);
        if (!is_netcdf_type_in<Numeric_netcdf_types>(type))
            throw Error_message(refusal + ": its " + name + " is " + type_name(type) + ", not a number");
        std::vector<double> values(length);
        if (length != 0) call_netcdf_naming(m_path, subject, nc_get_att_double, m_ncid, m_varid, name, values.data());
        if (found_type) *found_type = type;
        return values;
    }

    // A packing attribute: one number, or `absent` when there is none.
    double packing(const char* name, double absent, const std::string& refusal) const
    {
        nc_type type = NC_NAT;
        const std::optional<std::vector<double>> values = numbers(name, refusal, &type);
        if (!values) return absent;
        if (values->size() != 1)
            throw Error_message(refusal + ": its " + name + " holds " + std::to_string(values->size()) +
                                " values, not one");
        return type == NC_FLOAT ? meant_by_float(static_cast<float>(values->front())) : values->front();
    }

private:
    int m_ncid;
    int m_varid;
    const std::string& m_variable;
    const std::string& m_path;
};

}  // namespace

Variable_packing Variable_packing::read(int ncid, int varid, const std::string& variable, const std::string& path)
{
    Variable_packing packing = read_markers(ncid, varid, variable, path);
    const Attribute_reader attributes(ncid, varid, variable, path);
    const std::string unpacking = Common::variable_subject(variable, path) + " cannot be unpacked";
    packing.scale = attributes.packing("scale_factor", 1.0, unpacking);
    packing.offset = attributes.packing("add_offset", 0.0, unpacking);
    // Every value would come out NaN or infinite, or, with a scale of 0,
    // equal to the offset: nothing worth reading would be left.
    if (packing.scale == 0.0 || !std::isfinite(packing.scale))
        throw Error_message(unpacking + ": its scale_factor is " + shown(packing.scale));
    if (!std::isfinite(packing.offset))
        throw Error_message(unpacking + ": its add_offset is " + shown(packing.offset));
    return packing;
}

Variable_packing Variable_packing::read_markers(int ncid, int varid, const std::string& variable,
                                                const std::string& path)
{
    Variable_packing packing;
    packing.variable_name = variable;
    packing.file_path = path;
    const Attribute_reader attributes(ncid, varid, variable, path);
    const std::string reading = Common::variable_subject(variable, path) + " cannot be read";
    for (const char* name : {"_FillValue", "missing_value"}) {
        const std::optional<std::vector<double>> values = attributes.numbers(name, reading);
        if (!values) continue;
        for (const double marker : *values) {
            if (std::isnan(marker)) packing.nan_marker = true;
            else packing.markers.push_back(marker);
        }
    }
    return packing;
}

bool Variable_packing::reads_as_stored(float missing) const
{
    if (packed() || nan_marker) return false;
    for (const double marker : markers)
        if (!(std::fabs(marker) <= std::numeric_limits<float>::max()) || static_cast<float>(marker) != missing)
            return false;
    return true;
}

void Variable_packing::refuse_beyond_float(double stored, double value) const
{
    throw Error_message("Value " + shown(stored) + " of variable \"" + variable_name + "\" of file \"" +
                        Common::readable_path(file_path) + "\" unpacks to " + shown(value) +
                        ", which a 32-bit float cannot hold");
}
