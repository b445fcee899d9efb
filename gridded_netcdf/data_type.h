// The numeric value types of gridded NetCDF data and their netCDF type codes.
//
// The order of Data_type (signed integers, unsigned integers, floats) differs
// from the order of the library's type codes, so the mapping is a list of the
// C++ types in the enumeration's order. Every code other than the eight
// numeric types handled here (NC_CHAR, NC_STRING, the 64-bit integers, 0) is
// refused.
#pragma once

#include "foundation/user_message.h"
#include "netcdf_access/netcdf_type.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <type_traits>

enum class Data_type : int {
    int8 = 0,
    int16 = 1,
    int32 = 2,
    uint8 = 3,
    uint16 = 4,
    uint32 = 5,
    float32 = 6,
    float64 = 7,
};

namespace Details {

// The C++ type of each Data_type, in the enumeration's order.
using Data_value_types = Netcdf_type_list<signed char, short, int, unsigned char, unsigned short, unsigned int,
                                          float, double>;

template <typename... T>
constexpr std::array<int, sizeof...(T)> netcdf_type_codes(Netcdf_type_list<T...>)
{
    return {netcdf_type_code<T>...};
}

// The library's code of each Data_type, in the enumeration's order.
inline constexpr auto data_type_codes = netcdf_type_codes(Data_value_types{});

int convert_netcdf_type(Data_type type);
Data_type convert_netcdf_type(int netcdf_type);

// The largest finite value of the type, widened to a double.
double netcdf_data_type_max_value(int netcdf_type);

// Shuffling bytes helps compression of integers only.
bool use_shuffle_filter(int netcdf_type);

// Integers are rounded to nearest, halves to even (rint); there is no
// clamping to the type's range. Floats pass unchanged.
double round_to_type(double value, int netcdf_type);

// The netCDF-4 classic model has no unsigned types.
bool is_unsigned_type(int netcdf_type);

// True for the integer types, whose values round_to_type rounds.
bool is_integer_type(int netcdf_type);

// Whether value is a value of T: then comparing values of T with it as a T
// decides as comparing them with it as doubles.
template <typename T>
bool holds_exactly(double value)
{
    if constexpr (std::is_integral_v<T>) {
        if (!(value >= static_cast<double>(std::numeric_limits<T>::lowest()) &&
              value <= static_cast<double>(std::numeric_limits<T>::max())))
            return false;
    } else if constexpr (std::is_same_v<T, float>) {
        if (!(std::isinf(value) || std::abs(value) <= static_cast<double>(std::numeric_limits<float>::max())))
            return false;
    }
    return static_cast<double>(static_cast<T>(value)) == value;
}

// Calls f with a zero of the C++ type that holds the values of type, so that
// one generic piece of code serves all eight types.
template <typename Function>
void with_value_type(Data_type type, Function&& f)
{
    const auto index = static_cast<std::size_t>(type);
    if (index >= data_type_codes.size() || !with_netcdf_type<Data_value_types>(data_type_codes[index], f))
        throw Error_message("Unhandled Data_type value encountered");
}

}  // namespace Details
