/*
 * Maps Data_type to netCDF type codes and back by position in data_type_codes, and answers
 * questions about a code (largest value, integer or not) by dispatching it through
 * with_netcdf_type over Data_value_types. An unhandled code throws an Error_message, and most
 * entry points run inside Common::traced.
 */
#include "gridded_netcdf/data_type.h"

#include "foundation/user_message.h"

#include <netcdf.h>

#include <cmath>
#include <limits>
#include <string>

namespace Details {
namespace {

// What the operations taking a code know of its type.
struct Value_type {
    double max_value = 0;
    bool integer = false;
};

Value_type value_type_of(int netcdf_type)
{
    Value_type found;
    const bool handled = with_netcdf_type<Data_value_types>(netcdf_type, [&](auto zero) {
        using T = decltype(zero);
        // For example, NC_SHORT gives {32767, true} and NC_FLOAT gives the largest finite float,
        // marked as not an integer.
        found = {static_cast<double>(std::numeric_limits<T>::max()), std::is_integral_v<T>};
    });
    // Any code outside the eight handled types, such as NC_CHAR or NC_INT64, throws.
    if (!handled) throw Error_message("Netcdf type \"" + std::to_string(netcdf_type) + "\" is not handled");
    return found;
}

}  // namespace

int convert_netcdf_type(Data_type type)
{
    return Common::traced("Details::convert_netcdf_type", [&] {
        const auto index = static_cast<std::size_t>(type);
        if (index >= data_type_codes.size()) throw Error_message("Unhandled Data_type value encountered");
        return data_type_codes[index];
    });
}

Data_type convert_netcdf_type(int netcdf_type)
{
    return Common::traced("Details::convert_netcdf_type", [&] {
        for (std::size_t index = 0; index < data_type_codes.size(); ++index)
            if (data_type_codes[index] == netcdf_type) return static_cast<Data_type>(index);
        throw Error_message("Netcdf type \"" + std::to_string(netcdf_type) + "\" is not handled");
    });
}

double netcdf_data_type_max_value(int netcdf_type)
{
    return Common::traced("Details::netcdf_data_type_max_value",
                          [&] { return value_type_of(netcdf_type).max_value; });
}

bool use_shuffle_filter(int netcdf_type)
{
    return Common::traced("Details::use_shuffle_filter", [&] { return value_type_of(netcdf_type).integer; });
}

double round_to_type(double value, int netcdf_type)
{
    return Common::traced("Details::round_to_type",
                          [&] { return value_type_of(netcdf_type).integer ? std::rint(value) : value; });
}

// Unlike its neighbours, this calls value_type_of without Common::traced.
bool is_integer_type(int netcdf_type) { return value_type_of(netcdf_type).integer; }

bool is_unsigned_type(int netcdf_type)
{
    // This compares codes directly, so an unhandled code gives false rather than throwing.
    return netcdf_type == NC_UBYTE || netcdf_type == NC_USHORT || netcdf_type == NC_UINT;
}

}  // namespace Details
