/*
 * Binds the geographic and planar polylines to their shared base: each supplies its trace names
 * and forwards construction to the base's checks. Each measures length and picks a midpoint by
 * handing the base's length_by and midpoint_by a two-point distance, at the caller's precision for
 * Polyline and Euclidean for Cartesian_polyline.
 */
#include "geometry/polyline.h"

#include "geometry/scan_conversion_coordinates.h"

namespace Geometry {

const Details::Polyline_trace_names Polyline::trace_names = {
    "Geometry::Polyline::Polyline", "Geometry::Polyline::remove_consecutive_duplicate_points",
    "Geometry::Polyline::operator[]", "Geometry::Polyline::get_segment", "Geometry::Polyline::closest_segment"};

const Details::Polyline_trace_names Cartesian_polyline::trace_names = {
    "Geometry::Cartesian_polyline::Cartesian_polyline",
    "Geometry::Cartesian_polyline::remove_consecutive_duplicate_points",
    "Geometry::Cartesian_polyline::operator[]", "Geometry::Cartesian_polyline::get_segment",
    "Geometry::Cartesian_polyline::closest_segment"};

Polyline::Polyline(const std::vector<Point>& points) : Basic_polyline(points) {}

// Three values fail as too few points before the odd count is seen, since the base checks
// values.size() / 2 first.
Polyline::Polyline(const std::vector<double>& values)
    : Basic_polyline(values, "Longitudes and latitudes must come in pairs to form a line of points")
{
}

double Polyline::length(Precision precision) const
{
    return length_by([precision](const Point& a, const Point& b) { return a.distance(b, precision); });
}

Point& Polyline::midpoint(Precision precision)
{
    // A reference into the line, so writing through it changes the stored vertex.
    return midpoint_by([precision](const Point& a, const Point& b) { return a.distance(b, precision); });
}

Point Polyline::make_point(double longitude, double latitude)
{
    return Details::Geographic_coordinates::make(longitude, latitude);
}

Lat_lon_limits Polyline::make_limits(double min_lon, double max_lon, double min_lat, double max_lat)
{
    // The bounds come in the order min x, max x, min y, max y that the base's make_limits contract
    // uses.
    return Lat_lon_limits(Longitude(min_lon), Longitude(max_lon), Latitude(min_lat), Latitude(max_lat));
}

Cartesian_polyline::Cartesian_polyline(const std::vector<Cartesian_point>& points) : Basic_polyline(points) {}

Cartesian_polyline::Cartesian_polyline(const std::vector<double>& values)
    : Basic_polyline(values, "X-axis coordinates and Y-axis coordinates must come in pairs to form a line of points")
{
}

double Cartesian_polyline::length() const
{
    return length_by([](const Cartesian_point& a, const Cartesian_point& b) { return a.distance(b); });
}

Cartesian_point& Cartesian_polyline::midpoint()
{
    return midpoint_by([](const Cartesian_point& a, const Cartesian_point& b) { return a.distance(b); });
}

}  // namespace Geometry
