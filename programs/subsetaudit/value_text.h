// How the comparisons judge two values of one netCDF type equal, and how they
// write a value into a mismatch report.
//
// The values are those of the element types of the netCDF types
// (netcdf_access/netcdf_type.h). Floating-point values are equal as numbers
// (NaN equals nothing, 0 equals -0); every other type by value, texts by
// length and bytes. Bytes and characters are written as the character they
// hold, texts as they are, both as Common::readable_excerpt quotes an input's
// text (a control byte escaped); integers in decimal. Floating-point values
// are written by a text stream with its default settings, or, where a report
// asks for full precision, in fixed notation with 15 significant digits.
#pragma once

#include "foundation/lexical_cast.h"
#include "foundation/string_utilities.h"

#include <sstream>
#include <string>
#include <type_traits>

namespace Value_text {

enum class Floating_form { stream_default, fifteen_digits };

template <typename T>
bool equal(const T& first, const T& second)
{
    return first == second;
}

template <typename T>
std::string written(const T& value, Floating_form form = Floating_form::stream_default)
{
    if constexpr (std::is_same_v<T, std::string>) {
        return Common::readable_excerpt(value);
    } else if constexpr (std::is_same_v<T, char> || std::is_same_v<T, signed char> ||
                         std::is_same_v<T, unsigned char>) {
        return Common::readable_excerpt(std::string(1, static_cast<char>(value)));
    } else if constexpr (std::is_floating_point_v<T>) {
        if (form == Floating_form::fifteen_digits && std::is_same_v<T, double>)
            return Common::Details::Lexical_cast<std::string, double>::cast(static_cast<double>(value));
        std::ostringstream stream;
        stream << static_cast<double>(value);
        return stream.str();
    } else {
        return std::to_string(value);
    }
}

}  // namespace Value_text
