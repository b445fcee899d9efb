/*
 * Represents a planar segment between two distinct endpoints and finds the point on it nearest to
 * a given point. closest_point asks Cartesian_line for its nearest point to the input and keeps
 * that point only if it passes the bounding-box test. Otherwise it falls back to whichever
 * endpoint is nearer to the input.
 */
#include "geometry/line_segment.h"

#include "foundation/user_message.h"
#include "geometry/cartesian_line.h"

#include <algorithm>

namespace Geometry {

Line_segment::Line_segment(const Cartesian_point& first, const Cartesian_point& second)
    : m_first_endpoint(first), m_second_endpoint(second)
{
    // The check runs after the members are copied, so a throw discards the half-built object and
    // no segment with equal endpoints ever exists.
    if (first == second) throw Error_message("Cannot create a segment with endpoints at the same location");
}

bool Line_segment::within_endpoint_limits(const Cartesian_point& point) const
{
    const double x1 = m_first_endpoint.get_x();
    const double x2 = m_second_endpoint.get_x();
    const double y1 = m_first_endpoint.get_y();
    const double y2 = m_second_endpoint.get_y();
    const double min_x = std::min(x1, x2);
    const double max_x = std::max(x1, x2);
    const double min_y = std::min(y1, y2);
    const double max_y = std::max(y1, y2);
    // Example: for the segment (0,0) to (2,2), the point (1,3) fails because 3 is above max_y of
    // 2.
    return point.get_x() >= min_x && point.get_x() <= max_x && point.get_y() >= min_y && point.get_y() <= max_y;
}

const Cartesian_point& Line_segment::closest_endpoint(const Cartesian_point& point) const
{
    return m_first_endpoint.distance(point) < m_second_endpoint.distance(point) ? m_first_endpoint
                                                                                 : m_second_endpoint;
}

Cartesian_point Line_segment::closest_point(const Cartesian_point& point) const
{
    return Common::traced("Geometry::Line_segment::closest_point", [&] {
        const Cartesian_point foot = Cartesian_line(m_first_endpoint, m_second_endpoint).closest_point(point);
        // A point on the line through both endpoints that lies inside their box lies between them.
        if (within_endpoint_limits(foot)) return foot;
        return closest_endpoint(point);
    });
}

}  // namespace Geometry
