// Open lines of at least two points: the geographic Polyline and its planar
// twin Cartesian_polyline. Consecutive points may be equal until duplicates
// are removed; a segment between equal points cannot be formed.
#pragma once

#include "geometry/bounding_box.h"
#include "geometry/cartesian_point.h"
#include "geometry/line_segment.h"
#include "geometry/point.h"
#include "geometry/point_sequence.h"
#include "geometry/scan_conversion.h"

#include "foundation/user_message.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace Geometry {

class Polygon;
class Cartesian_polygon;

namespace Details {

// Trace names of one twin's operations.
struct Polyline_trace_names {
    const char* constructor;
    const char* remove_consecutive_duplicate_points;
    const char* index;
    const char* get_segment;
    const char* closest_segment;
};

// What both twins share. Derived supplies, to this base only:
//   static const Polyline_trace_names trace_names;
//   static Point_type make_point(double first, double second);   (checked as the twin requires)
//   static Point_type as_point(const Cartesian_point&);          (likewise)
//   static Limits_type make_limits(double min_x, double max_x, double min_y, double max_y);
//   static double nearest_distance(const Point_type&, const Point_type&);
template <typename Derived, typename Point_type, typename Limits_type>
class Basic_polyline {
public:
    int size() const { return static_cast<int>(m_points.size()); }

    Point_type& operator[](int index) { return m_points[checked_index(index)]; }
    const Point_type& operator[](int index) const { return m_points[checked_index(index)]; }

    Point_type& first() { return m_points.front(); }
    const Point_type& first() const { return m_points.front(); }
    Point_type& last() { return m_points.back(); }
    const Point_type& last() const { return m_points.back(); }

    void reverse() { std::reverse(m_points.begin(), m_points.end()); }

    // Keeps the first point and every later one that differs from the last
    // kept. Fewer than two left is refused and the line stays as it was.
    void remove_consecutive_duplicate_points()
    {
        Common::traced(Derived::trace_names.remove_consecutive_duplicate_points, [&] {
            std::vector<Point_type> kept;
            kept.reserve(m_points.size());
            for (const Point_type& point : m_points) {
                if (kept.empty() || point != kept.back()) kept.push_back(point);
            }
            if (kept.size() < 2) throw Error_message("Only one unique point in the line");
            m_points = std::move(kept);
        });
    }

    Limits_type limits() const { return points_limits(m_points, Derived::make_limits); }

    // From point i to point i + 1, as planar points.
    Line_segment get_segment(int i) const
    {
        return Common::traced(Derived::trace_names.get_segment, [&] { return segment_between(m_points, i); });
    }

    // The index of the segment nearest to the point among those meeting the
    // limits whose nearest point lies within them, or -1. A tie keeps the
    // lower index.
    int closest_segment(const Point_type& point, const Limits_type& limits) const
    {
        return Common::traced(Derived::trace_names.closest_segment, [&] {
            return closest_segment_index(
                size() - 1, Cartesian_point(point), limits, [&](int i) { return get_segment(i); },
                [&](const Cartesian_point& planar) -> std::optional<double> {
                    const Point_type nearest = Derived::as_point(planar);
                    if (!limits.contains_point(nearest)) return std::nullopt;
                    return Derived::nearest_distance(point, nearest);
                });
        });
    }

    friend bool operator==(const Derived& a, const Derived& b) { return a.m_points == b.m_points; }
    friend bool operator!=(const Derived& a, const Derived& b) { return !(a == b); }

protected:
    explicit Basic_polyline(std::vector<Point_type> points) : m_points(std::move(points))
    {
        Common::traced(Derived::trace_names.constructor, [&] { check_point_count(m_points.size()); });
    }

    // Values taken in pairs; the count is checked before any pair.
    Basic_polyline(const std::vector<double>& values, const char* pairs_text)
    {
        Common::traced(Derived::trace_names.constructor, [&] {
            check_point_count(values.size() / 2);
            if (values.size() % 2 != 0) throw Error_message(pairs_text);
            m_points.reserve(values.size() / 2);
            for (std::size_t i = 0; i < values.size(); i += 2)
                m_points.push_back(Derived::make_point(values[i], values[i + 1]));
        });
    }

    // The sum of the distances between consecutive points.
    template <typename Distance>
    double length_by(Distance distance) const
    {
        double total = 0;
        for (std::size_t a = 1; a < m_points.size(); ++a) total += distance(m_points[a - 1], m_points[a]);
        return total;
    }

    // The vertex nearest the point half-way along the line; a tie goes to
    // the earlier vertex, a line of zero length gives the last vertex.
    template <typename Distance>
    Point_type& midpoint_by(Distance distance)
    {
        const double half = length_by(distance) * 0.5;
        double before_length = 0;
        for (std::size_t a = 1; a < m_points.size(); ++a) {
            const double length = before_length + distance(m_points[a - 1], m_points[a]);
            if (half < length) return half - before_length > length - half ? m_points[a] : m_points[a - 1];
            before_length = length;
        }
        return m_points.back();
    }

private:
    static void check_point_count(std::size_t points)
    {
        if (points < 2) throw Error_message("Line must contain at least two points");
    }

    std::size_t checked_index(int index) const
    {
        return Common::traced(Derived::trace_names.index, [&] { return checked_point_index(index, m_points.size()); });
    }

    std::vector<Point_type> m_points;
};

}  // namespace Details

class Polyline : public Details::Basic_polyline<Polyline, Point, Lat_lon_limits> {
public:
    explicit Polyline(const std::vector<Point>& points);
    // Pairs of longitude and latitude, each pair range-checked, the latitude
    // first.
    explicit Polyline(const std::vector<double>& values);
    // The ring's points in order, the closing point included (polygon.cpp).
    explicit Polyline(const Polygon& polygon);

    // The row's columns the line passes through (scan_conversion.cpp).
    Interval_list raster_intervals(const Grid& grid, int row) const;

    // Metres.
    double length(Precision precision) const;
    Point& midpoint(Precision precision);

private:
    friend class Details::Basic_polyline<Polyline, Point, Lat_lon_limits>;
    static const Details::Polyline_trace_names trace_names;
    static Point make_point(double longitude, double latitude);
    static Point as_point(const Cartesian_point& point) { return Point(point); }
    static Lat_lon_limits make_limits(double min_lon, double max_lon, double min_lat, double max_lat);
    static double nearest_distance(const Point& a, const Point& b) { return a.distance(b, Precision::ellipsoidal); }
};

class Cartesian_polyline : public Details::Basic_polyline<Cartesian_polyline, Cartesian_point, Cartesian_limits> {
public:
    explicit Cartesian_polyline(const std::vector<Cartesian_point>& points);
    // Pairs of x and y, not checked.
    explicit Cartesian_polyline(const std::vector<double>& values);
    // The ring's points in order, the closing point included (polygon.cpp).
    explicit Cartesian_polyline(const Cartesian_polygon& polygon);

    // The row's columns the line passes through (scan_conversion.cpp).
    Interval_list raster_intervals(const Grid& grid, int row) const;

    double length() const;
    Cartesian_point& midpoint();

private:
    friend class Details::Basic_polyline<Cartesian_polyline, Cartesian_point, Cartesian_limits>;
    static const Details::Polyline_trace_names trace_names;
    static Cartesian_point make_point(double x, double y) { return Cartesian_point(x, y); }
    static Cartesian_point as_point(const Cartesian_point& point) { return point; }
    static Cartesian_limits make_limits(double min_x, double max_x, double min_y, double max_y)
    {
        return Cartesian_limits(min_x, max_x, min_y, max_y);
    }
    static double nearest_distance(const Cartesian_point& a, const Cartesian_point& b) { return a.distance(b); }
};

}  // namespace Geometry
