/*
 * Computes the authalic latitude from precomputed ellipsoid constants, and the cell area from it.
 * Separately, it solves the parallax shift for each axis on its own. In this file, pixel_area is
 * the only caller of authalic_latitude.
 */
#include "geometry/earth_formulas.h"

#include "foundation/make_unique.h"
#include "foundation/user_message.h"

#include <cmath>

namespace Geometry {

namespace {

constexpr double k = degrees_to_radians_factor;
constexpr double eccentricity = 0.08181919104349465;
constexpr double eccentricity_squared = 0.006694380023011876;
constexpr double one_minus_eccentricity_squared = 0.9933056199769881;
constexpr double one_over_two_eccentricity = 6.1110357316317465;
constexpr double q_at_pole = 1.9955310874808645;
constexpr double authalic_radius = 6371007.180883399;
constexpr double authalic_radius_squared = 40589732498867.836;

}  // namespace

void authalic_latitude(double latitude, double& authalic, double& radius)
{
    const double s = std::sin(latitude * k);
    const double es = s * eccentricity;
    // At latitude 0, s and q are both 0, so the authalic latitude is 0.
    const double q =
        s / (1 - eccentricity_squared * s * s) - std::log((1 - es) / (1 + es)) * one_over_two_eccentricity;
    authalic = std::asin(q * one_minus_eccentricity_squared / q_at_pole) * radians_to_degrees_factor;
    // The radius written out does not depend on the latitude.
    radius = authalic_radius;
}

double pixel_area(double latitude, double width, double height)
{
    double authalic = 0;
    double radius = 0;
    // sin(90 - authalic) is the cosine of the authalic latitude. At the equator a 1 by 1 degree
    // cell is the radius squared times (pi / 180)^2, about 1.236e10 square metres.
    authalic_latitude(latitude, authalic, radius);
    // The height stays a geographic increment, not an authalic one.
    return std::sin((90 - authalic) * k) * authalic_radius_squared * (width * k) * (height * k);
}

std::unique_ptr<Point> parallax(const Point& first, const Point& second, double first_height, double second_height,
                                double radius)
{
    if (radius <= 0) throw Error_message("Earth's radius must be greater than 0.");
    const double first_latitude = first.get_latitude().get_degrees();
    const double first_longitude = first.get_longitude().get_degrees();
    const double second_latitude = second.get_latitude().get_degrees();
    const double second_longitude = second.get_longitude().get_degrees();

    // The differences are plain subtractions in degrees, so longitudes 179 and -179 count as 358
    // degrees apart.
    const double delta_latitude = std::fabs(first_latitude - second_latitude) * k;
    const double delta_longitude = std::fabs(first_longitude - second_longitude) * k;
    const double d_latitude = std::cos(delta_latitude) * (first_height + radius) - (second_height + radius);
    const double d_longitude = std::cos(delta_longitude) * (first_height + radius) - (second_height + radius);
    // A non-positive term returns empty. This happens for equal heights at any separation, and for
    // zero separation when the first point is not higher.
    if (d_latitude <= 0 || d_longitude <= 0) return nullptr;

    const double m = (first_height + radius) * second_height;
    // Example: radius 6371 km, heights 35786 km and 10 km, 30 degrees apart. Then d = 0.866 *
    // 42157 - 6381 ≈ 30128 and m = 421570, so the shift is 421570 * 0.5 / (6371 * 30128) rad,
    // about 0.063 degrees.
    const double shift_latitude = m * std::sin(delta_latitude) / (radius * d_latitude) * radians_to_degrees_factor;
    const double shift_longitude =
        m * std::sin(delta_longitude) / (radius * d_longitude) * radians_to_degrees_factor;

    // The shift moves the second point away from the first.
    const Longitude longitude(second_longitude > first_longitude ? second_longitude + shift_longitude
                                                                 : second_longitude - shift_longitude);
    const Latitude latitude(second_latitude > first_latitude ? second_latitude + shift_latitude
                                                             : second_latitude - shift_latitude);
    return Common::make_unique<Point>(longitude, latitude);
}

}  // namespace Geometry
