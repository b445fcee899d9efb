// One cell of a region mask: its row (along "y"), column (along "x") and
// time step, as the mask cache stores them.
#pragma once

#include <cstdint>

struct mask_idx {
    std::int32_t row = 0;
    std::int32_t col = 0;
    std::int32_t time = 0;
};

inline bool operator==(const mask_idx& first, const mask_idx& second)
{
    return first.row == second.row && first.col == second.col && first.time == second.time;
}
