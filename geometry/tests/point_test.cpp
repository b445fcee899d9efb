#include "geometry/cartesian_point.h"
#include "geometry/point.h"

#include "test_support/failure.h"

#include <GeographicLib/Geodesic.hpp>

#include <cmath>
#include <limits>

using Geometry::Cartesian_point;
using Geometry::Latitude;
using Geometry::Longitude;
using Geometry::Point;
using Geometry::Precision;
using test_support::expect_failure;

namespace {

const double not_checked = std::numeric_limits<double>::quiet_NaN();

Point point(double longitude, double latitude) { return Point(Longitude(longitude), Latitude(latitude)); }

// Metres per degree, from GRS80's a and f and the library's degree of
// 3.141592654 / 180: along the equator (a), along a meridian as the planar
// methods take it (b = a (1 - f)) and on the sphere of their mean.
constexpr double grs80_a = 6378137;
constexpr double grs80_b = grs80_a * (1 - 1 / 298.257222101);
constexpr double library_degree = 3.141592654 / 180;
constexpr double equator_scale = grs80_a * library_degree;
constexpr double meridian_scale = grs80_b * library_degree;
constexpr double mean_scale = (grs80_a + grs80_b) / 2 * library_degree;

// The geodesic on GRS80, computed independently.
double reference_geodesic(const Point& a, const Point& b)
{
    static const GeographicLib::Geodesic grs80(6378137, 1 / 298.257222101);
    double distance = 0;
    grs80.Inverse(a.get_latitude().get_degrees(), a.get_longitude().get_degrees(), b.get_latitude().get_degrees(),
                  b.get_longitude().get_degrees(), distance);
    return distance;
}

}  // namespace

TEST(Point, EqualPointsAreZeroApartWhateverThePrecision)
{
    for (const Point& p : {point(0, 0), point(-180, 90), point(12.5, -33.25)}) {
        for (const int precision : {0, 1, 2, 3, 17})
            EXPECT_EQ(p.distance(p, static_cast<Precision>(precision)), 0) << precision;
    }
}

TEST(Point, UnknownPrecisionFailsForDistinctPoints)
{
    expect_failure([] { point(0, 0).distance(point(1, 0), static_cast<Precision>(4)); },
                   "Unhandled Geometry::Precision type", {"Geometry::Point::distance"});
}

TEST(Point, PlanarApproximations)
{
    struct Case {
        Point a;
        Point b;
        double flat;
        double equirectangular;
        double spherical;
    };
    const std::vector<Case> cases = {
        {point(0, 0), point(1, 0), 98200, equator_scale, mean_scale},
        {point(0, 0), point(0, 1), 98200, meridian_scale, mean_scale},
        {point(3, 4), point(0, 0), 5 * 98200, not_checked, not_checked},
        // Only the spherical method takes the short way across the antimeridian.
        {point(179, 0), point(-179, 0), 358 * 98200, 358 * equator_scale, 2 * mean_scale},
        // Two pole points: the same place, a hair apart through the library's pi.
        {point(0, 90), point(120, 90), 120 * 98200, not_checked, 0},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(c.a.distance(c.b, Precision::flat), c.flat, 1e-6);
        if (!std::isnan(c.spherical)) {
            EXPECT_NEAR(c.a.distance(c.b, Precision::spherical), c.spherical, 1e-2);
        }
        if (!std::isnan(c.equirectangular)) {
            EXPECT_NEAR(c.a.distance(c.b, Precision::equirectangular), c.equirectangular, 1e-6);
        }
        EXPECT_EQ(c.a.distance(c.b, Precision::spherical), c.b.distance(c.a, Precision::spherical));
    }
    // At latitude 60 a degree of longitude is half as long.
    EXPECT_NEAR(point(0, 60).distance(point(1, 60), Precision::equirectangular), equator_scale / 2, 1e-3);
    // Antipodes: half the circumference of the mean sphere, not NaN.
    EXPECT_NEAR(point(0, 0).distance(point(180, 0), Precision::spherical), 180 * mean_scale, 1e-2);
}

TEST(Point, EllipsoidalMatchesTheGeodesic)
{
    const std::vector<std::pair<Point, Point>> cases = {
        {point(0, 0), point(1, 0)},
        {point(0, 0), point(0, 1)},
        {point(-75, 40), point(2, 48)},
        {point(179.5, 10), point(-179.5, 10)},
        {point(-120, -30), point(-60, -80)},
        // The poles are not mistaken for each other.
        {point(0, 90), point(0, 89)},
        {point(0, -90), point(10, -89.5)},
        {point(0, 90), point(0, -90)},
        {point(45, 89.999999995), point(45, 89)},
    };
    // pi taken as 3.141592654 shifts results by up to about 1e-7 of the
    // distance (most near the antimeridian).
    for (const auto& [a, b] : cases) {
        const double expected = reference_geodesic(a, b);
        const double tolerance = 2e-3 + 1e-7 * expected;
        const double context = a.get_longitude().get_degrees() * 1000 + a.get_latitude().get_degrees();
        EXPECT_NEAR(a.distance(b, Precision::ellipsoidal), expected, tolerance) << context;
        EXPECT_NEAR(b.distance(a, Precision::ellipsoidal), expected, tolerance) << context;
    }
    EXPECT_NEAR(point(0, 90).distance(point(0, 89), Precision::ellipsoidal), 111700, 100);
    // One pole at two longitudes is one place.
    EXPECT_EQ(point(0, 90).distance(point(120, 90), Precision::ellipsoidal), 0);
}

TEST(Point, EllipsoidalEndsForNearlyAntipodalPoints)
{
    for (const auto& [a, b] : {std::pair{point(0, 0), point(179.7, 0)}, std::pair{point(0, 0), point(179.9, 0.1)},
                               std::pair{point(-90, 0), point(90, 0)}}) {
        const double distance = a.distance(b, Precision::ellipsoidal);
        EXPECT_TRUE(std::isfinite(distance));
        EXPECT_NEAR(distance, reference_geodesic(a, b), 0.01 * reference_geodesic(a, b));
    }
}

TEST(Point, CartesianConversions)
{
    const Point p(Cartesian_point(-105.5, 40.25));
    EXPECT_EQ(p.get_longitude().get_degrees(), -105.5);
    EXPECT_EQ(p.get_latitude().get_degrees(), 40.25);
    const Cartesian_point back(p);
    EXPECT_EQ(back, Cartesian_point(-105.5, 40.25));
    // The longitude is checked first.
    expect_failure(
        [] { Point(Cartesian_point(200, 95)); },
        "Longitudes must be between -180.0 and 180.0 degrees, but the input longitude \"200\" is out of range",
        {"Geometry::Longitude::Longitude"});
    expect_failure([] { Point(Cartesian_point(20, 95)); },
                   "Latitudes must be between -90.0 and 90.0 degrees, but the input latitude \"95\" is out of range",
                   {"Geometry::Latitude::Latitude"});
    EXPECT_TRUE(point(1, 2) == point(1, 2));
    EXPECT_TRUE(point(1, 2) != point(2, 1));
}
