// Strict conversion between text and numbers in the classic locale.
//
// Text to number accepts surrounding white space, one optional sign and
// decimal digits only (no octal or hexadecimal prefixes); unsigned types take
// "-m" as the modular negation of m. Floating types accept a decimal mantissa
// with optional exponent but refuse infinity, not-a-number and hexadecimal
// forms and values beyond the type's range. Anything left over refuses the
// whole text with "Unable to cast \"text\"", the text shown as
// Common::readable_excerpt shows an input's text.
//
// Doubles are written in fixed point with 15 significant digits below 1e15
// (all integer digits above), never with an exponent.
#pragma once

#include "foundation/string_utilities.h"
#include "foundation/user_message.h"

#include <string>
#include <limits>
#include <type_traits>

namespace Common {
namespace Details {

// Returns false when the text is refused.
bool parse_signed(const std::string& text, long long minimum, long long maximum, long long& value);
bool parse_unsigned(const std::string& text, unsigned long long maximum, unsigned long long& value);
bool parse_double(const std::string& text, double& value);
bool parse_float(const std::string& text, float& value);
std::string double_to_text(double value);

template <typename To, typename From, typename Enable = void>
struct Lexical_cast;

// Text to number.
template <typename To, typename From>
struct Lexical_cast<To, From,
                    std::enable_if_t<std::is_arithmetic_v<To> && !std::is_same_v<To, bool> &&
                                     std::is_convertible_v<From, std::string>>> {
    static To cast(From from)
    {
        return traced("Details::Common::Lexical_cast::cast", [&]() -> To {
            const std::string text(from);
            bool accepted = false;
            To result{};
            if constexpr (std::is_same_v<To, float>) {
                accepted = parse_float(text, result);
            } else if constexpr (std::is_floating_point_v<To>) {
                double value = 0;
                accepted = parse_double(text, value);
                result = static_cast<To>(value);
            } else if constexpr (std::is_signed_v<To>) {
                long long value = 0;
                accepted = parse_signed(text, std::numeric_limits<To>::min(), std::numeric_limits<To>::max(), value);
                result = static_cast<To>(value);
            } else {
                unsigned long long value = 0;
                accepted = parse_unsigned(text, std::numeric_limits<To>::max(), value);
                result = static_cast<To>(value);
            }
            if (!accepted) throw Error_message("Unable to cast \"" + readable_excerpt(text) + "\"");
            return result;
        });
    }
};

// Integer to text.
template <typename From>
struct Lexical_cast<std::string, From, std::enable_if_t<std::is_integral_v<From>>> {
    static std::string cast(From from) { return std::to_string(from); }
};

// Double to text.
template <typename From>
struct Lexical_cast<std::string, From, std::enable_if_t<std::is_floating_point_v<From>>> {
    static std::string cast(From from)
    {
        return traced("Common::lexical_cast", [&] { return double_to_text(static_cast<double>(from)); });
    }
};

}  // namespace Details

template <typename To, typename From>
To lexical_cast(From from)
{
    return traced("Common::lexical_cast", [&] { return Details::Lexical_cast<To, From>::cast(from); });
}

}  // namespace Common
