#include "netcdf_access/variable_packing.h"

#include "foundation/failure_subject.h"
#include "foundation/string_utilities.h"
#include "foundation/user_message.h"
#include "netcdf_access/numeric_attribute.h"

#include <netcdf.h>

#include <charconv>
#include <optional>

namespace {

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

// A packing attribute of the variable: one number, or `absent` when there is
// none.
double packing_attribute(int ncid, int varid, const char* name, double absent, const std::string& variable,
                         const std::string& path, const std::string& refusal)
{
    const std::optional<Numeric_attribute> attribute =
        Numeric_attribute::read(ncid, varid, name, variable, path, refusal);
    if (!attribute) return absent;
    if (attribute->size() != 1)
        throw Error_message(refusal + ": its " + name + " holds " + std::to_string(attribute->size()) +
                            " values, not one");
    double value = absent;
    attribute->for_each([&](auto stored) {
        if constexpr (std::is_same_v<decltype(stored), float>) value = meant_by_float(stored);
        else value = static_cast<double>(stored);
    });
    return value;
}

}  // namespace

Variable_packing Variable_packing::read(int ncid, int varid, const std::string& variable, const std::string& path)
{
    Variable_packing packing;
    packing.variable_name = variable;
    packing.file_path = path;
    packing.markers = Missing_markers::read(ncid, varid, variable, path);
    const std::string unpacking = Common::variable_subject(variable, path) + " cannot be unpacked";
    packing.scale = packing_attribute(ncid, varid, "scale_factor", 1.0, variable, path, unpacking);
    packing.offset = packing_attribute(ncid, varid, "add_offset", 0.0, variable, path, unpacking);
    // Every value would come out NaN or infinite, or, with a scale of 0,
    // equal to the offset: nothing worth reading would be left.
    if (packing.scale == 0.0 || !std::isfinite(packing.scale))
        throw Error_message(unpacking + ": its scale_factor is " + shown(packing.scale));
    if (!std::isfinite(packing.offset))
        throw Error_message(unpacking + ": its add_offset is " + shown(packing.offset));
    return packing;
}

std::string Variable_packing::shown(double value)
{
    char text[64] = {};
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

void Variable_packing::refuse_beyond_float(const std::string& stored, double value) const
{
    // Unpacked, such a value was refused by the library's conversion to
    // float, in the library's words; they are kept.
    if (!packed())
        throw Common::with_subject(Error_message(nc_strerror(NC_ERANGE)),
                                   Common::variable_subject(variable_name, file_path));
    throw Error_message("Value " + stored + " of variable \"" + variable_name + "\" of file \"" +
                        Common::readable_path(file_path) + "\" unpacks to " + shown(value) +
                        ", which a 32-bit float cannot hold");
}

void Variable_packing::refuse_no_numbers() const
{
    const int type = markers.type();
    const std::string held = type == NC_CHAR     ? "text"
                             : type == NC_STRING ? "strings"
                                                 : "of netCDF type " + std::to_string(type);
    throw Error_message(Common::variable_subject(variable_name, file_path) + " cannot be read: its values are " +
                        held + ", not numbers");
}
