/*
 * Exercises the geographic box, whose limits are degrees, and the planar box through construction
 * checks, point containment, overlap, extension, segment crossing and the region_buffer growth of
 * a geographic box. Helpers in the anonymous namespace build boxes, points and segments from plain
 * doubles so each case reads as numbers, and expect_box compares all four edges to 1e-9 degrees.
 * Failures go through expect_failure with the exact message text and the qualified function names
 * expected with it. No state is shared between tests.
 */
#include "geometry/bounding_box.h"

#include "test_support/failure.h"

#include <cmath>
#include <limits>
#include <stdexcept>

using Geometry::Cartesian_limits;
using Geometry::Cartesian_point;
using Geometry::Lat_lon_limits;
using Geometry::Latitude;
using Geometry::Line_segment;
using Geometry::Longitude;
using Geometry::Point;
using test_support::expect_failure;

namespace {

// Arguments are the longitude pair first, then the latitude pair. Each value passes through
// Longitude or Latitude first, so degrees outside their range fail there before the box checks its
// ordering.
Lat_lon_limits box(double min_lon, double max_lon, double min_lat, double max_lat)
{
    return Lat_lon_limits(Longitude(min_lon), Longitude(max_lon), Latitude(min_lat), Latitude(max_lat));
}

Point point(double longitude, double latitude) { return Point(Longitude(longitude), Latitude(latitude)); }

void expect_box(const Lat_lon_limits& limits, double min_lon, double max_lon, double min_lat, double max_lat)
{
    EXPECT_NEAR(limits.min_lon().get_degrees(), min_lon, 1e-9);
    EXPECT_NEAR(limits.max_lon().get_degrees(), max_lon, 1e-9);
    EXPECT_NEAR(limits.min_lat().get_degrees(), min_lat, 1e-9);
    EXPECT_NEAR(limits.max_lat().get_degrees(), max_lat, 1e-9);
}

// Each endpoint is x then y. A geographic box reads x as longitude and y as latitude.
Line_segment segment(double x1, double y1, double x2, double y2)
{
    return Line_segment(Cartesian_point(x1, y1), Cartesian_point(x2, y2));
}

}  // namespace

TEST(BoundingBox, ConstructionAndChecks)
{
    // A default geographic box spans the whole globe, while a default planar box is the single
    // point at the origin.
    expect_box(Lat_lon_limits(), -180, 180, -90, 90);
    const Cartesian_limits origin;
    EXPECT_EQ(origin.min_x(), 0);
    EXPECT_EQ(origin.max_y(), 0);
    // Equal minimum and maximum are accepted, so a box may collapse to a point.
    expect_box(box(5, 5, 10, 10), 5, 5, 10, 10);

    // Both axes inverted: the latitude (y) is reported.
    expect_failure([] { box(20, 10, 10, 5); }, "Minimum latitude 10 exceeds maximum latitude 5",
                   {"Geometry::Lat_lon_limits::Lat_lon_limits"});
    // The message prints 10.5 as given, so the expected text must match the library's number
    // spelling exactly.
    expect_failure([] { box(20, 10.5, 0, 5); }, "Minimum longitude 20 exceeds maximum longitude 10.5",
                   {"Geometry::Lat_lon_limits::Lat_lon_limits"});
    expect_failure(
        [] {
            // The vector is read as min x, max x, min y, max y. Here y runs from 5 to 0, so it is
            // the y axis that fails.
            Cartesian_limits(std::vector<double>{0, 10, 5, 0});
        },
        "Minimum Y-axis coordinate 5 exceeds maximum Y-axis coordinate 0",
        {"Geometry::Cartesian_limits::Cartesian_limits"});
    // One million appears as "1e+06" in the message.
    expect_failure([] { Cartesian_limits(1e6, -1e6, 0, 1); },
                   "Minimum X-axis coordinate 1e+06 exceeds maximum X-axis coordinate -1e+06",
                   {"Geometry::Cartesian_limits::Cartesian_limits"});
    // Fewer than four values raise std::out_of_range, not the library's own failure.
    EXPECT_THROW(Cartesian_limits(std::vector<double>{0, 10, 5}), std::out_of_range);
    // Values past the fourth, here 99, are ignored.
    const Cartesian_limits from_values(std::vector<double>{-1, 2, -3, 4, 99});
    EXPECT_EQ(from_values.min_x(), -1);
    EXPECT_EQ(from_values.max_x(), 2);
    EXPECT_EQ(from_values.min_y(), -3);
    EXPECT_EQ(from_values.max_y(), 4);
}

TEST(BoundingBox, Containment)
{
    const Lat_lon_limits geographic = box(-10, 10, 20, 30);
    // Both edges and corners count as inside.
    for (const auto& [lon, lat] : {std::pair{-10.0, 20.0}, {10.0, 30.0}, {0.0, 20.0}, {-10.0, 25.0}, {0.0, 25.0}})
        EXPECT_TRUE(geographic.contains_point(point(lon, lat))) << lon << " " << lat;
    // No tolerance applies: 1e-6 degrees past the east edge is already outside.
    EXPECT_FALSE(geographic.contains_point(point(10.000001, 25)));
    EXPECT_FALSE(geographic.contains_point(point(0, 19.99)));
    // The single-axis checks test one coordinate only, so latitude 80 passes the longitude check.
    EXPECT_TRUE(geographic.within_longitude_limits(point(0, 80)));
    EXPECT_FALSE(geographic.within_latitude_limits(point(0, 80)));

    const Cartesian_limits planar(0, 4, 0, 2);
    EXPECT_TRUE(planar.contains_point(Cartesian_point(4, 2)));
    // Any comparison with NaN is false, so a NaN coordinate is never contained.
    EXPECT_FALSE(planar.contains_point(Cartesian_point(std::numeric_limits<double>::quiet_NaN(), 1)));
    EXPECT_TRUE(planar.within_x_limits(Cartesian_point(3, 9)));
    EXPECT_FALSE(planar.within_y_limits(Cartesian_point(3, 9)));
}

TEST(BoundingBox, OverlapAndExtension)
{
    const Cartesian_limits base(0, 10, 0, 10);
    struct Case {
        const char* what;
        Cartesian_limits other;
        bool overlaps;
    };
    // std::nextafter gives the smallest double above 10, so a box that merely touches the edge
    // overlaps and one a single step past it does not.
    const std::vector<Case> cases = {
        {"inside", Cartesian_limits(2, 3, 2, 3), true},
        {"shared edge", Cartesian_limits(10, 20, 0, 10), true},
        {"shared corner", Cartesian_limits(-5, 0, -5, 0), true},
        {"a hair east", Cartesian_limits(std::nextafter(10.0, 11.0), 20, 0, 10), false},
        {"north", Cartesian_limits(0, 10, 11, 12), false},
        {"enclosing", Cartesian_limits(-1, 11, -1, 11), true},
    };
    for (const auto& c : cases) {
        // Each case runs both ways round to show that overlap is symmetric.
        EXPECT_EQ(base.overlaps(c.other), c.overlaps) << c.what;
        EXPECT_EQ(c.other.overlaps(base), c.overlaps) << c.what;
    }
    // No wrapping at the antimeridian.
    EXPECT_FALSE(box(170, 180, 0, 10).overlaps(box(-180, -170, 0, 10)));
    // Meeting only at the corner (180, 10) still counts as overlap.
    EXPECT_TRUE(box(170, 180, 0, 10).overlaps(box(180, 180, 10, 20)));

    Lat_lon_limits grown = box(0, 1, 0, 1);
    // extend keeps the union of both boxes: min -5 comes from the argument, max 1 and min 0 stay,
    // and max 3 comes from the argument.
    grown.extend(box(-5, 0.5, 0.5, 3));
    expect_box(grown, -5, 1, 0, 3);
    Cartesian_limits planar(0, 1, 0, 1);
    // Only y widens here, because the argument's x range lies inside [0, 1].
    planar.extend(Cartesian_limits(0.2, 0.3, -2, -1));
    EXPECT_EQ(planar.min_y(), -2);
    EXPECT_EQ(planar.max_y(), 1);
    EXPECT_EQ(planar.min_x(), 0);
}

TEST(BoundingBox, SegmentCrossing)
{
    const Cartesian_limits planar(0, 10, 0, 10);
    struct Case {
        const char* what;
        Line_segment segment;
        bool meets;
    };
    // The corner cases lie on x + y = 20, which passes through (10, 10), and on x + y = 21, which
    // misses it. The east-edge case shows that only the segment counts, not its extended line y =
    // 5.
    const std::vector<Case> cases = {
        {"along an edge", segment(0, 0, 10, 0), true},
        {"touching a corner from outside", segment(12, 8, 8, 12), true},
        {"passing a corner outside", segment(12, 9, 9, 12), false},
        {"wholly inside", segment(2, 2, 3, 4), true},
        {"crossing", segment(-5, 5, 15, 6), true},
        {"one endpoint inside", segment(5, 5, 50, 60), true},
        {"line passes diagonally outside", segment(11, 0, 20, 9), false},
        {"beyond the east edge, line would cross", segment(12, 5, 15, 5), false},
        {"beyond the south edge", segment(2, -1, 4, -3), false},
        {"ending on the west edge", segment(-3, 5, 0, 5), true},
    };
    for (const auto& c : cases) EXPECT_EQ(planar.intersects(c.segment), c.meets) << c.what;

    // Geographic boxes read x as longitude and y as latitude.
    const Lat_lon_limits geographic = box(-100, -90, 30, 40);
    EXPECT_TRUE(geographic.intersects(segment(-105, 35, -95, 35)));
    // With x and y swapped, x = 35 lies far outside the longitudes -100 to -90.
    EXPECT_FALSE(geographic.intersects(segment(35, -105, 35, -95)));
}

// In the first call each step is 0.01 degree. In longitude, 100 steps (1 degree, about 111.3 km)
// already reach 111 km. In latitude, 1 degree gives only about 110.6 km, so 101 steps are needed
// and the edges land at -1.01 and 2.01.
TEST(BoundingBox, RegionBufferSteps)
{
    // A degree of longitude along latitude 1 is about 111.3 km, a degree of
    // meridian near the equator about 110.6 km.
    expect_box(Geometry::region_buffer(box(0, 1, 0, 1), 111000, 0.01), -1, 2, -1.01, 2.01);

    // Each edge is the fewest steps whose geodesic reaches the distance.
    const Lat_lon_limits start = box(-105, -100, 35, 40);
    const double distance = 50000;
    const double step = 0.05;
    const Lat_lon_limits grown = Geometry::region_buffer(start, distance, step);
    const double east = grown.max_lon().get_degrees();
    const double west = grown.min_lon().get_degrees();
    // East and west growth is measured along latitude 40, the north edge of the box.
    const auto along_parallel = [](double from, double to) {
        return point(from, 40).distance(point(to, 40), Geometry::Precision::ellipsoidal);
    };
    // North and south growth is measured along the meridian halfway between the grown east and
    // west edges.
    const double middle = (east + west) * 0.5;
    const auto along_meridian = [middle](double from, double to) {
        return point(middle, from).distance(point(middle, to), Geometry::Precision::ellipsoidal);
    };
    // Each pair of checks shows that an edge is minimal: it reaches the distance, and one step
    // less falls short.
    EXPECT_GE(along_parallel(-100, east), distance);
    EXPECT_LT(along_parallel(-100, east - step), distance);
    EXPECT_GE(along_parallel(-105, west), distance);
    EXPECT_LT(along_parallel(-105, west + step), distance);
    EXPECT_GE(along_meridian(40, grown.max_lat().get_degrees()), distance);
    EXPECT_LT(along_meridian(40, grown.max_lat().get_degrees() - step), distance);
    EXPECT_GE(along_meridian(35, grown.min_lat().get_degrees()), distance);
    EXPECT_LT(along_meridian(35, grown.min_lat().get_degrees() + step), distance);
}

// 100 km from 179.9 would pass 180, so the edge is capped at 180.
TEST(BoundingBox, RegionBufferBounds)
{
    // The distance to 180 falls short.
    EXPECT_EQ(Geometry::region_buffer(box(179.5, 179.9, 0, 0), 100000, 1).max_lon().get_degrees(), 180);
    // One whole step would overshoot 180, and 180 is already far enough.
    EXPECT_EQ(Geometry::region_buffer(box(179.5, 179.95, 0, 0), 1000, 1).max_lon().get_degrees(), 180);
    // The west edge is capped at -180 in the same way.
    EXPECT_EQ(Geometry::region_buffer(box(-179.9, -179.5, 10, 20), 100000, 1).min_lon().get_degrees(), -180);
    // A box reaching a pole widens to all longitudes; its north edge stays.
    expect_box(Geometry::region_buffer(box(-10, 10, 80, 90), 1000, 0.5), -180, 180, 79.5, 90);
    // A box touching the south pole keeps -90 and widens to all longitudes. Its north edge moves
    // one 0.5-degree step, since 1000 m is less than one step.
    expect_box(Geometry::region_buffer(box(-10, 10, -90, -85), 1000, 0.5), -180, 180, -90, -84.5);
    // A buffer wider than the globe stops at every bound, including nearly
    // antipodal measurements along the equator.
    expect_box(Geometry::region_buffer(box(0, 1, 0, 0), 3e7, 1), -180, 180, -90, 90);
    const double infinity = std::numeric_limits<double>::infinity();
    // An infinite distance still ends, at the whole globe.
    expect_box(Geometry::region_buffer(box(0, 1, 0, 0), infinity, 0.25), -180, 180, -90, 90);
}

TEST(BoundingBox, RegionBufferArguments)
{
    const Lat_lon_limits start = box(1, 2, 3, 4);
    // A zero or negative distance leaves the box unchanged.
    expect_box(Geometry::region_buffer(start, 0, 1), 1, 2, 3, 4);
    expect_box(Geometry::region_buffer(start, -5, 1), 1, 2, 3, 4);
    // One coarse step already overshoots; only the north edge is capped.
    expect_box(Geometry::region_buffer(start, 1e6, 90), -89, 92, -87, 90);
    struct Case {
        double precision;
        std::string text;
    };
    // The accepted precision lies above 0 and no higher than 90 degrees. NaN is refused, and so is
    // a step so fine that the step count could overflow.
    const std::vector<Case> cases = {
        {0, "Invalid precision of 0 encountered"},
        {91, "Invalid precision of 91 encountered"},
        {-1, "Invalid precision of -1 encountered"},
        {std::numeric_limits<double>::quiet_NaN(), "Invalid precision of nan encountered"},
        // So fine that the step count could overflow.
        {1e-7, "Invalid precision of 1e-07 encountered"},
    };
    for (const auto& c : cases) {
        // Each bad precision is refused even with a zero distance, so the check runs before any
        // early return for zero.
        for (const double distance : {0.0, 1000.0})
            expect_failure([&] { Geometry::region_buffer(start, distance, c.precision); }, c.text,
                           {"Geometry::region_buffer"}, c.text);
    }
}
