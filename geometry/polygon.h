// Closed rings of points: Polygon of geographic points (x the longitude, y
// the latitude, in degrees) and its planar twin Cartesian_polygon. A ring
// holds at least four points and stores its closing point, so a triangle has
// four points and three edges; edge i runs from point i to point i + 1.
//
// Coordinates are compared exactly. A ring changes after construction only
// through the non-const index operator and through the scans, which move
// points lying exactly on cell centres; nothing re-checks the ring then.
#pragma once

#include "geometry/bounding_box.h"
#include "geometry/cartesian_point.h"
#include "geometry/grid.h"
#include "geometry/line_segment.h"
#include "geometry/point.h"
#include "geometry/scan_conversion.h"
#include "geometry/scan_conversion_coordinates.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace Geometry {

class Polyline;
class Cartesian_polyline;

namespace Details {

struct Geographic_ring_traits {
    using Point_type = Point;
    using Limits_type = Lat_lon_limits;
    using Line_type = Polyline;
    using Coordinates = Geographic_coordinates;
    static constexpr const char* too_few_points =
        "Polygon requires at least four points, the first and last being the same";
    static constexpr const char* piece_prefix = "Polygon piece starting at ";
    static constexpr const char* constructor_trace = "Geometry::Polygon::Polygon";
    static constexpr const char* index_trace = "Geometry::Polygon::operator[]";
    static constexpr const char* segment_trace = "Geometry::Polygon::get_segment";
    static constexpr const char* closest_segment_trace = "Geometry::Polygon::closest_segment";
    static constexpr const char* scan_trace = "Geometry::Polygon::raster_intervals";

    static Limits_type make_limits(double min_x, double max_x, double min_y, double max_y);
    static bool within(const Limits_type& limits, const Cartesian_point& point);
    // Ellipsoidal metres.
    static double distance(const Point_type& from, const Cartesian_point& to);
};

struct Planar_ring_traits {
    using Point_type = Cartesian_point;
    using Limits_type = Cartesian_limits;
    using Line_type = Cartesian_polyline;
    using Coordinates = Planar_coordinates;
    static constexpr const char* too_few_points =
        "Cartesian polygon requires at least four points, the first and last being the same";
    static constexpr const char* piece_prefix = "Cartesian polygon piece starting at ";
    static constexpr const char* constructor_trace = "Geometry::Cartesian_polygon::Cartesian_polygon";
    static constexpr const char* index_trace = "Geometry::Cartesian_polygon::operator[]";
    static constexpr const char* segment_trace = "Geometry::Cartesian_polygon::get_segment";
    static constexpr const char* closest_segment_trace = "Geometry::Cartesian_polygon::closest_segment";
    static constexpr const char* scan_trace = "Geometry::Cartesian_polygon::raster_intervals";

    static Limits_type make_limits(double min_x, double max_x, double min_y, double max_y);
    static bool within(const Limits_type& limits, const Cartesian_point& point);
    // Euclidean, in the coordinates' unit.
    static double distance(const Point_type& from, const Cartesian_point& to);
};

// Everything the twins share; Traits supplies the point, limits and line
// types, the coordinate kind, the texts and the trace names.
template <typename Traits>
class Basic_polygon {
public:
    using Point_type = typename Traits::Point_type;
    using Limits_type = typename Traits::Limits_type;

    // The count of stored points, the closing point included.
    std::size_t size() const { return m_points.size(); }

    Point_type& operator[](int index);
    const Point_type& operator[](int index) const;

    // The smallest and largest x and y of all points.
    Limits_type limits() const;

    // Edge `index`, its ends as planar points.
    Line_segment get_segment(int index) const;

    // The earliest edge whose point nearest to `point` lies within `limits`
    // and is nearest of all (ellipsoidal metres for a geographic ring,
    // Euclidean for a planar one), or -1.
    int closest_segment(const Point_type& point, const Limits_type& limits) const;

    // The row's columns whose centres lie inside the ring. Moves points that
    // lie exactly on a cell centre 1e-6 east and north, and keeps them moved.
    Interval_list raster_intervals(const Grid& grid, int row);

    // Exact and positional: the same points starting elsewhere differ.
    friend bool operator==(const Basic_polygon& a, const Basic_polygon& b) { return a.m_points == b.m_points; }
    friend bool operator!=(const Basic_polygon& a, const Basic_polygon& b) { return !(a == b); }

protected:
    explicit Basic_polygon(const std::vector<Point_type>& points);
    // Chains the pieces of one ring, given in any order and each possibly
    // running backwards. On success the caller's sequence is left in chained
    // order with the reversed pieces turned in place (for every holder of
    // them); a failure changes nothing.
    explicit Basic_polygon(std::vector<std::shared_ptr<typename Traits::Line_type>>& pieces);

    std::vector<Point_type> m_points;
};

}  // namespace Details

class Polygon : public Details::Basic_polygon<Details::Geographic_ring_traits> {
public:
    explicit Polygon(const std::vector<Point>& points);
    explicit Polygon(std::vector<std::shared_ptr<Polyline>>& pieces);

    // Square metres, counted in whole cells of a latitude-longitude lattice
    // of `resolution` degrees whose centres lie inside the ring. Scans the
    // ring, so it may move points lying on the lattice's cell centres.
    //
    // A raster count, not an integration of the edges: each covered cell
    // weighs pixel_area at its centre's latitude, so the sum is exact for the
    // cells counted (within 1e-9 of the cells summed by hand with
    // GeographicLib's authalic latitudes) and shares pixel_area's stray from
    // the ellipsoid, within 0.5 percent on latitude-longitude boxes. The
    // ring's own outline is followed only to the resolution: cells are in or
    // out whole.
    double area(double resolution);

    // The middle of the run of the ring's centre row on `grid` that holds
    // (or lies nearest) the column of the ring's middle longitude; the area
    // centroid when that row has no run. May move points like the scan.
    //
    // A label point, not a centre of mass: it lies on a cell centre inside
    // the ring whenever the centre row crosses it. The fallback is the
    // planar centroid of the vertices in degrees (the shoelace formula,
    // sum (x_i + x_i+1)(x_i y_i+1 - x_i+1 y_i) / 6A), exact to rounding.
    Point center(const Grid& grid);
};

class Cartesian_polygon : public Details::Basic_polygon<Details::Planar_ring_traits> {
public:
    explicit Cartesian_polygon(const std::vector<Cartesian_point>& points);
    explicit Cartesian_polygon(std::vector<std::shared_ptr<Cartesian_polyline>>& pieces);

    // Not available for planar rings: always fails.
    double area(double resolution);

    Cartesian_point center(const Grid& grid);
};

}  // namespace Geometry
