// What open lines and closed rings share: the checked index of a point, the
// box of all points, the segment between two consecutive points and the
// search for the segment nearest a point. A point of either kind is read
// through Cartesian_point (x the longitude and y the latitude of a
// geographic point). Failures are untraced; the callers add their own names.
#pragma once

#include "foundation/user_message.h"
#include "geometry/cartesian_point.h"
#include "geometry/line_segment.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>

namespace Geometry::Details {

inline std::size_t checked_point_index(int index, std::size_t size)
{
    if (index < 0 || static_cast<std::size_t>(index) >= size)
        throw Error_message("Index " + std::to_string(index) + " is out of range");
    return static_cast<std::size_t>(index);
}

// The smallest and largest x and y of the (at least one) points, handed to
// make_limits(min_x, max_x, min_y, max_y).
template <typename Points, typename Make_limits>
auto points_limits(const Points& points, Make_limits make_limits)
{
    const Cartesian_point front(points.front());
    double min_x = front.get_x();
    double max_x = min_x;
    double min_y = front.get_y();
    double max_y = min_y;
    for (const auto& point : points) {
        const Cartesian_point planar(point);
        min_x = std::min(min_x, planar.get_x());
        max_x = std::max(max_x, planar.get_x());
        min_y = std::min(min_y, planar.get_y());
        max_y = std::max(max_y, planar.get_y());
    }
    return make_limits(min_x, max_x, min_y, max_y);
}

// From point index to point index + 1, as planar points.
template <typename Points>
Line_segment segment_between(const Points& points, int index)
{
    const long long last = static_cast<long long>(points.size()) - 2;
    if (index < 0 || index > last)
        throw Error_message("Index " + std::to_string(index) + " is out of range.  It must be 0 to " +
                            std::to_string(last));
    return Line_segment(Cartesian_point(points[index]), Cartesian_point(points[index + 1]));
}

// Among segments 0 to segments - 1 (segment_at(i) forms one) that meet the
// box, the one whose point nearest to target is nearest of all: measure
// gives the distance to that point, or nothing when it lies outside the box.
// A tie keeps the lower index; -1 when no segment qualifies.
template <typename Limits, typename Segment_at, typename Measure>
int closest_segment_index(int segments, const Cartesian_point& target, const Limits& limits, Segment_at segment_at,
                          Measure measure)
{
    double best = std::numeric_limits<double>::max();
    int result = -1;
    for (int i = 0; i < segments; ++i) {
        const Line_segment segment = segment_at(i);
        if (!limits.intersects(segment)) continue;
        const std::optional<double> distance = measure(segment.closest_point(target));
        if (distance && *distance < best) {
            best = *distance;
            result = i;
        }
    }
    return result;
}

}  // namespace Geometry::Details
