// Dimensions, variables and attributes of the open file.
#include "gridded_netcdf/netcdf_file.h"

#include "gridded_netcdf/data_type.h"
#include "foundation/date_time.h"
#include "foundation/execute_on_destruction.h"
#include "foundation/string_utilities.h"

#include <climits>
#include <cstdint>
#include <type_traits>

bool Netcdf_file::dimension_exists(const std::string& name)
{
    return Common::traced("Netcdf_file::dimension_exists", [&] {
        int dimid = -1;
        // NC_EBADDIM is the library's answer for an unknown name, so it means absent. Any other
        // status is a real failure and names the dimension.
        const int status = nc_inq_dimid(ncid, name.c_str(), &dimid);
        if (status == NC_EBADDIM) return false;
        if (status != NC_NOERR) throw Error_message(netcdf_failure_head(status) + ": dimension " + name);
        return true;
    });
}

bool Netcdf_file::attribute_exists(int varid, const std::string& name)
{
    return Common::traced("Netcdf_file::attribute_exists", [&] {
        std::size_t length = 0;
        // Existence is tested by asking for the length. Only NC_ENOTATT counts as absent, so a bad
        // varid still throws instead of returning false.
        const int status = nc_inq_attlen(ncid, varid, name.c_str(), &length);
        if (status == NC_ENOTATT) return false;
        if (status != NC_NOERR) throw Error_message(netcdf_failure_head(status) + ": attribute " + name);
        return true;
    });
}

bool Netcdf_file::variable_exists(const std::string& name, int& varid)
{
    return Common::traced("Netcdf_file::variable_exists", [&] {
        int id = -1;
        // varid is written only on success, so when the result is false the caller's variable
        // keeps its prior value.
        const int status = nc_inq_varid(ncid, name.c_str(), &id);
        if (status == NC_ENOTVAR) return false;
        if (status != NC_NOERR) throw netcdf_failure(status);
        varid = id;
        return true;
    });
}

bool Netcdf_file::variable_exists(const std::string& name)
{
    int varid = -1;
    return variable_exists(name, varid);
}

int Netcdf_file::get_variable_id(const std::string& name)
{
    return Common::traced("Netcdf_file::get_variable_id", [&] {
        int varid = -1;
        // Unlike variable_exists, a missing variable is an error here, and the message names the
        // file.
        if (!variable_exists(name, varid))
            throw Error_message("Variable " + name + " not found in " + Common::readable_path(data_file_pathname));
        return varid;
    });
}

std::size_t Netcdf_file::get_dimension_length(int dimid)
{
    return Common::traced("Netcdf_file::get_dimension_length", [&] {
        std::size_t length = 0;
        call_netcdf_function(nc_inq_dimlen, dimid, &length);
        return length;
    });
}

std::string Netcdf_file::inquire_dimension_name(int dimid) const
{
    // The zeroed buffer of NC_MAX_NAME + 1 holds the longest name the library returns, with its
    // terminator.
    char name[NC_MAX_NAME + 1] = {};
    call_netcdf_function(nc_inq_dimname, dimid, name);
    return name;
}

int Netcdf_file::get_dimension_count(int dimid)
{
    const std::size_t length = get_dimension_length(dimid);
    // For example, a dimension of 3000000000 values is refused, because it exceeds INT_MAX
    // (2147483647). For an unlimited dimension the current length is tested.
    if (length > static_cast<std::size_t>(INT_MAX))
        throw Error_message("Dimension " + inquire_dimension_name(dimid) + " in " +
                            Common::readable_path(data_file_pathname) + " is too long: " + std::to_string(length) +
                            " values where at most " + std::to_string(INT_MAX) + " are handled");
    return static_cast<int>(length);
}

int Netcdf_file::get_attribute_type(int varid, const std::string& name)
{
    return Common::traced("Netcdf_file::get_attribute_type", [&] {
        nc_type type = NC_NAT;
        call_netcdf_function(nc_inq_atttype, varid, name, &type);
        return static_cast<int>(type);
    });
}

std::size_t Netcdf_file::get_attribute_length(int varid, const std::string& name)
{
    return Common::traced("Netcdf_file::get_attribute_length", [&] {
        std::size_t length = 0;
        call_netcdf_function(nc_inq_attlen, varid, name, &length);
        return length;
    });
}

std::size_t Netcdf_file::single_value_attribute_length(int varid, const std::string& name)
{
    std::size_t length = 0;
    // Every failure of the length query throws, so a missing attribute fails here before any value
    // is read.
    call_netcdf_function(nc_inq_attlen, varid, name, &length);
    // Reading into one value must never let the library write past it.
    if (length != 1)
        throw Error_message("Attribute " + name + " in " + Common::readable_path(data_file_pathname) + " has " +
                            std::to_string(length) + " values where one is expected");
    // When this returns, the result is always 1. Callers use it only for the check.
    return length;
}

int Netcdf_file::get_int32_attribute(int varid, const std::string& name)
{
    return Common::traced("Netcdf_file::get_int32_attribute", [&] {
        single_value_attribute_length(varid, name);
        int value = 0;
        // The library converts the stored numeric type to int. The one-value check above means the
        // single int can hold the result.
        call_netcdf_function(nc_get_att_int, varid, name, &value);
        return value;
    });
}

unsigned int Netcdf_file::get_uint32_attribute(int varid, const std::string& name)
{
    return Common::traced("Netcdf_file::get_uint32_attribute", [&] {
        single_value_attribute_length(varid, name);
        unsigned int value = 0;
        call_netcdf_function(nc_get_att_uint, varid, name, &value);
        return value;
    });
}

double Netcdf_file::get_double_attribute(int varid, const std::string& name)
{
    return Common::traced("Netcdf_file::get_double_attribute", [&] {
        single_value_attribute_length(varid, name);
        double value = 0;
        call_netcdf_function(nc_get_att_double, varid, name, &value);
        return value;
    });
}

std::vector<double> Netcdf_file::get_doubles_attribute(int varid, const std::string& name)
{
    return Common::traced("Netcdf_file::get_doubles_attribute", [&] {
        // The vector is sized to the attribute's length. An empty attribute skips the read and
        // returns an empty vector, with no single-value check.
        std::vector<double> values(get_attribute_length(varid, name), 0.0);
        if (!values.empty()) call_netcdf_function(nc_get_att_double, varid, name, values.data());
        return values;
    });
}

std::string Netcdf_file::get_text_attribute(int varid, const std::string& name)
{
    // The trace name carries the attribute name, so a failure trace shows which attribute was
    // being read.
    const std::string trace_name = "Netcdf_file::get_text_attribute(" + name + ")";
    return Common::traced(trace_name.c_str(), [&] { return read_text_attribute(varid, name); });
}

std::string Netcdf_file::read_text_attribute(int varid, const std::string& name)
{
    // Both queries throw if the attribute is absent, so a missing text attribute fails here.
    const int type = get_attribute_type(varid, name);
    const std::size_t length = get_attribute_length(varid, name);
    if (type == NC_CHAR) {
        std::vector<char> buffer(length + 1, '\0');
        const int status = nc_get_att_text(ncid, varid, name.c_str(), buffer.data());
        if (status != NC_NOERR) throw netcdf_failure(status, name);
        // nc_get_att_text writes no terminator, so one is placed after the length characters.
        buffer[length] = '\0';
        // Construction from a C string stops at the first NUL. For example, stored text "abc"
        // followed by two NULs (length 5) reads back as "abc".
        return std::string(buffer.data());
    }
    if (type == NC_STRING) {
        // A string-typed attribute is read only as a single string. Arrays of strings are refused.
        if (length != 1)
            throw Error_message("Encountered string attribute dimension other than 1 (" + std::to_string(length) +
                                ") for attribute '" + name + "'");
        char* text[1] = {nullptr};
        // The library allocates the returned string, and this guard frees it on every exit from
        // the function, including a throw.
        auto release = Common::make_execute_on_destruction([&text] {
            if (text[0] != nullptr) nc_free_string(1, text);
        });
        const int status = nc_get_att_string(ncid, varid, name.c_str(), text);
        if (status != NC_NOERR) throw netcdf_failure(status, name);
        return std::string(text[0] == nullptr ? "" : text[0]);
    }
    // Numeric attribute types reach this point and are refused, because no text conversion is
    // attempted.
    throw Error_message("Unsupported attribute type " + std::to_string(type) +
                        " encountered while reading text attribute '" + name + "'");
}

Time::Date_time Netcdf_file::get_date_time_attribute(int varid, const std::string& name)
{
    return Common::traced("Netcdf_file::get_date_time_attribute",
                          [&] { return Time::Date_time(get_text_attribute(varid, name).substr(0, 19)); });
}

bool Netcdf_file::get_boolean_attribute(int varid, const std::string& name)
{
    return Common::traced("Netcdf_file::get_boolean_attribute", [&] {
        const std::string text = get_text_attribute(varid, name);
        // Only the exact, lowercase words written by the bool put_attribute are accepted. Anything
        // else, such as "Yes", throws.
        if (text == "yes") return true;
        if (text == "no") return false;
        throw Error_message("Unexpected boolean value \"" + Common::readable_excerpt(text) + "\" read for variable \"" +
                            name + "\" from netcdf file " + Common::quoted_path(data_file_pathname));
    });
}

void Netcdf_file::put_attribute(int varid, const std::string& name, const std::string& value)
{
    Common::traced("Netcdf_file::put_attribute", [&] {
        // An existing attribute's type decides how it is rewritten. A string attribute stays a
        // string, a character attribute is overwritten as text, and any other type is refused. A
        // new attribute is always written as characters.
        if (attribute_exists(varid, name)) {
            const int type = get_attribute_type(varid, name);
            if (type == NC_STRING) {
                const char* text[1] = {value.c_str()};
                const int status = nc_put_att_string(ncid, varid, name.c_str(), 1, text);
                if (status != NC_NOERR) throw netcdf_failure(status, name);
                return;
            }
            if (type != NC_CHAR)
                throw Error_message("Unsupported attribute type " + std::to_string(type) +
                                    " encountered while writing text attribute '" + name + "'");
        }
        // The length is value.size(), so no terminator is stored. An empty string gives a
        // zero-length attribute.
        const int status = nc_put_att_text(ncid, varid, name.c_str(), value.size(), value.data());
        if (status != NC_NOERR) throw netcdf_failure(status, name, value);
    });
}

void Netcdf_file::put_attribute(int varid, const std::string& name, bool value)
{
    put_attribute(varid, name, std::string(value ? "yes" : "no"));
}

void Netcdf_file::put_attribute(int varid, const std::string& name, const Time::Date_time& value)
{
    put_attribute(varid, name, value.to_string() + " UTC");
}

void Netcdf_file::put_attribute(int varid, const std::string& name, int value)
{
    Common::traced("Netcdf_file::put_attribute",
                   [&] { call_netcdf_function(nc_put_att_int, varid, name, NC_INT, std::size_t{1}, &value); });
}

void Netcdf_file::put_attribute(int varid, const std::string& name, unsigned int value)
{
    Common::traced("Netcdf_file::put_attribute", [&] {
        if (holds_unsigned_types()) {
            call_netcdf_function(nc_put_att_uint, varid, name, NC_UINT, std::size_t{1}, &value);
        } else {
            // Where unsigned types are unavailable, the typed overload stores the value in its
            // widened form.
            put_attribute(varid, name, static_cast<double>(value), NC_UINT);
        }
    });
}

bool Netcdf_file::holds_unsigned_types()
{
    int format = 0;
    call_netcdf_function(nc_inq_format, &format);
    // Only NC_FORMAT_NETCDF4 counts. Files made by create use NC_CLASSIC_MODEL and report false
    // here.
    return format == NC_FORMAT_NETCDF4;
}

void Netcdf_file::put_attribute(int varid, const std::string& name, double value, int type)
{
    Common::traced("Netcdf_file::put_attribute", [&] {
        Details::convert_netcdf_type(type);
        int status = NC_NOERR;
        // The attribute's stored type follows the C++ type of what put receives, not type, which
        // is how widening changes the written type.
        const auto put = [&](auto stored) {
            status = nc_put_att(ncid, varid, name.c_str(), netcdf_type_code<decltype(stored)>, 1, &stored);
        };
        // An unsigned value goes into the next wider signed type where the
        // file cannot hold unsigned types, so that it keeps its value.
        const bool widen = Details::is_unsigned_type(type) && !holds_unsigned_types();
        // T is the C++ type chosen for type, and each branch below converts value to it.
        with_netcdf_type<Details::Data_value_types>(type, [&](auto zero) {
            using T = decltype(zero);
            if constexpr (std::is_floating_point_v<T>) {
                put(static_cast<T>(value));
            } else if constexpr (std::is_same_v<T, unsigned int>) {
                // The value passes through a 64-bit integer so that values above the signed 32-bit
                // range survive. For example, 4000000000.0 becomes 4000000000, which is written as
                // a double when widened.
                const auto stored = static_cast<unsigned int>(static_cast<std::int64_t>(value));
                widen ? put(static_cast<double>(stored)) : put(stored);
            } else {
                // Other integer types pass through int32, which truncates toward zero (for
                // example, -2.7 becomes -2). In a file without unsigned types, an unsigned char of
                // 200 is stored as a short 200, and an unsigned short of 60000 as an int.
                const auto stored = static_cast<T>(static_cast<std::int32_t>(value));
                if constexpr (std::is_same_v<T, unsigned char>)
                    widen ? put(static_cast<short>(stored)) : put(stored);
                else if constexpr (std::is_same_v<T, unsigned short>)
                    widen ? put(static_cast<int>(stored)) : put(stored);
                else
                    put(stored);
            }
        });
        if (status != NC_NOERR) throw netcdf_failure(status, name);
    });
}

void Netcdf_file::put_attribute(int varid, const std::string& name, const std::vector<double>& values)
{
    Common::traced("Netcdf_file::put_attribute", [&] {
        // The vector's values are always stored as NC_DOUBLE, whatever type the variable has.
        const int status = nc_put_att_double(ncid, varid, name.c_str(), NC_DOUBLE, values.size(), values.data());
        if (status != NC_NOERR) throw netcdf_failure(status, name);
    });
}

void Netcdf_file::create_dimension(const std::string& name, std::size_t length, int& dimid)
{
    Common::traced("Netcdf_file::create_dimension", [&] {
        // An existing dimension is reused and its id returned, but only when its current length
        // equals the requested one.
        if (dimension_exists(name)) {
            const int status = nc_inq_dimid(ncid, name.c_str(), &dimid);
            if (status != NC_NOERR) throw netcdf_failure(status, name);
            const std::size_t existing = get_dimension_length(dimid);
            if (existing != length)
                throw Error_message("Already existing dimension " + name + "length of " + std::to_string(existing) +
                                    " in " + Common::readable_path(data_file_pathname) + " does not match size of " +
                                    std::to_string(length));
            return;
        }
        const int status = nc_def_dim(ncid, name.c_str(), length == 0 ? NC_UNLIMITED : length, &dimid);
        if (status != NC_NOERR) throw netcdf_failure(status, name);
    });
}

void Netcdf_file::create_variable(const std::string& name, int type, int ndims, const int* dimids, int& varid)
{
    Common::traced("Netcdf_file::create_variable", [&] {
        const std::string existing_text =
            "Existing " + name + " variable in " + Common::readable_path(data_file_pathname);
        if (!variable_exists(name)) {
            // The type check comes before the switch to define mode, so a refused variable leaves
            // the file's mode unchanged.
            check_output_type(type, name);
            define_mode();
            int previous_mode = 0;
            // The object's fill mode is applied to the whole file just before each new variable is
            // defined. The previous mode is discarded.
            call_netcdf_function(nc_set_fill, fill_mode, &previous_mode);
            const int status = nc_def_var(ncid, name.c_str(), type, ndims, dimids, &varid);
            if (status != NC_NOERR) throw netcdf_failure(status, name);
            return;
        }
        call_netcdf_function(nc_inq_varid, name, &varid);
        nc_type existing_type = NC_NAT;
        call_netcdf_function(nc_inq_vartype, varid, &existing_type);
        if (existing_type != type) throw Error_message(existing_text + " does not match requested type");
        int existing_ndims = 0;
        call_netcdf_function(nc_inq_varndims, varid, &existing_ndims);
        if (existing_ndims != ndims)
            throw Error_message(existing_text + " has " + std::to_string(existing_ndims) + " dimensions, not " +
                                std::to_string(ndims));
        // One extra slot keeps the buffer non-empty, so data() is valid even for a scalar variable
        // with no dimensions.
        std::vector<int> existing_dimids(static_cast<std::size_t>(existing_ndims) + 1, -1);
        call_netcdf_function(nc_inq_vardimid, varid, existing_dimids.data());
        // The dimension ids must match in the same order, so a transposed variable is refused.
        for (int index = 0; index < ndims; ++index)
            if (existing_dimids[index] != dimids[index])
                throw Error_message(existing_text + " does not match requested dimensions");
    });
}

void Netcdf_file::check_output_type(int type, const std::string& variable_name)
{
    if (Details::is_unsigned_type(type) && !holds_unsigned_types())
        throw Error_message("Unsigned netcdf type \"" + std::to_string(type) + "\" of variable " + variable_name +
                            " cannot be stored in the netCDF-4 classic model file " +
                            Common::readable_path(data_file_pathname) +
                            "; a signed integer or floating type is needed");
}

double Netcdf_file::read_no_data_value(int varid, const std::string& variable_name)
{
    // Precedence runs variable _FillValue, then variable missing_value, then file missing_value.
    // Each must hold exactly one value, or get_double_attribute throws.
    if (attribute_exists(varid, "_FillValue")) return get_double_attribute(varid, "_FillValue");
    if (attribute_exists(varid, "missing_value")) return get_double_attribute(varid, "missing_value");
    if (attribute_exists(NC_GLOBAL, "missing_value")) return get_double_attribute(NC_GLOBAL, "missing_value");
    throw Error_message("The _FillValue or missing_value attribute is not present for variable " + variable_name +
                        " in " + Common::readable_path(data_file_pathname));
}

void Netcdf_file::put_fill_and_packing_attributes(int varid, int type, double no_data_value, double scale_factor,
                                                  double add_offset)
{
    // The same no-data value is written under both names in the variable's own type. The packing
    // attributes are written only when packed, and always as doubles.
    put_attribute(varid, "_FillValue", no_data_value, type);
    put_attribute(varid, "missing_value", no_data_value, type);
    if (is_packed(scale_factor, add_offset)) {
        put_attribute(varid, "scale_factor", scale_factor, NC_DOUBLE);
        put_attribute(varid, "add_offset", add_offset, NC_DOUBLE);
    }
}

void Netcdf_file::unpack_data(double scale_factor, double add_offset, double no_data_value,
                              std::vector<double>& values)
{
    // Unpacked data is returned unchanged, without visiting the values.
    if (!is_packed(scale_factor, add_offset)) return;
    for (double& value : values)
        if (value != no_data_value) value = value * scale_factor + add_offset;
}
