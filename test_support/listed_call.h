// Matching the text of a failed netCDF call whose arguments are listed
// (",arg,arg : library text"), where ids change from run to run.
#pragma once

#include <string>

namespace test_support {

// Whether text reads as expected, where in expected "#" stands for a whole
// number.
inline bool matches_listed_call(const std::string& text, const std::string& expected)
{
    std::string::size_type at = 0;
    const auto take = [&](auto is_part) {
        const auto start = at;
        while (at < text.size() && is_part(text[at])) ++at;
        return at > start;
    };
    for (const char want : expected) {
        if (want == '#') {
            if (at < text.size() && text[at] == '-') ++at;
            if (!take([](char c) { return c >= '0' && c <= '9'; })) return false;
        } else if (at >= text.size() || text[at++] != want) {
            return false;
        }
    }
    return at == text.size();
}

}  // namespace test_support
