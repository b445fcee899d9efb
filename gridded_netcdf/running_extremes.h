// The running minimum and maximum a raster keeps of the values written to it,
// taken over a whole band of stored values at once.
//
// Value by value the rule is: unless u is the no-data value, the minimum
// becomes u unless it is smaller than u, and the maximum becomes u unless it
// is larger than u. Written so, a NaN replaces both extremes and is replaced
// by the next value, and of 0 and -0 (equal, yet written differently into a
// header) the later one stays. Order decides only through those two cases,
// which lets a band of unpacked floats or doubles be taken in vector lanes
// and then be given the sign of the zero the rule would have kept; a band
// holding a NaN is taken value by value.
#pragma once

#include <cstddef>

namespace Details {

// Moves minimum and maximum over the count values, stored as T (packed with
// scale_factor and add_offset when packed is true), as the rule above does;
// values equal to stored_no_data (the no-data value as stored) are left out.
template <typename T>
void take_running_extremes(const T* values, std::size_t count, double stored_no_data, bool packed,
                           double scale_factor, double add_offset, double& minimum, double& maximum);

}  // namespace Details
