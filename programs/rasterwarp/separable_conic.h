// The Lambert conformal conic forward projection split into a factor per
// latitude and a factor per longitude, for grids whose rows share one
// latitude and whose columns share one longitude: a whole output row then
// costs one radius, and each cell two multiply-adds.
//
//     x = false easting  + rho(lat) sin(theta),
//     y = false northing + rho(origin) - rho(lat) cos(theta),
//     theta = n (lon - central meridian),
//     rho(lat) = rho_c exp(-n (psi(lat) - psi(lat_c))),
//
// Snyder, "Map Projections: A Working Manual" (USGS Professional Paper 1395,
// 1987), equations 15-1 to 15-10, with his t written as exp(-psi), psi the
// isometric latitude asinh(tan lat) - e atanh(e sin lat) (e the
// eccentricity). The cone is GeographicLib's own: lat_c is its latitude of
// minimum scale, where n = sin(lat_c) and the scale is its central scale
// k_c, so rho_c = a k_c cos(lat_c) / (n sqrt(1 - e^2 sin^2 lat_c)).
//
// Accuracy: over the areas of the national and the small conic grids and of
// two ellipsoidal conics the positions agree with GeographicLib's Forward
// (Karney's formulation, accurate to a few nanometres) within 6e-9 m, the
// rounding of radii of ten thousand kilometres. error_bound is some
// thousand times wider; callers that must reproduce the exact projection's
// choices project exactly wherever a position lies closer than the bound to
// a decision. The formula is not used (usable() false) for a cone nearly
// flat (n near zero, a Mercator), and radius() is not finite near the
// poles, where callers project exactly too.
#pragma once

#include "programs/rasterwarp/projection.h"

class Separable_conic {
public:
    explicit Separable_conic(const Lambert_cc_projection& projection);

    bool usable() const { return usable_cone; }

    // rho(lat) in metres; not finite where the formula does not serve.
    double radius(double latitude_degrees) const;

    // sin(theta) and cos(theta) of the longitude.
    void angle(double longitude_degrees, double& sine, double& cosine) const;

    // The planar position of a cell from its row's radius and its column's
    // angle, as geodetic_coordinate_to_xy gives it.
    double x(double row_radius, double sine) const { return false_easting + row_radius * sine; }
    double y(double row_radius, double cosine) const { return origin_y - row_radius * cosine; }

    // A bound, in metres, on how far x and y lie from the exact projection's.
    double error_bound(double row_radius) const;

private:
    double isometric_latitude(double latitude_degrees) const;

    bool usable_cone = false;
    double n = 0;
    double eccentricity = 0;
    double central_radius = 0;
    double central_psi = 0;
    double central_meridian = 0;
    double false_easting = 0;
    double origin_y = 0;  // false northing + rho(origin latitude)
};
