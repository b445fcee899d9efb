// Formulas on the GRS80 ellipsoid and a raised-point parallax over a sphere.
//
// The authalic latitude is the textbook series-free form: q(lat) = (1 - e^2)
// (sin lat / (1 - e^2 sin^2 lat) - ln((1 - e sin lat) / (1 + e sin lat)) /
// (2e)), authalic = asin(q(lat) / q(90)) (Snyder, "Map Projections: A
// Working Manual", USGS Professional Paper 1395, 1987, equations 3-11 and
// 3-12). The stored constants belong to an eccentricity 1e-12 off the one of
// a = 6378137 m and f = 1/298.257222101: against GeographicLib's authalic
// latitude of that a and f the results agree within 3e-12 degrees once the
// library's pi of 3.141592654 is allowed for (90 comes back as
// 89.99999998824843), and the authalic radius within 2e-7 m. Within 1e-5
// degrees of a pole asin magnifies the last bit of its argument.
//
// pixel_area is the area of the cell on the authalic sphere with the height
// left a geographic increment instead of an authalic one, so it is the
// ellipsoid's area (GeographicLib's PolygonArea) stretched by the ratio of
// the two increments, to 4e-8 relative on 0.01-degree cells: up to about 0.45
// percent off (larger near the equator, smaller near the poles, least near
// 45 degrees).
//
// parallax treats latitude and longitude as two separate problems in the
// plane of one axis: the line of sight from the raised first point through
// the raised second point meets the plane tangent to the sphere under the
// second point, and the distance along that plane over the radius is the
// shift. It agrees with that construction, worked by vectors, within 1e-9
// degrees. Following the line of sight to the sphere itself would give a
// point 10 km up, seen from geostationary height, a shift longer by 0.04
// percent at 30 degrees of separation and 0.5 percent at 60.
#pragma once

#include "geometry/point.h"

#include <memory>

namespace Geometry {

// Writes the authalic latitude (degrees) of a latitude (degrees) and the
// authalic radius (metres). Latitudes beyond +-90 give NaN.
void authalic_latitude(double latitude, double& authalic, double& radius);

// Square metres of a cell width degrees wide and height degrees high centred
// at the latitude, on the authalic sphere.
double pixel_area(double latitude, double width, double height);

// The second point as seen shifted from the first, the two raised by the
// heights above a sphere of the radius (all in one length unit); empty when
// the second point lies beyond the first one's view.
std::unique_ptr<Point> parallax(const Point& first, const Point& second, double first_height, double second_height,
                                double radius);

}  // namespace Geometry
