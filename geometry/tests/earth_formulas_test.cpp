#include "geometry/earth_formulas.h"

#include "test_support/failure.h"

#include <GeographicLib/Geodesic.hpp>
#include <GeographicLib/PolygonArea.hpp>

#include <cmath>

using Geometry::Latitude;
using Geometry::Longitude;
using Geometry::Point;
using test_support::expect_failure;

namespace {

Point point(double longitude, double latitude) { return Point(Longitude(longitude), Latitude(latitude)); }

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
        // Near the poles asin magnifies the last bit of its argument.
        {0, 0, 0}, {90, 89.99999998824843, 1e-12}, {-90, -89.99999998824843, 1e-5}, {45, 44.87170, 1e-4},
    };
    for (const auto& c : cases) {
        double authalic = 1;
        double radius = 0;
        Geometry::authalic_latitude(c.latitude, authalic, radius);
        EXPECT_NEAR(authalic, c.authalic, c.tolerance) << c.latitude;
        EXPECT_EQ(radius, 6371007.180883399);
    }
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
    EXPECT_NEAR(Geometry::pixel_area(90, 1, 1), 0, 10);
    EXPECT_GT(Geometry::pixel_area(30, 1, 1), Geometry::pixel_area(60, 1, 1));
}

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

    // A raised second point is shifted away from the first on both axes.
    const auto raised = Geometry::parallax(point(0, 0), point(-2, 3), 35786, 10, 6371);
    ASSERT_TRUE(raised);
    const double k = 0.017453292522222223;
    const double m = (35786 + 6371.0) * 10;
    const double expected_lat = 3 + m * std::sin(3 * k) / (6371 * (std::cos(3 * k) * 42157 - 6381)) / k;
    const double expected_lon = -2 - m * std::sin(2 * k) / (6371 * (std::cos(2 * k) * 42157 - 6381)) / k;
    EXPECT_NEAR(raised->get_latitude().get_degrees(), expected_lat, 1e-12);
    EXPECT_NEAR(raised->get_longitude().get_degrees(), expected_lon, 1e-12);
    EXPECT_GT(raised->get_latitude().get_degrees(), 3);
    EXPECT_LT(raised->get_longitude().get_degrees(), -2);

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
