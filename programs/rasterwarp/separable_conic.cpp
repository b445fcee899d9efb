#include "programs/rasterwarp/separable_conic.h"

#include <GeographicLib/LambertConformalConic.hpp>

#include <cfloat>
#include <cmath>
#include <numbers>

namespace {

constexpr double radians_per_degree = std::numbers::pi / 180.0;

// Below this cone constant the cone is nearly a cylinder and rho nearly
// infinite: the split formula would lose the digits the exact one keeps.
constexpr double smallest_cone_constant = 0.01;

}  // namespace

Separable_conic::Separable_conic(const Lambert_cc_projection& projection)
{
    const GeographicLib::LambertConformalConic& conic = projection.get_conic();
    const double latitude_c = conic.OriginLatitude() * radians_per_degree;
    n = std::sin(latitude_c);
    const double f = conic.Flattening();
    eccentricity = std::sqrt(f * (2 - f));
    const double e_sine = eccentricity * std::sin(latitude_c);
    central_radius =
        conic.EquatorialRadius() * conic.CentralScale() * std::cos(latitude_c) / (n * std::sqrt(1 - e_sine * e_sine));
    central_psi = isometric_latitude(conic.OriginLatitude());
    central_meridian = projection.get_longitude_of_central_meridian().get_degrees();
    false_easting = projection.get_false_easting();
    origin_y = projection.get_false_northing() +
               radius(projection.get_latitude_of_projection_origin().get_degrees());
    usable_cone = std::abs(n) >= smallest_cone_constant && std::isfinite(central_radius) && std::isfinite(origin_y);
}

double Separable_conic::isometric_latitude(double latitude_degrees) const
{
    const double latitude = latitude_degrees * radians_per_degree;
    return std::asinh(std::tan(latitude)) - eccentricity * std::atanh(eccentricity * std::sin(latitude));
}

double Separable_conic::radius(double latitude_degrees) const
{
    // Near a pole tan(lat) and the radius lose their digits.
    if (!(std::abs(latitude_degrees) < 89.0)) return HUGE_VAL;
    return central_radius * std::exp(-n * (isometric_latitude(latitude_degrees) - central_psi));
}

void Separable_conic::angle(double longitude_degrees, double& sine, double& cosine) const
{
    const double theta = n * std::remainder(longitude_degrees - central_meridian, 360.0) * radians_per_degree;
    sine = std::sin(theta);
    cosine = std::cos(theta);
}

double Separable_conic::error_bound(double row_radius) const
{
    // A micrometre, and the rounding of the radii a thousand times over.
    return 1e-6 + 1000 * DBL_EPSILON * (std::abs(row_radius) + std::abs(origin_y));
}
