/*
 * Checks the geographic Polyline and its planar twin Cartesian_polyline. The tests cover building
 * from flat coordinate lists and from point lists, including the order in which the checks report,
 * and removing consecutive duplicates. They also cover checked indexing and segments, reversal,
 * bounding limits without longitude wrap, length and midpoint in the plane and under each
 * Precision, and the nearest-segment search within limits.
 */
#include "geometry/polyline.h"

#include "test_support/failure.h"

using Geometry::Cartesian_limits;
using Geometry::Cartesian_point;
using Geometry::Cartesian_polyline;
using Geometry::Lat_lon_limits;
using Geometry::Latitude;
using Geometry::Longitude;
using Geometry::Point;
using Geometry::Polyline;
using Geometry::Precision;
using test_support::expect_failure;

namespace {

Point point(double longitude, double latitude) { return Point(Longitude(longitude), Latitude(latitude)); }

// Puts every point on y = 0, so lengths and midpoints reduce to differences of x.
Cartesian_polyline on_x_axis(const std::vector<double>& xs)
{
    std::vector<Cartesian_point> points;
    for (const double x : xs) points.emplace_back(x, 0);
    return Cartesian_polyline(points);
}

}  // namespace

TEST(Polyline, FromNumbers)
{
    // A flat list alternates longitude and latitude, so four numbers give two points.
    const Polyline line(std::vector<double>{10, 50, 11, 51});
    ASSERT_EQ(line.size(), 2);
    EXPECT_EQ(line[0], point(10, 50));
    EXPECT_EQ(line[1], point(11, 51));

    const std::string latitude_text =
        "Latitudes must be between -90.0 and 90.0 degrees, but the input latitude \"95\" is out of range";
    const std::vector<std::string> latitude_trace = {"Geometry::Polyline::Polyline", "Geometry::Latitude::Latitude"};
    // The first pair's latitude 95 is out of range.
    expect_failure([] { Polyline(std::vector<double>{10, 95, 11, 51}); }, latitude_text, latitude_trace);
    // The latitude of a pair is checked first.
    expect_failure([] { Polyline(std::vector<double>{200, 95, 11, 51}); }, latitude_text, latitude_trace);
    // The first pair is valid; the longitude of the second pair is not.
    expect_failure(
        [] {
            Polyline(std::vector<double>{10, 50, 200, 51});
        },
        "Longitudes must be between -180.0 and 180.0 degrees, but the input longitude \"200\" is out of range",
        {"Geometry::Polyline::Polyline", "Geometry::Longitude::Longitude"});
    // Too few numbers is reported before an odd count.
    expect_failure(
        [] {
            // Three numbers are fewer than the four needed for two points, so the count check
            // fires before the pairing check.
            Polyline(std::vector<double>{10, 50, 11});
        },
        "Line must contain at least two points", {"Geometry::Polyline::Polyline"});
    expect_failure(
        [] {
            // Five numbers pass the count check but cannot be paired.
            Polyline(std::vector<double>{10, 50, 11, 51, 12});
        },
        "Longitudes and latitudes must come in pairs to form a line of points", {"Geometry::Polyline::Polyline"});
    expect_failure([] { Polyline(std::vector<Point>{point(1, 1)}); }, "Line must contain at least two points",
                   {"Geometry::Polyline::Polyline"});

    // The planar twin takes any numbers.
    const Cartesian_polyline planar(std::vector<double>{200, 95, -1e7, 3});
    EXPECT_EQ(planar[1], Cartesian_point(-1e7, 3));
    expect_failure(
        [] {
            Cartesian_polyline(std::vector<double>{1, 2, 3, 4, 5});
        },
        "X-axis coordinates and Y-axis coordinates must come in pairs to form a line of points",
        {"Geometry::Cartesian_polyline::Cartesian_polyline"});
    // An empty point list fails the same two-point minimum as the geographic twin.
    expect_failure([] { Cartesian_polyline(std::vector<Cartesian_point>{}); }, "Line must contain at least two points",
                   {"Geometry::Cartesian_polyline::Cartesian_polyline"});
}

TEST(Polyline, ConsecutiveDuplicates)
{
    const Point a = point(1, 1);
    const Point b = point(2, 1);
    // Only adjacent repeats collapse: a, a, b, b, a becomes a, b, a, and the returning a is kept.
    Polyline line({a, a, b, b, a});
    line.remove_consecutive_duplicate_points();
    EXPECT_EQ(line, Polyline({a, b, a}));

    Polyline single({a, a});
    // Collapsing {a, a} would leave one point, so it is refused.
    expect_failure([&] { single.remove_consecutive_duplicate_points(); }, "Only one unique point in the line",
                   {"Geometry::Polyline::remove_consecutive_duplicate_points"});
    // The refused removal leaves both copies in place.
    EXPECT_EQ(single.size(), 2);

    // A segment between equal points cannot be formed, also when searched.
    const std::string same = "Cannot create a segment with endpoints at the same location";
    expect_failure([&] { single.get_segment(0); }, same, {"Geometry::Polyline::get_segment"});
    // closest_segment forms each segment through get_segment, so it fails on the zero-length
    // segment too.
    expect_failure([&] { single.closest_segment(b, Lat_lon_limits()); }, same,
                   {"Geometry::Polyline::closest_segment", "Geometry::Polyline::get_segment"});
}

TEST(Polyline, IndexedAccess)
{
    Cartesian_polyline line(std::vector<double>{0, 0, 1, 1, 2, 0});
    // operator[] gives a writable vertex.
    line[1] = Cartesian_point(5, 5);
    EXPECT_EQ(line[1], Cartesian_point(5, 5));
    EXPECT_EQ(line.first(), Cartesian_point(0, 0));
    EXPECT_EQ(line.last(), Cartesian_point(2, 0));
    // Valid indices are 0 to 2 for three points; both neighbours of that range fail.
    for (const int index : {-1, 3})
        expect_failure([&] { line[index]; }, "Index " + std::to_string(index) + " is out of range",
                       {"Geometry::Cartesian_polyline::operator[]"});
    // Three points give segments 0 and 1 only.
    expect_failure([&] { line.get_segment(2); }, "Index 2 is out of range.  It must be 0 to 1",
                   {"Geometry::Cartesian_polyline::get_segment"});
    expect_failure([&] { line.get_segment(-1); }, "Index -1 is out of range.  It must be 0 to 1",
                   {"Geometry::Cartesian_polyline::get_segment"});
    // Segment 1 runs from the replaced vertex (5, 5) to the last point.
    EXPECT_EQ(line.get_segment(1).second_endpoint(), Cartesian_point(2, 0));

    line.reverse();
    // reverse flips the order of all three points.
    EXPECT_EQ(line, Cartesian_polyline(std::vector<double>{2, 0, 5, 5, 0, 0}));
    // Lines with different point counts compare unequal.
    EXPECT_NE(line, Cartesian_polyline(std::vector<double>{2, 0, 5, 5}));

    const Polyline geographic(std::vector<double>{-100, 40, -90, 30});
    expect_failure([&] { geographic[2]; }, "Index 2 is out of range", {"Geometry::Polyline::operator[]"});
    const Geometry::Line_segment segment = geographic.get_segment(0);
    // A geographic segment uses degrees, longitude as x and latitude as y.
    EXPECT_EQ(segment.first_endpoint(), Cartesian_point(-100, 40));
    EXPECT_EQ(segment.second_endpoint(), Cartesian_point(-90, 30));
}

TEST(Polyline, LimitsNeverWrap)
{
    // Longitudes 179 and -179 give limits from -179 to 179, across the whole range, not the short
    // way over 180.
    const Lat_lon_limits limits = Polyline(std::vector<double>{179, 10, -179, -5, 170, 20}).limits();
    EXPECT_EQ(limits.min_lon().get_degrees(), -179);
    EXPECT_EQ(limits.max_lon().get_degrees(), 179);
    EXPECT_EQ(limits.min_lat().get_degrees(), -5);
    EXPECT_EQ(limits.max_lat().get_degrees(), 20);
    const Cartesian_limits planar = Cartesian_polyline(std::vector<double>{3, -1, -2, 4}).limits();
    EXPECT_EQ(planar.min_x(), -2);
    EXPECT_EQ(planar.max_x(), 3);
    EXPECT_EQ(planar.min_y(), -1);
    EXPECT_EQ(planar.max_y(), 4);
}

TEST(Polyline, LengthAndMidpoint)
{
    struct Case {
        std::vector<double> xs;
        double midpoint;
    };
    // Past the first vertex beyond half-way: the nearer of it and the one
    // before, the earlier on a tie.
    const std::vector<Case> cases = {
        {{0, 1, 6, 10}, 6}, {{0, 2, 4, 6}, 2}, {{0, 1, 2}, 1}, {{3, 3, 3}, 3}, {{0, 10}, 0},
    };
    for (const auto& c : cases) {
        Cartesian_polyline line = on_x_axis(c.xs);
        EXPECT_EQ(line.midpoint().get_x(), c.midpoint);
    }
    EXPECT_EQ(on_x_axis({0, 1, 6, 10}).length(), 10);
    // The zero-length step from 3 to 3 adds nothing.
    EXPECT_EQ(on_x_axis({0, 3, 3}).length(), 3);
    // The returned vertex is the line's own.
    Cartesian_polyline line = on_x_axis({0, 1, 6, 10});
    // midpoint returns a reference into the line, so assigning through it changes vertex 2.
    line.midpoint() = Cartesian_point(6, 1);
    EXPECT_EQ(line[2], Cartesian_point(6, 1));

    Polyline geographic(std::vector<double>{0, 0, 1, 0, 6, 0, 10, 0});
    // Along the equator, flat precision gives exactly 98200 metres per degree over the 10 degrees.
    EXPECT_DOUBLE_EQ(geographic.length(Precision::flat), 10 * 98200);
    // On the ellipsoid a degree of the equator is about 111319.49 metres.
    EXPECT_NEAR(geographic.length(Precision::ellipsoidal), 10 * 111319.4908, 0.01);
    // Under spherical precision the midpoint is the same vertex that the planar trace picks.
    EXPECT_EQ(geographic.midpoint(Precision::spherical), point(6, 0));
}

TEST(Polyline, ClosestSegment)
{
    // The four points form an open line of three segments: 0 along y = 0, 1 along x = 10 and 2
    // along y = 10.
    const Cartesian_polyline square(std::vector<double>{0, 0, 10, 0, 10, 10, 0, 10});
    const Cartesian_limits everywhere(-100, 100, -100, 100);
    // (9, 5) is 1 from segment 1 and farther from the others.
    EXPECT_EQ(square.closest_segment(Cartesian_point(9, 5), everywhere), 1);
    // (4, 11) is 1 above segment 2.
    EXPECT_EQ(square.closest_segment(Cartesian_point(4, 11), everywhere), 2);
    // Equally near all three: the lowest index.
    EXPECT_EQ(square.closest_segment(Cartesian_point(5, 5), everywhere), 0);
    // Limits meeting no segment.
    EXPECT_EQ(square.closest_segment(Cartesian_point(5, 5), Cartesian_limits(20, 30, 20, 30)), -1);
    // The first segment meets the limits, but its nearest point lies outside.
    EXPECT_EQ(square.closest_segment(Cartesian_point(0, -5), Cartesian_limits(4, 6, -1, 1)), -1);
    // The nearest segment does not meet the limits.
    EXPECT_EQ(square.closest_segment(Cartesian_point(9, 4), Cartesian_limits(-1, 9.5, -1, 11)), 0);

    // Segment 0 runs east along latitude 40; segment 1 runs south along longitude -90.
    const Polyline river(std::vector<double>{-100, 40, -90, 40, -90, 30});
    // (-95, 41) lies one degree north of the middle of segment 0.
    EXPECT_EQ(river.closest_segment(point(-95, 41), Lat_lon_limits()), 0);
    // (-89, 35) lies one degree east of the middle of segment 1.
    EXPECT_EQ(river.closest_segment(point(-89, 35), Lat_lon_limits()), 1);
    // Nearer to the corner through the second segment on the ellipsoid.
    EXPECT_EQ(river.closest_segment(point(-89.5, 39.9), Lat_lon_limits()), 1);
}
