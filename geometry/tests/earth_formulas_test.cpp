#include "geometry/earth_formulas.h"

#include "test_support/failure.h"

#include <GeographicLib/Ellipsoid.hpp>
#include <GeographicLib/Geodesic.hpp>
#include <GeographicLib/PolygonArea.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

using Geometry::Latitude;
using Geometry::Longitude;
using Geometry::Point;
using test_support::expect_failure;

namespace {

Point point(double longitude, double latitude) { return Point(Longitude(longitude), Latitude(latitude)); }

// GRS80 as GeographicLib derives it from a and f.
const GeographicLib::Ellipsoid& grs80_ellipsoid()
{
    static const GeographicLib::Ellipsoid ellipsoid(6378137, 1 / 298.257222101);
    return ellipsoid;
}

// The library takes pi as 3.141592654: a latitude of x degrees is x times
// this ratio in true degrees, and an angle read back is divided by it.
constexpr double library_pi_ratio = 3.141592654 / std::numbers::pi;

// The area of a latitude-longitude cell on the GRS80 ellipsoid, computed
// independently. Cell edges along parallels are geodesics here, which for
// cells this small changes the area by far less than the tolerance below.
double reference_cell_area(double latitude, double width, double height)
{
    static const GeographicLib::Geodesic grs80(6378137, 1 / 298.257222101);
    GeographicLib::PolygonArea cell(grs80);
    const double south = latitude - height / 2;
    const double north = latitude + height / 2;
    cell.AddPoint(south, 0);
    cell.AddPoint(south, width);
    cell.AddPoint(north, width);
    cell.AddPoint(north, 0);
    double perimeter = 0;
    double area = 0;
    cell.Compute(false, true, perimeter, area);
    return std::fabs(area);
}

}  // namespace

TEST(EarthFormulas, AuthalicLatitude)
{
    struct Case {
        double latitude;
        double authalic;
        double tolerance;
    };
    const std::vector<Case> cases = {
        // 90 degrees read back through the library's pi: 90 pi / 3.141592654.
        // Near the poles asin magnifies the last bit of its argument.
        {0, 0, 0},
        {90, 89.99999998824843, 1e-12},
        {-90, -89.99999998824843, 1e-5},
        {45, 44.87170, 1e-4},
    };
    for (const auto& c : cases) {
        double authalic = 1;
        double radius = 0;
        Geometry::authalic_latitude(c.latitude, authalic, radius);
        EXPECT_NEAR(authalic, c.authalic, c.tolerance) << c.latitude;
        EXPECT_EQ(radius, 6371007.180883399);
    }
    EXPECT_NEAR(90 * std::numbers::pi / 3.141592654, 89.99999998824843, 1e-13);
}

// The stored GRS80 literals (eccentricity, q at the pole, authalic radius)
// against GeographicLib's values derived from a and f.
TEST(EarthFormulas, AuthalicLatitudeAndRadiusMatchTheEllipsoidOfAAndF)
{
    double authalic = 0;
    double radius = 0;
    Geometry::authalic_latitude(0, authalic, radius);
    // The literals carry an eccentricity 1e-12 off the one of a and f.
    EXPECT_NEAR(radius, std::sqrt(grs80_ellipsoid().Area() / (4 * std::numbers::pi)), 2e-7);

    double worst = 0;
    for (double latitude = -89.5; latitude <= 89.5; latitude += 0.5) {
        Geometry::authalic_latitude(latitude, authalic, radius);
        const double expected = grs80_ellipsoid().AuthalicLatitude(latitude * library_pi_ratio) / library_pi_ratio;
        worst = std::max(worst, std::fabs(authalic - expected));
    }
    EXPECT_LT(worst, 1e-11);
}

TEST(EarthFormulas, PixelAreaMatchesTheEllipsoid)
{
    EXPECT_DOUBLE_EQ(Geometry::pixel_area(0, 1, 1), 40589732498867.836 * 0.017453292522222223 * 0.017453292522222223);
    EXPECT_NEAR(Geometry::pixel_area(0, 1, 1), 1.2364e10, 1e6);
    // The cell height is not turned into an authalic increment, so the
    // formula strays from the ellipsoid by up to about 0.45 percent (most near
    // the equator and the poles, least near 45 degrees).
    for (const double latitude : {0.5, 15.0, 35.0, 45.0, 60.0, 75.0, -40.0, 89.0}) {
        for (const auto& [width, height] : {std::pair{1.0, 1.0}, {0.01, 0.01}, {0.25, 0.1}}) {
            const double expected = reference_cell_area(latitude, width, height);
            EXPECT_NEAR(Geometry::pixel_area(latitude, width, height), expected, 0.005 * expected)
                << latitude << " " << width << " " << height;
        }
    }
    // That stray is the whole difference: on small cells the area is the
    // ellipsoid's stretched by the ratio of the geographic height to the
    // authalic one.
    double worst = 0;
    for (double latitude = -89.5; latitude <= 89.5; latitude += 0.5) {
        const double height = 0.01;
        const auto& grs80 = grs80_ellipsoid();
        const double authalic_height =
            grs80.AuthalicLatitude(latitude + height / 2) - grs80.AuthalicLatitude(latitude - height / 2);
        const double expected = reference_cell_area(latitude, 0.01, height) * height / authalic_height;
        worst = std::max(worst, std::fabs(Geometry::pixel_area(latitude, 0.01, height) / expected - 1));
    }
    EXPECT_LT(worst, 1e-7);
    EXPECT_NEAR(Geometry::pixel_area(90, 1, 1), 0, 10);
    EXPECT_GT(Geometry::pixel_area(30, 1, 1), Geometry::pixel_area(60, 1, 1));
}

namespace {

// The shift of a raised point worked out by vector geometry in the plane of
// one axis: the first point's viewer at angle 0, the second point at
// separation degrees; the line of sight through the second point meets the
// plane tangent to the sphere under it, and the distance along that plane,
// over the radius, is the shift in degrees. exact_sphere instead follows the
// line of sight to the sphere itself.
double shift(double separation, double first_height, double second_height, double radius,
             bool exact_sphere = false)
{
    const double angle = separation * std::numbers::pi / 180;
    const double viewer[2] = {radius + first_height, 0};
    const double target[2] = {(radius + second_height) * std::cos(angle), (radius + second_height) * std::sin(angle)};
    const double sight[2] = {target[0] - viewer[0], target[1] - viewer[1]};
    double hit[2];
    if (exact_sphere) {
        const double a = sight[0] * sight[0] + sight[1] * sight[1];
        const double b = 2 * (viewer[0] * sight[0] + viewer[1] * sight[1]);
        const double c = viewer[0] * viewer[0] + viewer[1] * viewer[1] - radius * radius;
        const double t = (-b - std::sqrt(b * b - 4 * a * c)) / (2 * a);
        hit[0] = viewer[0] + t * sight[0];
        hit[1] = viewer[1] + t * sight[1];
        return (std::atan2(hit[1], hit[0]) - angle) * 180 / std::numbers::pi;
    }
    const double up[2] = {std::cos(angle), std::sin(angle)};
    const double along[2] = {-std::sin(angle), std::cos(angle)};
    const double t = (radius - (viewer[0] * up[0] + viewer[1] * up[1])) / (sight[0] * up[0] + sight[1] * up[1]);
    hit[0] = viewer[0] + t * sight[0];
    hit[1] = viewer[1] + t * sight[1];
    return (hit[0] * along[0] + hit[1] * along[1]) / radius * 180 / std::numbers::pi;
}

}  // namespace

TEST(EarthFormulas, Parallax)
{
    expect_failure([] { Geometry::parallax(point(0, 0), point(1, 1), 10, 10, 0); },
                   "Earth's radius must be greater than 0.", {});
    expect_failure([] { Geometry::parallax(point(0, 0), point(1, 1), 10, 10, -1); },
                   "Earth's radius must be greater than 0.", {});

    // A ground point is not shifted.
    const auto ground = Geometry::parallax(point(10, 20), point(12, 19), 800, 0, 6371);
    ASSERT_TRUE(ground);
    EXPECT_EQ(*ground, point(12, 19));

    // Raised points are shifted away from the first point on both axes, each
    // axis on its own, as the tangent-plane geometry gives it (computed with
    // the true pi: the library's differs by 1.3e-10 relative).
    struct Case {
        Point first, second;
        double first_height, second_height;
    };
    const std::vector<Case> cases = {
        {point(0, 0), point(-2, 3), 35786, 10},
        {point(-75, 0), point(-100, 40), 35786, 15},
        {point(10, 50), point(12.5, 48), 800, 1},
        {point(140, -10), point(110, -50), 35786, 5},
    };
    for (const auto& c : cases) {
        const auto raised = Geometry::parallax(c.first, c.second, c.first_height, c.second_height, 6371);
        ASSERT_TRUE(raised);
        const double first_lon = c.first.get_longitude().get_degrees();
        const double first_lat = c.first.get_latitude().get_degrees();
        const double second_lon = c.second.get_longitude().get_degrees();
        const double second_lat = c.second.get_latitude().get_degrees();
        const double lat_shift = shift(std::fabs(second_lat - first_lat), c.first_height, c.second_height, 6371);
        const double lon_shift = shift(std::fabs(second_lon - first_lon), c.first_height, c.second_height, 6371);
        EXPECT_NEAR(raised->get_latitude().get_degrees(),
                    second_lat + (second_lat > first_lat ? lat_shift : -lat_shift), 1e-9)
            << second_lon << " " << second_lat;
        EXPECT_NEAR(raised->get_longitude().get_degrees(),
                    second_lon + (second_lon > first_lon ? lon_shift : -lon_shift), 1e-9)
            << second_lon << " " << second_lat;
    }
    const auto raised = Geometry::parallax(point(0, 0), point(-2, 3), 35786, 10, 6371);
    EXPECT_GT(raised->get_latitude().get_degrees(), 3);
    EXPECT_LT(raised->get_longitude().get_degrees(), -2);

    // How far the tangent plane strays from the sphere: for a point 10 km up
    // seen from geostationary height, 0.04 percent at 30 degrees, 0.5 at 60.
    for (const auto& [separation, relative] : {std::pair{30.0, 4e-4}, {60.0, 5e-3}}) {
        const double planar = shift(separation, 35786, 10, 6371);
        const double spherical = shift(separation, 35786, 10, 6371, true);
        EXPECT_NEAR(planar, spherical, relative * spherical) << separation;
        EXPECT_LT(planar, spherical) << separation;
    }

    // Beyond the first point's view on either axis.
    EXPECT_FALSE(Geometry::parallax(point(0, 0), point(85, 0), 100, 0, 6371));
    EXPECT_FALSE(Geometry::parallax(point(0, 0), point(0, -85), 100, 0, 6371));
    EXPECT_FALSE(Geometry::parallax(point(0, 0), point(0, 0), 100, 200, 6371));

    // A shift past the antimeridian does not wrap.
    expect_failure([] { Geometry::parallax(point(170, 0), point(179.99, 0), 35786, 100, 6371); },
                   "Longitudes must be between -180.0 and 180.0 degrees, but the input longitude \"180.178\" is out "
                   "of range",
                   {"Geometry::Longitude::Longitude"});
}
