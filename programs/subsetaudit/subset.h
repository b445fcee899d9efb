// A random fraction of a list: the share of features or mask cells that a
// comparison tests.
//
// The draw is the C library's: srand(time) at every call, then rand() modulo
// the list length until enough distinct positions are found, a repeated
// position being drawn again. Calls within one second therefore choose the
// same positions. The elements come in the order their positions were drawn.
#pragma once

#include "foundation/user_message.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace Support {
namespace Details {

// count distinct positions below length, drawn from the generator as it
// stands. A bitmap over the positions answers "drawn before?" in constant
// time, so a large sample costs no more than its draws; the sequence of
// rand() calls is the same as with a search through the positions chosen.
inline std::vector<std::size_t> draw_positions(std::size_t count, std::size_t length)
{
    std::vector<std::size_t> chosen;
    chosen.reserve(count);
    std::vector<bool> drawn(count > 0 ? length : 0, false);
    while (chosen.size() < count) {
        const std::size_t position = static_cast<std::size_t>(std::rand()) % length;
        if (drawn[position]) continue;
        drawn[position] = true;
        chosen.push_back(position);
    }
    return chosen;
}

}  // namespace Details

template <typename T>
std::vector<T> subset(double fraction, std::vector<T> list)
{
    if (!(fraction > 0.0 && fraction <= 1.0)) {
        char text[512];  // the largest double has 309 integer digits
        std::snprintf(text, sizeof text, "invalid value for fraction  %.2f must be between 0 and 1", fraction);
        throw Error_message(text);
    }
    if (fraction == 1.0) return list;
    const auto count = static_cast<std::size_t>(std::round(static_cast<double>(list.size()) * fraction));
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    std::vector<T> result;
    result.reserve(count);
    for (const std::size_t position : Details::draw_positions(count, list.size()))
        result.push_back(list[position]);
    return result;
}

}  // namespace Support
