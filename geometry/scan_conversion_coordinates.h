// The two coordinate kinds of the scans: a geographic point read as x =
// longitude and y = latitude in degrees, and a planar point as it is.
#pragma once

#include "geometry/angle.h"
#include "geometry/cartesian_point.h"
#include "geometry/point.h"

namespace Geometry::Details {

struct Geographic_coordinates {
    static double x(const Point& point) { return point.get_longitude().get_degrees(); }
    static double y(const Point& point) { return point.get_latitude().get_degrees(); }
    // Range-checked, the latitude first.
    static Point make(double x, double y)
    {
        const Latitude latitude(y);
        const Longitude longitude(x);
        return Point(longitude, latitude);
    }
};

struct Planar_coordinates {
    static double x(const Cartesian_point& point) { return point.get_x(); }
    static double y(const Cartesian_point& point) { return point.get_y(); }
    static Cartesian_point make(double x, double y) { return Cartesian_point(x, y); }
};

}  // namespace Geometry::Details
