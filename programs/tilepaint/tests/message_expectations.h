// Counting what a run or an operation reported.
#pragma once

#include <string>

namespace tilepaint_test {

inline int occurrences(const std::string& text, const std::string& piece)
{
    int count = 0;
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
    return count;
}

}  // namespace tilepaint_test
