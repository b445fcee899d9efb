/*
 * Converts between region values and their two-letter codes by the position of the code in one
 * table, so the table must stay in the order of the enum values.
 */
#include "programs/subsetaudit/rfc_handler.h"

#include <array>
#include <cctype>

namespace {

const std::array<const char*, 12> codes = {"ab", "cb", "cn", "lm", "ma", "mb", "nc", "ne", "nw", "oh", "se", "wg"};

}  // namespace

RfcAbbrev::ENUM RFC_handler::rfc_enum_val(std::string code) const
{
    // Lower-cased first, so "AB" and "Ab" both give AB.
    for (char& c : code)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (std::size_t value = 0; value < codes.size(); ++value)
        if (code == codes[value]) return static_cast<RfcAbbrev::ENUM>(value);
    return RfcAbbrev::UNKNOWN;
}

std::string RFC_handler::rfc_string_val(RfcAbbrev::ENUM region, StringOptions::ENUM letter_case) const
{
    const int value = static_cast<int>(region);
    // A negative value, UNKNOWN or any larger value gives the empty code.
    std::string code =
        (value >= 0 && value < static_cast<int>(codes.size())) ? codes[static_cast<std::size_t>(value)] : "";
    if (letter_case == StringOptions::UPPER)
        for (char& c : code)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return code;
}
