/*
 * Checks the geographic Polygon and its planar twin Cartesian_polygon. The tests cover building a
 * closed ring from points or from shared polyline pieces, checked indexing and segments, bounding
 * limits, exact equality, nearest-segment search, conversion to a polyline and row scanning on a
 * grid. Helpers turn (x, y) pairs into either point type, so one coordinate table drives both
 * twins. Failures go through expect_failure with the expected message and the function names
 * expected in the trace. The piece tests also check what happens to the callers' shared polylines:
 * they are reordered and turned in place on success and left as given on refusal.
 */
#include "geometry/polygon.h"

#include "geometry/polyline.h"
#include "geometry/tests/scan_test_support.h"
#include "test_support/failure.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Geometry::Cartesian_point;
using Geometry::Cartesian_polygon;
using Geometry::Cartesian_polyline;
using Geometry::Interval_list;
using Geometry::Latitude;
using Geometry::Longitude;
using Geometry::Point;
using Geometry::Polygon;
using Geometry::Polyline;
using test_support::expect_failure;

// Longitude comes first, matching the (x, y) order of every table. Longitude and Latitude check
// their own ranges, so a bad table entry fails here rather than inside the polygon.
Point geo(double longitude, double latitude) { return Point(Longitude(longitude), Latitude(latitude)); }

// Keeps the input order, so a table's closing point stays the last point.
std::vector<Point> geo_points(const std::vector<std::pair<double, double>>& xy)
{
    std::vector<Point> points;
    for (const auto& [x, y] : xy) points.push_back(geo(x, y));
    return points;
}

// The planar counterpart of geo_points; no coordinate range is checked.
std::vector<Cartesian_point> planar_points(const std::vector<std::pair<double, double>>& xy)
{
    std::vector<Cartesian_point> points;
    for (const auto& [x, y] : xy) points.emplace_back(x, y);
    return points;
}

// Each case is built as both twins from the same pairs, so the two constructors must agree on what
// is valid.
TEST(Polygon, ConstructionFromPoints)
{
    struct Case {
        std::vector<std::pair<double, double>> points;
        std::string geographic_error;  // empty: valid
        // The geographic and planar messages differ only for the too-few case, where the planar
        // one starts with "Cartesian polygon".
        std::string planar_error;
    };
    const std::string few = "Polygon requires at least four points, the first and last being the same";
    const std::string open = "First and last point not same";
    // The cases are a closed triangle, three points, no points, and two rings whose last point
    // misses the first by 1e-12 in y and then in x. The last two show that closure is tested
    // without tolerance.
    const std::vector<Case> cases = {
        {{{0, 0}, {1, 0}, {0, 1}, {0, 0}}, "", ""},
        {{{0, 0}, {1, 0}, {0, 1}}, few, "Cartesian " + std::string("polygon requires at least four points, the first and last being the same")},
        {{}, few, "Cartesian polygon requires at least four points, the first and last being the same"},
        {{{0, 0}, {1, 0}, {0, 1}, {0, 1e-12}}, open, open},
        {{{0, 0}, {1, 0}, {0, 1}, {1e-12, 0}}, open, open},
    };
    for (const auto& c : cases) {
        const std::string context = std::to_string(c.points.size()) + " points";
        if (c.geographic_error.empty()) {
            // A size of 4 counts the repeated closing point.
            EXPECT_EQ(Polygon(geo_points(c.points)).size(), 4u);
            EXPECT_EQ(Cartesian_polygon(planar_points(c.points)).size(), 4u);
            continue;
        }
        // The braces build a temporary that is thrown away; only the constructor's failure
        // matters. The context labels a failure with the case's point count.
        expect_failure([&] { Polygon{geo_points(c.points)}; }, c.geographic_error, {"Geometry::Polygon::Polygon"},
                       context);
        expect_failure([&] { Cartesian_polygon{planar_points(c.points)}; }, c.planar_error,
                       {"Geometry::Cartesian_polygon::Cartesian_polygon"}, context);
    }
}

TEST(Polygon, IndexAndSegmentsAreChecked)
{
    Polygon triangle(geo_points({{0, 0}, {1, 0}, {0, 1}, {0, 0}}));
    EXPECT_EQ(triangle[2], geo(0, 1));
    // The non-const operator[] returns a writable vertex; the next line reads it back through the
    // const overload.
    triangle[1] = geo(2, 0);
    EXPECT_EQ(std::as_const(triangle)[1], geo(2, 0));
    // Four points allow indices 0 to 3, so 4 is the first index out of range.
    expect_failure([&] { triangle[4]; }, "Index 4 is out of range", {"Geometry::Polygon::operator[]"});
    expect_failure([&] { std::as_const(triangle)[-1]; }, "Index -1 is out of range", {"Geometry::Polygon::operator[]"});
    // A ring of four points has three segments, 0 to 2, each joining vertex i to vertex i + 1.
    expect_failure([&] { triangle.get_segment(3); }, "Index 3 is out of range.  It must be 0 to 2",
                   {"Geometry::Polygon::get_segment"});
    // Segment 2 ends at the closing vertex. Geographic segments are expressed with Cartesian
    // points, longitude as x and latitude as y.
    EXPECT_EQ(triangle.get_segment(2), Geometry::Line_segment(Cartesian_point(0, 1), Cartesian_point(0, 0)));

    // Construction accepts the repeated vertex (1, 0); only segment 1, which joins the two copies,
    // cannot be formed.
    Cartesian_polygon planar(planar_points({{0, 0}, {1, 0}, {1, 0}, {0, 1}, {0, 0}}));
    expect_failure([&] { planar[5]; }, "Index 5 is out of range", {"Geometry::Cartesian_polygon::operator[]"});
    expect_failure([&] { planar.get_segment(1); }, "Cannot create a segment with endpoints at the same location",
                   {"Geometry::Cartesian_polygon::get_segment"});
    // closest_segment builds segments through get_segment, so the same failure surfaces with both
    // functions in the trace.
    expect_failure([&] { planar.closest_segment(Cartesian_point(5, 5), Geometry::Cartesian_limits(-9, 9, -9, 9)); },
                   "Cannot create a segment with endpoints at the same location",
                   {"Geometry::Cartesian_polygon::closest_segment", "Geometry::Cartesian_polygon::get_segment"});
}

TEST(Polygon, LimitsAndEquality)
{
    // The limits are the smallest and largest longitude and latitude over the vertices: 10 to 12.5
    // and 49 to 52.
    const Polygon ring(geo_points({{10, 50}, {12.5, 49}, {11, 52}, {10, 50}}));
    const auto limits = ring.limits();
    EXPECT_EQ(limits.min_lon().get_degrees(), 10);
    EXPECT_EQ(limits.max_lon().get_degrees(), 12.5);
    EXPECT_EQ(limits.min_lat().get_degrees(), 49);
    EXPECT_EQ(limits.max_lat().get_degrees(), 52);

    const auto planar = Cartesian_polygon(planar_points({{-3, 5}, {4, 1}, {0, 9}, {-3, 5}})).limits();
    EXPECT_EQ(planar.min_x(), -3);
    EXPECT_EQ(planar.max_x(), 4);
    EXPECT_EQ(planar.min_y(), 1);
    EXPECT_EQ(planar.max_y(), 9);

    // Exact and positional: the same ring started elsewhere differs.
    EXPECT_EQ(ring, Polygon(geo_points({{10, 50}, {12.5, 49}, {11, 52}, {10, 50}})));
    // The same three vertices in a different starting order compare unequal: equality is vertex by
    // vertex.
    EXPECT_NE(ring, Polygon(geo_points({{12.5, 49}, {11, 52}, {10, 50}, {12.5, 49}})));
    EXPECT_NE(ring, Polygon(geo_points({{10, 50}, {12.5, 49}, {11, 52 + 1e-12}, {10, 50}})));
}

TEST(Polygon, ClosestSegment)
{
    // Segment i runs from vertex i to vertex i + 1: 0 is the southern edge, 1 the eastern, 2 the
    // northern and 3 the western.
    const Cartesian_polygon square(planar_points({{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}}));
    const Geometry::Cartesian_limits everywhere(-10, 10, -10, 10);
    // (2, 3.5) is 0.5 from the northern edge and at least 1.5 from the others.
    EXPECT_EQ(square.closest_segment(Cartesian_point(2, 3.5), everywhere), 2);
    // (0.5, 2) is 0.5 from the western edge.
    EXPECT_EQ(square.closest_segment(Cartesian_point(0.5, 2), everywhere), 3);
    // All four edges 2 away: the earliest wins.
    EXPECT_EQ(square.closest_segment(Cartesian_point(2, 2), everywhere), 0);
    // Edges 1 and 2 cross this box, but their points nearest (2, 2) lie
    // outside it.
    EXPECT_EQ(square.closest_segment(Cartesian_point(2, 2), Geometry::Cartesian_limits(3.5, 4.5, 3.5, 4.5)), -1);
    // Only edge 1 meets this box.
    EXPECT_EQ(square.closest_segment(Cartesian_point(2, 2), Geometry::Cartesian_limits(3.5, 4.5, 1, 3)), 1);

    // Geographic: 0.1 degrees of latitude south (about 11.1 km) beats 0.2
    // degrees of longitude west at latitude 50 (about 14.3 km).
    const Polygon cell(geo_points({{10, 50}, {11, 50}, {11, 51}, {10, 51}, {10, 50}}));
    // The point is 0.1 degrees from the southern edge (segment 0) and 0.2 from the western
    // (segment 3). It is searched with default-constructed limits.
    EXPECT_EQ(cell.closest_segment(geo(10.2, 50.1), Geometry::Lat_lon_limits()), 0);
    // The northern edge is 0.1 degrees of latitude away, about 11.1 km. The western edge is 0.05
    // degrees of longitude away near latitude 51, about 3.5 km, so segment 3 wins.
    EXPECT_EQ(cell.closest_segment(geo(10.05, 50.9), Geometry::Lat_lon_limits()), 3);
}

TEST(Polygon, ConvertsToALineThroughTheClosingPoint)
{
    const Polygon ring(geo_points({{0, 0}, {1, 0}, {0, 1}, {0, 0}}));
    // The polyline keeps all four ring points, the closing copy included.
    const Polyline line(ring);
    // ASSERT stops the test before the loop could index past a shorter line.
    ASSERT_EQ(line.size(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(line[i], ring[i]);
    const Cartesian_polyline planar(Cartesian_polygon(planar_points({{0, 0}, {1, 0}, {0, 1}, {0, 0}})));
    EXPECT_EQ(planar.size(), 4);
    EXPECT_EQ(planar[3], Cartesian_point(0, 0));
}

// Pieces as shared lines, the way shapefile readers hand them over.
std::shared_ptr<Polyline> piece(const std::vector<std::pair<double, double>>& xy)
{
    // make_shared lets a test keep its own handles and watch the polygon constructor turn or
    // reorder the same objects.
    return std::make_shared<Polyline>(geo_points(xy));
}

// Reads the points back in order, so that a test can see whether a piece was reversed.
std::vector<std::pair<double, double>> coordinates_of(const Polyline& line)
{
    std::vector<std::pair<double, double>> xy;
    for (int i = 0; i < line.size(); ++i)
        xy.emplace_back(line[i].get_longitude().get_degrees(), line[i].get_latitude().get_degrees());
    return xy;
}

TEST(PolygonPieces, ChainsForwardAndReversedPieces)
{
    // A runs from (0, 0) to (1, 0). B touches (1, 0) only with its last point, so it must be
    // reversed to follow A. C then leads from (0, 1) back to (0, 0).
    const auto a = piece({{0, 0}, {1, 0}});
    const auto b = piece({{0, 1}, {1, 1}, {1, 0}});
    const auto c = piece({{0, 1}, {0, 0}});
    // Joining points appear once in the ring: three pieces of 2, 3 and 2 points give five
    // vertices.
    const Polygon expected(geo_points({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}));

    std::vector<std::shared_ptr<Polyline>> given = {a, b, c};
    EXPECT_EQ(Polygon(given), expected);
    // B ran backwards: it is turned in place, for every holder of it.
    EXPECT_EQ(coordinates_of(*b), (std::vector<std::pair<double, double>>{{1, 0}, {1, 1}, {0, 1}}));
    // The vector already held the pieces in chain order, so only B's contents changed.
    EXPECT_EQ(given, (std::vector<std::shared_ptr<Polyline>>{a, b, c}));

    // Any order of the pieces after the first assembles the same ring.
    const auto b2 = piece({{0, 1}, {1, 1}, {1, 0}});
    // Here C comes before B2, but C does not touch A's end (1, 0). B2 is found, turned and moved
    // into second place, as the next check shows.
    std::vector<std::shared_ptr<Polyline>> shuffled = {a, c, b2};
    EXPECT_EQ(Polygon(shuffled), expected);
    EXPECT_EQ(shuffled, (std::vector<std::shared_ptr<Polyline>>{a, b2, c}));
}

TEST(PolygonPieces, PlanarTwinChains)
{
    // C meets A's end (2, 0) with its own end, so it is reversed. B meets C's new end (1, 2) with
    // its end, so it is reversed as well.
    const auto a = std::make_shared<Cartesian_polyline>(planar_points({{0, 0}, {2, 0}}));
    const auto b = std::make_shared<Cartesian_polyline>(planar_points({{0, 0}, {1, 2}}));
    const auto c = std::make_shared<Cartesian_polyline>(planar_points({{1, 2}, {2, 0}}));
    std::vector<std::shared_ptr<Cartesian_polyline>> given = {a, b, c};
    EXPECT_EQ(Cartesian_polygon(given), Cartesian_polygon(planar_points({{0, 0}, {2, 0}, {1, 2}, {0, 0}})));
    // The vector is rearranged into chain order, C before B.
    EXPECT_EQ(given, (std::vector<std::shared_ptr<Cartesian_polyline>>{a, c, b}));
}

TEST(PolygonPieces, RefusalsChangeNothing)
{
    struct Case {
        std::string name;
        std::vector<std::vector<std::pair<double, double>>> pieces;
        std::string error;
    };
    // Cases: no pieces gives the same message as too few points. Two pieces sharing (1, 0) make
    // only three ring points. In the dead-end case the second piece touches A's start but not A's
    // end.
    const std::vector<Case> cases = {
        {"no pieces", {}, "Polygon requires at least four points, the first and last being the same"},
        {"too few points", {{{0, 0}, {1, 0}}, {{1, 0}, {0, 0}}},
         "Polygon requires at least four points, the first and last being the same"},
        {"dead end", {{{0, 0}, {1, 0}}, {{5, 5}, {6, 6}, {0, 0}}},
         "Polygon piece starting at ( 0, 0 ) and ending at ( 1, 0 ) has no other piece that connects to its end"},
        // B must be turned to follow A; the fork after it then fails.
        {"fork after a turned piece", {{{0, 0}, {1, 0}}, {{1, 1}, {1, 0}}, {{1, 1}, {0.5, 1}}, {{1, 1}, {2, 2}}, {{2, 2}, {0, 0}}},
         "Polygon piece starting at ( 1, 0 ) and ending at ( 1, 1 ) has multiple other pieces connecting to its ends"},
        {"both ends of one piece match", {{{0, 0}, {1.5, 0}}, {{1.5, 0}, {3, 3}, {1.5, 0}}, {{1.5, 0}, {0, 0}}},
         "Polygon piece starting at ( 0, 0 ) and ending at ( 1.5, 0 ) has multiple other pieces connecting to its ends"},
        // The last piece given ends where the first begins, yet the chained
        // ring ends elsewhere.
        {"chain not closed", {{{0, 0}, {1, 0}}, {{0, 0}, {3, 3}}, {{1, 0}, {5, 5}, {0, 0}}},
         "First and last point not same"},
    };
    // Each case snapshots the pointer order and every piece's points, then checks that the refusal
    // changed neither.
    for (const auto& c : cases) {
        std::vector<std::shared_ptr<Polyline>> given;
        std::vector<std::vector<std::pair<double, double>>> before;
        for (const auto& xy : c.pieces) {
            given.push_back(piece(xy));
            before.push_back(xy);
        }
        // Copies the shared pointers, not the polylines, so this records only the arrangement of
        // the vector; the points are compared against before.
        const auto order = given;
        // The braces build and discard a temporary; only the failure matters.
        expect_failure([&] { Polygon{given}; }, c.error, {"Geometry::Polygon::Polygon"}, c.name);
        EXPECT_EQ(given, order) << c.name;
        for (std::size_t i = 0; i < given.size(); ++i) EXPECT_EQ(coordinates_of(*given[i]), before[i]) << c.name;
    }

    // Both later pieces end at A's start (0, 0), but neither touches A's end (1, 0), so the planar
    // twin reports a dead end with its own prefix.
    std::vector<std::shared_ptr<Cartesian_polyline>> planar = {
        std::make_shared<Cartesian_polyline>(planar_points({{0, 0}, {1, 0}})),
        std::make_shared<Cartesian_polyline>(planar_points({{7, 7}, {0, 0}})),
        std::make_shared<Cartesian_polyline>(planar_points({{9, 9}, {0, 0}}))};
    expect_failure(
        [&] { Cartesian_polygon{planar}; },
        "Cartesian polygon piece starting at ( 0, 0 ) and ending at ( 1, 0 ) has no other piece that connects "
        "to its end",
        {"Geometry::Cartesian_polygon::Cartesian_polygon"});
}

TEST(PolygonScan, BothTwinsScanAlike)
{
    // On this unit grid row r is centred at y = -r and column c at x = c.
    const auto grid = test_support::lattice(0, 0, 1);
    // No vertex lies on a cell centre, so neither twin moves a vertex and their results are
    // directly comparable.
    const std::vector<std::pair<double, double>> triangle = {{0.2, 0.2}, {4.2, 0.2}, {0.2, 4.2}, {0.2, 0.2}};
    Polygon geographic(geo_points(triangle));
    Cartesian_polygon planar(planar_points(triangle));
    // Rows -5 to 1 reach past the triangle, which spans y 0.2 to 4.2, on both sides.
    for (int row = -5; row <= 1; ++row) EXPECT_EQ(geographic.raster_intervals(grid, row), planar.raster_intervals(grid, row)) << row;
    // Row -1 is y = 1, where the triangle spans x 0.2 to 3.4, holding the column centres 1 to 3.
    EXPECT_EQ(planar.raster_intervals(grid, -1), (Interval_list{{1, 3}}));
}

TEST(PolygonScan, FailedNudgeLeavesTheRingUnmoved)
{
    // Every vertex lies on a cell centre; moving (10, 90) north leaves the
    // latitude range.
    const auto grid = test_support::lattice(0, 0, 1);
    // (0, 0) and (10, 90) both lie on cell centres, so scanning would move both of them.
    Polygon ring(geo_points({{0, 0}, {20, 0}, {10, 90}, {0, 0}}));
    // Copies the ring so that the check after the failure can compare every vertex.
    const Polygon before = ring;
    expect_failure([&] { ring.raster_intervals(grid, -3); },
                   "Latitudes must be between -90.0 and 90.0 degrees, but the input latitude \"90\" is out of range",
                   {"Geometry::Polygon::raster_intervals", "Geometry::Latitude::Latitude"});
    // The ring is unchanged, including (0, 0), which could have been moved without error.
    EXPECT_EQ(ring, before);

    // A planar ring moves without a check.
    Cartesian_polygon planar(planar_points({{0, 0}, {20, 0}, {10, 90}, {0, 0}}));
    // The same shape as a planar ring scans without error and keeps its moved vertices.
    planar.raster_intervals(grid, -3);
    // The move is 1e-6 in both x and y.
    EXPECT_EQ(planar[2], Cartesian_point(10 + 1e-6, 90 + 1e-6));
    // The closing copy follows the first vertex, which was itself moved from (0, 0).
    EXPECT_EQ(planar[3], planar[0]);
}

}  // namespace
