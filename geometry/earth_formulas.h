// Formulas on the GRS80 ellipsoid and a raised-point parallax over a sphere.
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
