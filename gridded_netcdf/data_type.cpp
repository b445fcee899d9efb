#include "gridded_netcdf/data_type.h"

#include "foundation/user_message.h"

#include <netcdf.h>

#include <cmath>
#include <limits>
#include <string>

namespace Details {
namespace {

struct Type_row {
    Data_type type;
    int netcdf_type;
    double max_value;
    bool integer;
};

const Type_row type_table[] = {
    {Data_type::int8, NC_BYTE, 127.0, true},
    {Data_type::int16, NC_SHORT, 32767.0, true},
    {Data_type::int32, NC_INT, 2147483647.0, true},
    {Data_type::uint8, NC_UBYTE, 255.0, true},
    {Data_type::uint16, NC_USHORT, 65535.0, true},
    {Data_type::uint32, NC_UINT, 4294967295.0, true},
    {Data_type::float32, NC_FLOAT, static_cast<double>(std::numeric_limits<float>::max()), false},
    {Data_type::float64, NC_DOUBLE, std::numeric_limits<double>::max(), false},
};

const Type_row& row_of_netcdf_type(int netcdf_type)
{
    for (const Type_row& row : type_table)
        if (row.netcdf_type == netcdf_type) return row;
    throw Error_message("Netcdf type \"" + std::to_string(netcdf_type) + "\" is not handled");
}

}  // namespace

int convert_netcdf_type(Data_type type)
{
    return Common::traced("Details::convert_netcdf_type", [&] {
        for (const Type_row& row : type_table)
            if (row.type == type) return row.netcdf_type;
        throw Error_message("Unhandled Data_type value encountered");
    });
}

Data_type convert_netcdf_type(int netcdf_type)
{
    return Common::traced("Details::convert_netcdf_type", [&] { return row_of_netcdf_type(netcdf_type).type; });
}

double netcdf_data_type_max_value(int netcdf_type)
{
    return Common::traced("Details::netcdf_data_type_max_value",
                          [&] { return row_of_netcdf_type(netcdf_type).max_value; });
}

bool use_shuffle_filter(int netcdf_type)
{
    return Common::traced("Details::use_shuffle_filter", [&] { return row_of_netcdf_type(netcdf_type).integer; });
}

double round_to_type(double value, int netcdf_type)
{
    return Common::traced("Details::round_to_type",
                          [&] { return row_of_netcdf_type(netcdf_type).integer ? std::rint(value) : value; });
}

bool is_integer_type(int netcdf_type) { return row_of_netcdf_type(netcdf_type).integer; }

bool is_unsigned_type(int netcdf_type)
{
    return netcdf_type == NC_UBYTE || netcdf_type == NC_USHORT || netcdf_type == NC_UINT;
}

}  // namespace Details
