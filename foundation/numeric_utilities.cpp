/*
 * Implements the tolerance comparison and the native byte-order query declared in the header.
 */
#include "foundation/numeric_utilities.h"

#include <bit>
#include <cmath>

namespace Common {

bool difference_within_threshold(double a, double b, double threshold)
{
    // Example: a 1, b 1.00000000001 and threshold -1 use 1e-10, so the result is true.
    const double effective = threshold < 0 ? 1e-10 : threshold;
    const double difference = std::fabs(a - b);
    if (std::isnan(difference) || std::isnan(effective)) return false;
    return difference <= effective;
}

bool is_little_endian() { return std::endian::native == std::endian::little; }

}  // namespace Common
