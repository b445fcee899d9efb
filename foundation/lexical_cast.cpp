/*
 * Parses decimal integers and floating literals strictly and writes doubles in fixed point.
 * Integers go through parse_magnitude, which reads one sign and the digits and refuses a magnitude
 * above the caller's limit; parse_signed or parse_unsigned then map that magnitude into range.
 * Floating texts are first cut to a checked literal by floating_literal, and only that span
 * reaches strtod or strtof. double_to_text picks its decimals from the value's decimal exponent to
 * print about 15 significant digits.
 */
#include "foundation/lexical_cast.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace Common::Details {

namespace {

// Matches the six classic white-space characters and decimal digits, independent of the locale.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

size_t skip_space(const std::string& text, size_t position)
{
    while (position < text.size() && is_space(text[position])) ++position;
    return position;
}

// Sign and decimal magnitude with nothing but white space around them.
bool parse_magnitude(const std::string& text, bool& negative, unsigned long long maximum, unsigned long long& magnitude)
{
    size_t position = skip_space(text, 0);
    negative = false;
    if (position < text.size() && (text[position] == '+' || text[position] == '-')) {
        negative = text[position] == '-';
        ++position;
    }
    const size_t first_digit = position;
    magnitude = 0;
    while (position < text.size() && is_digit(text[position])) {
        const unsigned digit = static_cast<unsigned>(text[position] - '0');
        // The limit is tested before multiplying. With maximum 255 and magnitude 25, digit 5
        // passes since (255-5)/10 = 25, while digit 6 fails since (255-6)/10 = 24.
        if (magnitude > (maximum - digit) / 10) return false;
        magnitude = magnitude * 10 + digit;
        ++position;
    }
    if (position == first_digit) return false;
    // Only trailing white space may follow the digits, so "12a" and "1.0" are refused.
    return skip_space(text, position) == text.size();
}

// The span of a decimal floating literal, or false when the text has none.
bool floating_literal(const std::string& text, std::string& literal)
{
    size_t position = skip_space(text, 0);
    const size_t start = position;
    if (position < text.size() && (text[position] == '+' || text[position] == '-')) ++position;
    size_t digits = 0;
    while (position < text.size() && is_digit(text[position])) ++position, ++digits;
    if (position < text.size() && text[position] == '.') {
        ++position;
        while (position < text.size() && is_digit(text[position])) ++position, ++digits;
    }
    // Digits on either side of the point count together: ".5" and "5." pass, while "." fails.
    if (digits == 0) return false;
    if (position < text.size() && (text[position] == 'e' || text[position] == 'E')) {
        ++position;
        if (position < text.size() && (text[position] == '+' || text[position] == '-')) ++position;
        size_t exponent_digits = 0;
        while (position < text.size() && is_digit(text[position])) ++position, ++exponent_digits;
        // An "e" without exponent digits, as in "1e+", refuses the whole text.
        if (exponent_digits == 0) return false;
    }
    if (skip_space(text, position) != text.size()) return false;
    // The sign stays in the span. Texts such as "inf", "nan" or "0x1p3" fail the digit rules above
    // and never reach strtod.
    literal = text.substr(start, position - start);
    return true;
}

}  // namespace

bool parse_signed(const std::string& text, long long minimum, long long maximum, long long& value)
{
    bool negative = false;
    unsigned long long magnitude = 0;
    const unsigned long long limit = static_cast<unsigned long long>(maximum) + 1;  // |minimum|
    if (!parse_magnitude(text, negative, limit, magnitude)) return false;
    if (negative) {
        if (magnitude > static_cast<unsigned long long>(-(minimum + 1)) + 1) return false;
        // Magnitude 2^63 becomes the long long minimum as -(2^63 - 1) - 1, so no step overflows;
        // "-0" gives 0.
        value = magnitude == 0 ? 0 : -static_cast<long long>(magnitude - 1) - 1;
    } else {
        // Positive texts are held to maximum, so "128" is refused for an 8-bit signed type
        // although parse_magnitude allowed 128.
        if (magnitude > static_cast<unsigned long long>(maximum)) return false;
        value = static_cast<long long>(magnitude);
    }
    return true;
}

bool parse_unsigned(const std::string& text, unsigned long long maximum, unsigned long long& value)
{
    bool negative = false;
    unsigned long long magnitude = 0;
    if (!parse_magnitude(text, negative, maximum, magnitude)) return false;
    // Modular negation within the type's width (maximum is 2^w - 1).
    value = negative ? ((maximum - magnitude) + 1) & maximum : magnitude;
    return true;
}

bool parse_double(const std::string& text, double& value)
{
    std::string literal;
    if (!floating_literal(text, literal)) return false;
    errno = 0;
    value = std::strtod(literal.c_str(), nullptr);
    return std::isfinite(value);
}

bool parse_float(const std::string& text, float& value)
{
    std::string literal;
    if (!floating_literal(text, literal)) return false;
    errno = 0;
    value = std::strtof(literal.c_str(), nullptr);
    // Parsing directly as float refuses "1e39" through overflow to infinity, instead of narrowing
    // a valid double.
    return std::isfinite(value);
}

std::string double_to_text(double value)
{
    if (std::isnan(value)) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%g", value);
        return buffer;
    }
    if (std::isinf(value)) value = value > 0 ? std::numeric_limits<double>::max() : -std::numeric_limits<double>::max();
    const double magnitude = std::fabs(value);
    if (magnitude > 0 && magnitude < std::numeric_limits<double>::min()) value = 0.0;

    int decimals = 14;
    if (magnitude >= 1) {
        // Magnitude 1234.5 gives k = 3 and 11 decimals, 15 significant digits; from 1e15 upward no
        // decimals are printed.
        const int k = static_cast<int>(std::log10(magnitude));
        decimals = k > 14 ? 0 : 14 - k;
    } else if (value != 0) {
        // 0.00123 has floor(log10) = -3, giving 17 decimals: two leading zeros and then 15
        // significant digits.
        decimals = 14 - static_cast<int>(std::floor(std::log10(magnitude)));
    }
    // At most 309 integer digits, or "0." and 322 decimals for the smallest normal.
    char buffer[512];
    // Trailing zeros are kept, so 1.5 prints as "1.50000000000000".
    const int length = std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    if (length < 0 || static_cast<size_t>(length) >= sizeof buffer)
        throw Error_message("\"" + std::string(buffer) + "\" is an invalid double");
    return std::string(buffer, static_cast<size_t>(length));
}

}  // namespace Common::Details
