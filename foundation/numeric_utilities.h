// Numeric helpers shared by grids, rasters and file readers.
#pragma once

namespace Common {

// |a - b| <= threshold; a negative threshold means 1e-10. Any not-a-number
// (including the difference of two like infinities) gives false.
bool difference_within_threshold(double a, double b, double threshold);

bool is_little_endian();

}  // namespace Common
