#include "geometry/earth_formulas.h"
#include "geometry/object.h"
#include "geometry/polygon.h"

#include "geometry/tests/scan_test_support.h"
#include "test_support/failure.h"

#include <GeographicLib/Ellipsoid.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace {

using Geometry::Cartesian_object;
using Geometry::Cartesian_point;
using Geometry::Cartesian_polygon;
using Geometry::Latitude;
using Geometry::Longitude;
using Geometry::Object;
using Geometry::Point;
using Geometry::Polygon;
using test_support::expect_failure;

using Coordinates = std::vector<std::pair<double, double>>;

Point geo(double longitude, double latitude) { return Point(Longitude(longitude), Latitude(latitude)); }

Polygon geo_ring(const Coordinates& xy)
{
    std::vector<Point> points;
    for (const auto& [x, y] : xy) points.push_back(geo(x, y));
    return Polygon(points);
}

Cartesian_polygon planar_ring(const Coordinates& xy)
{
    std::vector<Cartesian_point> points;
    for (const auto& [x, y] : xy) points.emplace_back(x, y);
    return Cartesian_polygon(points);
}

Coordinates box(double west, double east, double south, double north)
{
    return {{west, south}, {east, south}, {east, north}, {west, north}, {west, south}};
}

// The area of a latitude-longitude rectangle on the GRS80 ellipsoid, from the
// closed form a^2 (1 - e^2) / 2 * dlambda * (q(north) - q(south)), written
// out here with the ellipsoid's defining constants.
double ellipsoid_box_area(double west, double east, double south, double north)
{
    const double a = 6378137.0;
    const double f = 1 / 298.257222101;
    const double e2 = f * (2 - f);
    const double e = std::sqrt(e2);
    const double pi = std::acos(-1.0);
    const auto q = [&](double latitude) {
        const double s = std::sin(latitude * pi / 180);
        return s / (1 - e2 * s * s) - std::log((1 - e * s) / (1 + e * s)) / (2 * e);
    };
    return a * a * (1 - e2) / 2 * ((east - west) * pi / 180) * (q(north) - q(south));
}

TEST(PolygonArea, OneCellIsExactlyTheCellArea)
{
    Polygon square = geo_ring(box(0.25, 1.25, -0.25, 0.75));
    EXPECT_EQ(square.area(1.0), Geometry::pixel_area(0, 1, 1));
}

TEST(PolygonArea, ApproachesTheEllipsoidalAreaOfLatitudeLongitudeBoxes)
{
    // The cell areas take the latitude height unconverted to the authalic
    // sphere, which bounds the agreement near half a percent.
    const std::vector<std::pair<double, double>> bands = {{40.005, 50.005}, {-5.005, 4.995}, {69.995, 79.995}};
    for (const auto& [south, north] : bands) {
        Polygon ring = geo_ring(box(5.005, 15.005, south, north));
        const double expected = ellipsoid_box_area(5.005, 15.005, south, north);
        const double area = ring.area(0.01);
        EXPECT_NEAR(area, expected, expected * 0.005) << south;
        // Within that bound the sum is exact: the box covers 1000 rows of 1000
        // cells, centred 0.01 apart from south + 0.005, each the authalic
        // sphere's cell at its centre (GeographicLib's authalic latitude and
        // radius of a and f, so the library's pi counts only at 1e-9).
        const GeographicLib::Ellipsoid grs80(6378137, 1 / 298.257222101);
        const double radius_squared = grs80.Area() / (4 * std::numbers::pi);
        const double cell = 0.01 * std::numbers::pi / 180;
        double lattice = 0;
        for (int row = 0; row < 1000; ++row) {
            const double centre = south + 0.005 + 0.01 * row;
            const double authalic = grs80.AuthalicLatitude(centre) * std::numbers::pi / 180;
            lattice += 1000 * radius_squared * cell * cell * std::cos(authalic);
        }
        EXPECT_NEAR(area, lattice, lattice * 1e-9) << south;
    }
}

TEST(PolygonArea, ConcaveRingMatchesItsTwoBoxes)
{
    // An L of two boxes, scanned by the general walk rather than as one
    // rectangle.
    Polygon l_shape = geo_ring({{0.005, 0.005}, {10.005, 0.005}, {10.005, 5.005}, {5.005, 5.005},
                                {5.005, 10.005}, {0.005, 10.005}, {0.005, 0.005}});
    Polygon lower = geo_ring(box(0.005, 10.005, 0.005, 5.005));
    Polygon upper = geo_ring(box(0.005, 5.005, 5.005, 10.005));
    const double expected = ellipsoid_box_area(0.005, 10.005, 0.005, 5.005) +
                            ellipsoid_box_area(0.005, 5.005, 5.005, 10.005);
    const double area = l_shape.area(0.01);
    EXPECT_NEAR(area, expected, expected * 0.005);
    // No cell centre lies on an edge, so the L covers exactly the cells of
    // the two boxes.
    EXPECT_NEAR(area, lower.area(0.01) + upper.area(0.01), area * 1e-12);
}

TEST(PolygonArea, ErrorsAndThePlanarTwin)
{
    expect_failure([] { planar_ring(box(0, 1, 0, 1)).area(1.0); }, "Not implemented yet", {});
    // The ring's apex sits on a lattice centre at the pole and cannot move.
    Polygon polar = geo_ring({{0, 80}, {3, 80}, {2, 90}, {0, 80}});
    expect_failure([&] { polar.area(1.0); },
                   "Latitudes must be between -90.0 and 90.0 degrees, but the input latitude \"90\" is out of range",
                   {"Geometry::Polygon::area", "Geometry::Polygon::raster_intervals", "Geometry::Latitude::Latitude"});
}

TEST(ObjectArea, HolesDoNotCountAndTheTwinsAgree)
{
    Object object(geo_ring(box(0.005, 10.005, 0.005, 10.005)));
    object.add_island_polygon(geo_ring(box(3.005, 7.005, 3.005, 7.005)));
    Polygon parent = geo_ring(box(0.005, 10.005, 0.005, 10.005));
    Polygon island = geo_ring(box(3.005, 7.005, 3.005, 7.005));
    const double area = object.area(0.01);
    EXPECT_NEAR(area, parent.area(0.01) - island.area(0.01), area * 1e-12);
    EXPECT_NEAR(area, ellipsoid_box_area(0.005, 10.005, 0.005, 10.005) - ellipsoid_box_area(3.005, 7.005, 3.005, 7.005),
                area * 0.005);

    Cartesian_object planar(planar_ring(box(0.005, 10.005, 0.005, 10.005)));
    planar.add_island_polygon(planar_ring(box(3.005, 7.005, 3.005, 7.005)));
    EXPECT_EQ(planar.area(0.01), area);
}

TEST(PolygonCentre, MiddleOfTheRunAtTheCentreRow)
{
    const auto grid = test_support::lattice(0, 0, 1);
    // Row -2 (y = 2) holds two runs, (1, 2) and (5, 6); the target column 3
    // lies in neither and both middles are 2 away: the earlier wins.
    const Coordinates u_shape = {{0.3, 0.3}, {6.3, 0.3}, {6.3, 3.3}, {4.3, 3.3}, {4.3, 1.3},
                                 {2.3, 1.3}, {2.3, 3.3}, {0.3, 3.3}, {0.3, 0.3}};
    EXPECT_EQ(geo_ring(u_shape).center(grid), geo(1, 2));
    EXPECT_EQ(planar_ring(u_shape).center(grid), Cartesian_point(1, 2));
    // Runs (1, 4) and (6, 6): the first holds the target column 3.
    const Coordinates wide_arm = {{0.3, 0.3}, {6.3, 0.3}, {6.3, 3.3}, {5.3, 3.3}, {5.3, 1.3},
                                  {4.3, 1.3}, {4.3, 3.3}, {0.3, 3.3}, {0.3, 0.3}};
    EXPECT_EQ(planar_ring(wide_arm).center(grid), Cartesian_point(2, 2));
    // Runs (1, 1) and (3, 6): the second's middle, 4, is nearest column 3.
    const Coordinates narrow_arm = {{0.3, 0.3}, {6.3, 0.3}, {6.3, 3.3}, {2.7, 3.3}, {2.7, 1.3},
                                    {1.3, 1.3}, {1.3, 3.3}, {0.3, 3.3}, {0.3, 0.3}};
    EXPECT_EQ(planar_ring(narrow_arm).center(grid), Cartesian_point(4, 2));
}

TEST(PolygonCentre, CentroidWhenTheCentreRowHasNoRun)
{
    const auto grid = test_support::lattice(0, 0, 1);
    // Lies between the centres of rows 0 and -1.
    const Coordinates thin = {{0.2, 0.2}, {4.2, 0.2}, {2.2, 0.8}, {0.2, 0.2}};
    const auto centre = planar_ring(thin).center(grid);
    EXPECT_NEAR(centre.get_x(), 2.2, 1e-12);
    EXPECT_NEAR(centre.get_y(), 0.4, 1e-12);
    const Point geographic = geo_ring(thin).center(grid);
    EXPECT_NEAR(geographic.get_longitude().get_degrees(), 2.2, 1e-12);

    // A rectangle between two column centres yields a pair naming no column,
    // which is no run.
    const auto narrow = planar_ring(box(0.6, 0.9, 0.25, 2.25)).center(grid);
    EXPECT_NEAR(narrow.get_x(), 0.75, 1e-12);
    EXPECT_NEAR(narrow.get_y(), 1.25, 1e-12);

    expect_failure(
        [&] {
            planar_ring({{0.2, 0.2}, {4.2, 0.2}, {2.2, 0.2}, {0.2, 0.2}}).center(grid);
        },
        "Non-contiguous polygon. No interval found at latitude 0 and unable to find centroid", {});
}

TEST(ObjectContainsPoint, RectangleEdgesHolesAndFilledHoles)
{
    struct Case {
        double x;
        double y;
        bool expected;
    };
    const std::vector<Case> rectangle_cases = {
        {0, 1.5, true},   // western edge
        {4, 1.5, false},  // eastern edge
        {2, 1.5, true},
        {2, 3, true},  // northern edge
        // Every corner lies on a centre of the cell grid round (2, 0) and
        // moves 1e-6 north, so the southern edge passes just north of it.
        {2, 0, false},
        {2, 0.5, true},
        {4.0000001, 1, false}, {-1e-9, 1, false}, {2, 3.0000001, false},
    };
    for (const auto& c : rectangle_cases) {
        // Fresh objects: a test may move the corners.
        Object geographic(geo_ring(box(0, 4, 0, 3)));
        Cartesian_object planar(planar_ring(box(0, 4, 0, 3)));
        EXPECT_EQ(geographic.contains_point(geo(c.x, c.y)), c.expected) << c.x << ", " << c.y;
        EXPECT_EQ(planar.contains_point(Cartesian_point(c.x, c.y)), c.expected) << c.x << ", " << c.y;
    }

    Cartesian_object holed(planar_ring({{0, 0}, {10, 0}, {10, 10}, {5, 10.5}, {0, 10}, {0, 0}}));
    holed.add_island_polygon(planar_ring({{3, 3}, {7, 3}, {7, 7}, {5, 7.5}, {3, 7}, {3, 3}}));
    holed.add_above_polygon(planar_ring({{4.5, 4.5}, {5.5, 4.5}, {5, 5.5}, {4.5, 4.5}}));
    const std::vector<Case> hole_cases = {
        {1, 1, true}, {4, 4, false}, {5, 5, true}, {6.5, 6.5, false}, {8.5, 9.5, true}, {5, 10.4, true},
        {5, 10.6, false},
    };
    for (const auto& c : hole_cases)
        EXPECT_EQ(Cartesian_object(holed).contains_point(Cartesian_point(c.x, c.y)), c.expected) << c.x << ", " << c.y;
}

TEST(ObjectContainsPoint, ScanFailureCarriesTheWholeTrace)
{
    // On the one-cell grid centred on (1, 89) the apex (2, 90) is a cell
    // centre, and moving it leaves the latitude range.
    Object object(geo_ring({{0, 80}, {3, 80}, {2, 90}, {0, 80}}));
    expect_failure([&] { object.contains_point(geo(1, 89)); },
                   "Latitudes must be between -90.0 and 90.0 degrees, but the input latitude \"90\" is out of range",
                   {"Geometry::Object::contains_point", "Geometry::check_for_point_in_object",
                    "Geometry::Object::raster_intervals", "Geometry::Polygon::raster_intervals",
                    "Geometry::Latitude::Latitude"});
}

}  // namespace
