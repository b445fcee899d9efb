// The twelve forecast regions of the national domain, by value and by
// two-letter code.
#pragma once

#include <string>

namespace RfcAbbrev {
// A fixed underlying type: a region read from elsewhere may hold any int,
// which then spells as the empty code.
enum ENUM : int {
    AB = 0,
    CB = 1,
    CN = 2,
    LM = 3,
    MA = 4,
    MB = 5,
    NC = 6,
    NE = 7,
    NW = 8,
    OH = 9,
    SE = 10,
    WG = 11,
    UNKNOWN = 12
};
}  // namespace RfcAbbrev

namespace StringOptions {
// 0 spells a code in upper case; any other value in lower case.
enum ENUM : int { UPPER = 0, LOWER = 1 };
}  // namespace StringOptions

class RFC_handler {
public:
    virtual ~RFC_handler() = default;

    // The region whose code equals the text, letter case aside; UNKNOWN for
    // anything else (a name such as "abrfc" included).
    RfcAbbrev::ENUM rfc_enum_val(std::string code) const;
    // The region's code in the letter case asked for; empty for UNKNOWN and
    // any value outside the twelve.
    std::string rfc_string_val(RfcAbbrev::ENUM region, StringOptions::ENUM letter_case) const;
};
