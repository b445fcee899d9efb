/*
 * Computes the distance in metres between two geographic points by the method that Point::distance
 * picks from a Precision value. Every helper takes plain degrees; the trigonometric ones convert
 * to radians with k. The ellipsoidal method refines the longitude difference on the auxiliary
 * sphere until a pass changes it by no more than convergence_limit. If the loop runs out of passes
 * or produces a non-finite value, it returns the spherical result instead. Otherwise it applies
 * the series correction for the ellipsoid.
 */
#include "geometry/point.h"

#include "foundation/user_message.h"
#include "geometry/cartesian_point.h"

#include <algorithm>
#include <cmath>

namespace Geometry {

namespace {

constexpr double k = degrees_to_radians_factor;
constexpr double flat_scale = 98200;
constexpr double meridian_scale = 110946.25762999848;
constexpr double equator_scale = 111319.49080780888;
constexpr double mean_scale = 111132.87421890367;
constexpr double flattening = 0.00335281068123805;
constexpr double one_minus_flattening = 0.996647189318762;
constexpr double semi_minor_axis = 6356752.31414;
constexpr double second_eccentricity_squared = 0.006739496775591602;
// Lambda counts as settled once a pass changes it by at most this many radians.
constexpr double convergence_limit = 5e-14;
// Ordinary point pairs converge within a dozen passes.
constexpr int maximum_passes = 1000;

double flat_distance(double lat1, double lon1, double lat2, double lon2)
{
    // Pythagoras on raw degree differences, so a degree of longitude weighs the same as a degree
    // of latitude at any latitude. Points 1 degree apart in either coordinate are 98200 m apart.
    return std::sqrt((lat1 - lat2) * (lat1 - lat2) + (lon1 - lon2) * (lon1 - lon2)) * flat_scale;
}

double equirectangular_distance(double lat1, double lon1, double lat2, double lon2)
{
    const double dy = std::fabs(lat1 - lat2) * meridian_scale;
    // Longitude metres shrink with the cosine of the mean latitude. At a mean latitude of 60 the
    // cosine is 0.5, so a 1 degree longitude gap counts half of equator_scale.
    const double dx = std::fabs(lon1 - lon2) * equator_scale * std::cos(((lat1 + lat2) * 0.5) * k);
    return std::sqrt(dy * dy + dx * dx);
}

double spherical_distance(double lat1, double lon1, double lat2, double lon2)
{
    const double half_lat = std::sin((lat1 * k - lat2 * k) * 0.5);
    const double half_lon = std::sin((lon1 * k - lon2 * k) * 0.5);
    // h is the haversine of the central angle. 2 asin(sqrt h) gives that angle in radians, which
    // is turned into degrees and multiplied by metres per degree.
    const double h = half_lat * half_lat + std::cos(lat1 * k) * std::cos(lat2 * k) * half_lon * half_lon;
    // Rounding can lift h a hair above 1 for antipodal points.
    return 2 * std::asin(std::sqrt(std::min(h, 1.0))) * radians_to_degrees_factor * mean_scale;
}

// Sine and cosine of the reduced latitude. With pi taken as 3.141592654 the
// cosine of 90 degrees comes out slightly negative, which would turn a pole
// into the opposite pole; the poles are therefore set exactly.
void reduced_latitude(double latitude, double& sin_u, double& cos_u)
{
    const double cos_latitude = std::cos(latitude * k);
    if (cos_latitude <= 0) {
        sin_u = latitude > 0 ? 1.0 : -1.0;
        cos_u = 0;
        return;
    }
    // tan u is (1 - f) times the tangent of the latitude. cos_u and sin_u follow from 1 + tan² =
    // 1/cos², and sin_u keeps the sign of the latitude.
    const double tan_u = one_minus_flattening * std::sin(latitude * k) / cos_latitude;
    cos_u = 1 / std::sqrt(1 + tan_u * tan_u);
    sin_u = tan_u * cos_u;
}

double ellipsoidal_distance(double lat1, double lon1, double lat2, double lon2)
{
    double sin_u1 = 0;
    double cos_u1 = 0;
    double sin_u2 = 0;
    double cos_u2 = 0;
    reduced_latitude(lat1, sin_u1, cos_u1);
    reduced_latitude(lat2, sin_u2, cos_u2);

    // big_l is the fixed longitude difference in radians. lambda starts there and is refined on
    // each pass.
    const double big_l = lon2 * k - lon1 * k;
    double lambda = big_l;
    double sigma = 0;
    double sin_sigma = 0;
    double cos_sigma = 0;
    double cos_squared_alpha = 0;
    double cos_2sigma_m = 0;
    bool converged = false;
    for (int pass = 0; pass < maximum_passes && !converged; ++pass) {
        const double sin_lambda = std::sin(lambda);
        const double cos_lambda = std::cos(lambda);
        const double a = cos_u2 * sin_lambda;
        const double b = cos_u1 * sin_u2 - sin_u1 * cos_u2 * cos_lambda;
        sin_sigma = std::sqrt(a * a + b * b);
        cos_sigma = sin_u1 * sin_u2 + cos_u1 * cos_u2 * cos_lambda;
        // Distinct coordinates naming one place (a pole at two longitudes)
        // are 0 apart; antipodes such as the two poles are joined by a
        // meridian, whose azimuth is 0.
        if (sin_sigma == 0 && cos_sigma >= 0) return 0;
        sigma = std::atan2(sin_sigma, cos_sigma);
        // Here a sin_sigma of 0 can only come with a negative cos_sigma, because the early return
        // handled the other case; sin_alpha is then set to 0.
        const double sin_alpha = sin_sigma == 0 ? 0 : cos_u1 * cos_u2 * sin_lambda / sin_sigma;
        cos_squared_alpha = 1 - sin_alpha * sin_alpha;
        // This avoids dividing by cos_squared_alpha when it is 0.
        cos_2sigma_m = cos_squared_alpha > 0 ? cos_sigma - 2 * sin_u1 * sin_u2 / cos_squared_alpha
                                             : 2 * sin_u1 * sin_u2;
        const double c = flattening / 16 * cos_squared_alpha * (4 + flattening * (4 - 3 * cos_squared_alpha));
        const double next_lambda =
            big_l + (1 - c) * flattening * sin_alpha *
                        (sigma + c * sin_sigma *
                                     (cos_2sigma_m + c * cos_sigma * (2 * cos_2sigma_m * cos_2sigma_m - 1)));
        // A non-finite lambda ends the loop with converged still false, which sends the call to
        // the spherical fallback.
        if (!std::isfinite(next_lambda)) break;
        converged = !(std::fabs(next_lambda - lambda) > convergence_limit);
        lambda = next_lambda;
    }
    if (!converged) return spherical_distance(lat1, lon1, lat2, lon2);

    const double u_squared = second_eccentricity_squared * cos_squared_alpha;
    const double root = std::sqrt(1 + u_squared);
    const double k1 = (root - 1) / (root + 1);
    const double big_a = (1 + k1 * k1 / 4) / (1 - k1);
    const double big_b = k1 * (1 - 3 * k1 * k1 / 8);
    const double delta_sigma =
        big_b * sin_sigma *
        (cos_2sigma_m + big_b / 4 *
                            (cos_sigma * (2 * cos_2sigma_m * cos_2sigma_m - 1) -
                             big_b / 6 * cos_2sigma_m * (4 * sin_sigma * sin_sigma - 3) *
                                 (4 * cos_2sigma_m * cos_2sigma_m - 3)));
    // delta_sigma corrects the angle sigma for the ellipsoid. Multiplying by semi_minor_axis and
    // big_a gives metres.
    return semi_minor_axis * big_a * (sigma - delta_sigma);
}

}  // namespace

Point::Point(const Cartesian_point& point) : m_longitude(point.get_x()), m_latitude(point.get_y()) {}

double Point::distance(const Point& other, Precision precision) const
{
    const double lat1 = m_latitude.get_degrees();
    const double lon1 = m_longitude.get_degrees();
    const double lat2 = other.m_latitude.get_degrees();
    const double lon2 = other.m_longitude.get_degrees();
    // Identical coordinates return 0 before any method or trace runs.
    if (lat1 == lat2 && lon1 == lon2) return 0;
    return Common::traced("Geometry::Point::distance", [&] {
        switch (precision) {
            case Precision::flat: return flat_distance(lat1, lon1, lat2, lon2);
            case Precision::equirectangular: return equirectangular_distance(lat1, lon1, lat2, lon2);
            case Precision::spherical: return spherical_distance(lat1, lon1, lat2, lon2);
            case Precision::ellipsoidal: return ellipsoidal_distance(lat1, lon1, lat2, lon2);
        }
        // Reached only for a Precision value outside the four enumerators, for example one cast
        // from an integer.
        throw Error_message("Unhandled Geometry::Precision type");
    });
}

}  // namespace Geometry
