// A finite segment between two distinct planar points.
#pragma once

#include "geometry/cartesian_point.h"

namespace Geometry {

class Line_segment {
public:
    // Equal endpoints are refused.
    Line_segment(const Cartesian_point& first, const Cartesian_point& second);

    const Cartesian_point& first_endpoint() const { return m_first_endpoint; }
    const Cartesian_point& second_endpoint() const { return m_second_endpoint; }

    // A reversed segment is not equal.
    friend bool operator==(const Line_segment& a, const Line_segment& b)
    {
        return a.m_first_endpoint == b.m_first_endpoint && a.m_second_endpoint == b.m_second_endpoint;
    }
    friend bool operator!=(const Line_segment& a, const Line_segment& b) { return !(a == b); }

    // Inside the segment's bounding box, edges included.
    bool within_endpoint_limits(const Cartesian_point& point) const;
    // The second endpoint on a tie.
    const Cartesian_point& closest_endpoint(const Cartesian_point& point) const;
    // The point of the segment nearest to the given one.
    Cartesian_point closest_point(const Cartesian_point& point) const;

private:
    Cartesian_point m_first_endpoint;
    Cartesian_point m_second_endpoint;
};

}  // namespace Geometry
