// Axis-aligned bounding boxes: the geographic Lat_lon_limits and its planar
// twin Cartesian_limits. A box never wraps round the antimeridian: it runs
// from its minimum to its maximum. All tests compare exactly; a NaN
// coordinate makes containment false.
#pragma once

#include "geometry/cartesian_point.h"
#include "geometry/line_segment.h"
#include "geometry/point.h"

#include <vector>

namespace Geometry {

namespace Details {

// The coordinates of the two twins, read alike.
inline double coordinate_value(double value) { return value; }
template <typename Angle>
double coordinate_value(const Bounded_angle<Angle>& angle) { return angle.get_degrees(); }

inline const Longitude& first_coordinate(const Point& point) { return point.get_longitude(); }
inline const Latitude& second_coordinate(const Point& point) { return point.get_latitude(); }
inline double first_coordinate(const Cartesian_point& point) { return point.get_x(); }
inline double second_coordinate(const Cartesian_point& point) { return point.get_y(); }

// What both boxes share. The first axis is longitude or x, the second
// latitude or y.
template <typename Derived, typename First, typename Second, typename Point_type>
class Basic_limits {
public:
    bool contains_point(const Point_type& point) const { return within_first(point) && within_second(point); }

    // Boxes that only touch overlap.
    bool overlaps(const Derived& other) const
    {
        return other.m_max_first >= m_min_first && m_max_first >= other.m_min_first &&
               other.m_max_second >= m_min_second && m_max_second >= other.m_min_second;
    }

    // Grows this box to the union of the two.
    void extend(const Derived& other)
    {
        if (other.m_min_first < m_min_first) m_min_first = other.m_min_first;
        if (other.m_max_first > m_max_first) m_max_first = other.m_max_first;
        if (other.m_min_second < m_min_second) m_min_second = other.m_min_second;
        if (other.m_max_second > m_max_second) m_max_second = other.m_max_second;
    }

    // True when the segment meets the box, edges and corners included; the
    // segment's x is read on the first axis and its y on the second.
    bool intersects(const Line_segment& segment) const
    {
        const double x1 = segment.first_endpoint().get_x();
        const double y1 = segment.first_endpoint().get_y();
        const double x2 = segment.second_endpoint().get_x();
        const double y2 = segment.second_endpoint().get_y();
        const double min_x = coordinate_value(m_min_first);
        const double max_x = coordinate_value(m_max_first);
        const double min_y = coordinate_value(m_min_second);
        const double max_y = coordinate_value(m_max_second);

        // The side of the segment's line on which each corner lies.
        const auto side = [&](double x, double y) { return (y2 - y1) * x + (x1 - x2) * y + (x2 * y1 - x1 * y2); };
        const double corners[] = {side(min_x, min_y), side(min_x, max_y), side(max_x, min_y), side(max_x, max_y)};
        bool all_below = true;
        bool all_above = true;
        for (const double value : corners) {
            all_below = all_below && value < 0;
            all_above = all_above && value > 0;
        }
        if (all_below || all_above) return false;

        if (x1 > max_x && x2 > max_x) return false;
        if (x1 < min_x && x2 < min_x) return false;
        if (y1 > max_y && y2 > max_y) return false;
        if (y1 < min_y && y2 < min_y) return false;
        return true;
    }

protected:
    Basic_limits(First min_first, First max_first, Second min_second, Second max_second)
        : m_min_first(min_first), m_max_first(max_first), m_min_second(min_second), m_max_second(max_second)
    {
    }

    bool within_first(const Point_type& point) const
    {
        const auto& value = first_coordinate(point);
        return m_min_first <= value && value <= m_max_first;
    }
    bool within_second(const Point_type& point) const
    {
        const auto& value = second_coordinate(point);
        return m_min_second <= value && value <= m_max_second;
    }

    First m_min_first;
    First m_max_first;
    Second m_min_second;
    Second m_max_second;
};

}  // namespace Details

class Lat_lon_limits : public Details::Basic_limits<Lat_lon_limits, Longitude, Latitude, Point> {
public:
    // The whole globe.
    Lat_lon_limits();
    // Latitudes are checked first.
    Lat_lon_limits(const Longitude& min_lon, const Longitude& max_lon, const Latitude& min_lat,
                   const Latitude& max_lat);

    const Longitude& min_lon() const { return m_min_first; }
    const Longitude& max_lon() const { return m_max_first; }
    const Latitude& min_lat() const { return m_min_second; }
    const Latitude& max_lat() const { return m_max_second; }

    bool within_longitude_limits(const Point& point) const { return within_first(point); }
    bool within_latitude_limits(const Point& point) const { return within_second(point); }
};

class Cartesian_limits : public Details::Basic_limits<Cartesian_limits, double, double, Cartesian_point> {
public:
    // A point at the origin, not checked.
    Cartesian_limits() : Basic_limits(0, 0, 0, 0) {}
    // y is checked first.
    Cartesian_limits(double min_x, double max_x, double min_y, double max_y);
    // Elements 0 to 3 as min_x, max_x, min_y, max_y; fewer than four is
    // std::out_of_range; more are ignored.
    explicit Cartesian_limits(const std::vector<double>& values);

    double min_x() const { return m_min_first; }
    double max_x() const { return m_max_first; }
    double min_y() const { return m_min_second; }
    double max_y() const { return m_max_second; }

    bool within_x_limits(const Cartesian_point& point) const { return within_first(point); }
    bool within_y_limits(const Cartesian_point& point) const { return within_second(point); }
};

// The box grown by distance metres on each side, edges moved in whole steps
// of precision degrees: the smallest number of steps whose ellipsoidal
// distance reaches the distance, capped at +-180 and +-90. East and west are
// measured along the parallel nearest a pole, so the buffer is at least the
// distance everywhere. A precision outside (0, 90], or so fine that 360
// degrees would take more steps than a signed 32-bit count, is refused.
Lat_lon_limits region_buffer(const Lat_lon_limits& limits, double distance, double precision);

}  // namespace Geometry
