// The C++ type that holds one value of each netCDF external type, and one
// dispatch from a type code to generic code written for that C++ type.
//
//     NC_BYTE signed char     NC_UBYTE  unsigned char
//     NC_CHAR char            NC_USHORT unsigned short
//     NC_SHORT short          NC_UINT   unsigned int
//     NC_INT int              NC_INT64  long
//     NC_FLOAT float          NC_UINT64 unsigned long
//     NC_DOUBLE double        NC_STRING std::string
//
// A caller names the types its code serves as a Netcdf_type_list; a code
// outside the list is answered false, and the code is never instantiated for
// a type outside it.
#pragma once

#include <netcdf.h>

#include <string>
#include <type_traits>

template <typename... Types>
struct Netcdf_type_list {
};

// The library's code for values of T; 0 (NC_NAT) for a type it has none for.
template <typename T>
inline constexpr int netcdf_type_code = NC_NAT;
template <> inline constexpr int netcdf_type_code<signed char> = NC_BYTE;
template <> inline constexpr int netcdf_type_code<char> = NC_CHAR;
template <> inline constexpr int netcdf_type_code<short> = NC_SHORT;
template <> inline constexpr int netcdf_type_code<int> = NC_INT;
template <> inline constexpr int netcdf_type_code<float> = NC_FLOAT;
template <> inline constexpr int netcdf_type_code<double> = NC_DOUBLE;
template <> inline constexpr int netcdf_type_code<unsigned char> = NC_UBYTE;
template <> inline constexpr int netcdf_type_code<unsigned short> = NC_USHORT;
template <> inline constexpr int netcdf_type_code<unsigned int> = NC_UINT;
template <> inline constexpr int netcdf_type_code<long> = NC_INT64;
template <> inline constexpr int netcdf_type_code<unsigned long> = NC_UINT64;
template <> inline constexpr int netcdf_type_code<std::string> = NC_STRING;

// The value the library writes, where nothing was written, into a variable
// of type T without "_FillValue": NC_FILL_BYTE and its kin. Only the
// numeric types and char have one: for any other T it is left undefined.
template <typename T>
extern const T netcdf_default_fill;
template <> inline constexpr signed char netcdf_default_fill<signed char> = NC_FILL_BYTE;
template <> inline constexpr char netcdf_default_fill<char> = NC_FILL_CHAR;
template <> inline constexpr short netcdf_default_fill<short> = NC_FILL_SHORT;
template <> inline constexpr int netcdf_default_fill<int> = NC_FILL_INT;
template <> inline constexpr float netcdf_default_fill<float> = NC_FILL_FLOAT;
template <> inline constexpr double netcdf_default_fill<double> = NC_FILL_DOUBLE;
template <> inline constexpr unsigned char netcdf_default_fill<unsigned char> = NC_FILL_UBYTE;
template <> inline constexpr unsigned short netcdf_default_fill<unsigned short> = NC_FILL_USHORT;
template <> inline constexpr unsigned int netcdf_default_fill<unsigned int> = NC_FILL_UINT;
template <> inline constexpr long netcdf_default_fill<long> = NC_FILL_INT64;
template <> inline constexpr unsigned long netcdf_default_fill<unsigned long> = NC_FILL_UINT64;

// All twelve, in the order of their codes (1 to 12).
using All_netcdf_types = Netcdf_type_list<signed char, char, short, int, float, double, unsigned char,
                                          unsigned short, unsigned int, long, unsigned long, std::string>;
// The ten that hold numbers.
using Numeric_netcdf_types = Netcdf_type_list<signed char, short, int, float, double, unsigned char, unsigned short,
                                              unsigned int, long, unsigned long>;
// The eight that hold whole numbers.
using Integer_netcdf_types =
    Netcdf_type_list<signed char, short, int, unsigned char, unsigned short, unsigned int, long, unsigned long>;

// Calls action with a value-initialised T, the type of Types whose code is
// type, and gives true; gives false, without calling, for any other code.
template <typename Types = All_netcdf_types, typename Action>
bool with_netcdf_type(int type, Action&& action)
{
    return [&]<typename... T>(Netcdf_type_list<T...>) {
        static_assert(((netcdf_type_code<T> != NC_NAT) && ...), "a type without a netCDF code");
        return ((type == netcdf_type_code<T> && (static_cast<void>(action(T{})), true)) || ...);
    }(Types{});
}

// Whether type is the code of one of Types.
template <typename Types>
bool is_netcdf_type_in(int type)
{
    return with_netcdf_type<Types>(type, [](auto) {});
}
