/*
 * Tests the planar point, line and segment types: point distance, lines built from two points or
 * from slope and intercept, and the vertical case. It also covers perpendiculars, feet of
 * perpendiculars, intersections and closest points on bounded segments. Each refusal is checked
 * for its message and call trace through expect_failure.
 */
#include "geometry/cartesian_line.h"
#include "geometry/line_segment.h"

#include "test_support/failure.h"

#include <limits>

using Geometry::Cartesian_line;
using Geometry::Cartesian_point;
using Geometry::Line_segment;
using test_support::expect_failure;

namespace {

// EXPECT_DOUBLE_EQ allows a few units in the last place, so computed feet and intersections can
// match exact values.
void expect_point(const Cartesian_point& actual, double x, double y)
{
    EXPECT_DOUBLE_EQ(actual.get_x(), x);
    EXPECT_DOUBLE_EQ(actual.get_y(), y);
}

}  // namespace

TEST(Planar, PointDistance)
{
    // An offset of 3 by 4 gives the 5 of a 3-4-5 triangle.
    EXPECT_DOUBLE_EQ(Cartesian_point(1, 1).distance(Cartesian_point(4, 5)), 5);
    EXPECT_TRUE(Cartesian_point(1, 2) != Cartesian_point(2, 1));
}

TEST(Planar, VerticalLine)
{
    // Two points with the same x give a vertical line, which has no slope or intercept; x from y
    // is the constant 1 for any y.
    const Cartesian_line line(Cartesian_point(1, 1), Cartesian_point(1, 5));
    EXPECT_TRUE(line.is_vertical());
    EXPECT_EQ(line.calculate_x_from_y(-100), 1);
    EXPECT_TRUE(line.is_on_line(Cartesian_point(1, 7)));
    // is_on_line is exact: an x off by 1e-7 is not on the line.
    EXPECT_FALSE(line.is_on_line(Cartesian_point(1.0000001, 7)));
    expect_failure([&] { line.slope(); }, "Attempting to get slope of a vertical line",
                   {"Geometry::Cartesian_line::slope"});
    expect_failure([&] { line.intercept(); }, "Attempting to get intercept of a vertical line",
                   {"Geometry::Cartesian_line::intercept"});
    expect_failure([&] { line.calculate_y_from_x(1); }, "Attempting to calculate y from x on a vertical line",
                   {"Geometry::Cartesian_line::calculate_y_from_x"});
    // One point twice is a vertical line too.
    EXPECT_TRUE(Cartesian_line(Cartesian_point(2, 2), Cartesian_point(2, 2)).is_vertical());
}

TEST(Planar, SlopedLine)
{
    // Through (0, 1) and (2, 5): slope 4 / 2 = 2 and intercept 1, so x = 3 gives y = 7.
    const Cartesian_line line(Cartesian_point(0, 1), Cartesian_point(2, 5));
    EXPECT_FALSE(line.is_vertical());
    EXPECT_EQ(line.slope(), 2);
    EXPECT_EQ(line.intercept(), 1);
    EXPECT_EQ(line.calculate_y_from_x(3), 7);
    EXPECT_EQ(line.calculate_x_from_y(7), 3);
    EXPECT_TRUE(line.is_on_line(Cartesian_point(-1, -1)));
    // The foot from (0, 6): projecting its offset (0, 5) from (0, 1) onto the direction (1, 2)
    // gives 10 / 5 = 2 steps, landing at (2, 5).
    expect_point(line.closest_point(Cartesian_point(0, 6)), 2, 5);
}

TEST(Planar, PerpendicularsAndFeet)
{
    // The two-number constructor takes slope then intercept, so this is y = 3.
    const Cartesian_line horizontal(0, 3);
    const Cartesian_line perpendicular = horizontal.perpendicular_line(Cartesian_point(4, 0));
    // The perpendicular of a horizontal line is vertical, through the given point's x of 4.
    EXPECT_TRUE(perpendicular.is_vertical());
    EXPECT_EQ(perpendicular.calculate_x_from_y(9), 4);
    expect_point(horizontal.closest_point(Cartesian_point(4, 0)), 4, 3);

    const Cartesian_line vertical(Cartesian_point(-2, 0), Cartesian_point(-2, 1));
    // The perpendicular of a vertical line is horizontal, with the given point's y as its
    // intercept.
    const Cartesian_line across = vertical.perpendicular_line(Cartesian_point(5, 6));
    EXPECT_EQ(across.slope(), 0);
    EXPECT_EQ(across.intercept(), 6);
    expect_point(vertical.closest_point(Cartesian_point(5, 6)), -2, 6);

    const Cartesian_line diagonal(1, 0);
    // Slope 1 gives perpendicular slope -1; through (0, 2) that is y = 2 - x, which meets y = x at
    // (1, 1).
    EXPECT_EQ(diagonal.perpendicular_line(Cartesian_point(0, 2)).slope(), -1);
    expect_point(diagonal.closest_point(Cartesian_point(0, 2)), 1, 1);
}

TEST(Planar, Intersections)
{
    // y = x and y = 2 - x meet at (1, 1).
    expect_point(Cartesian_line(1, 0).intersection(Cartesian_line(-1, 2)), 1, 1);
    const Cartesian_line vertical(Cartesian_point(3, 0), Cartesian_point(3, 1));
    // With the vertical line, x is fixed at 3 and y = 2 * 3 + 1 = 7, in either call order.
    expect_point(vertical.intersection(Cartesian_line(2, 1)), 3, 7);
    expect_point(Cartesian_line(2, 1).intersection(vertical), 3, 7);

    const std::string parallel = "Cannot uniquely determine the intersection of two parallel lines";
    const std::vector<std::string> trace = {"Geometry::Cartesian_line::intersection"};
    // Distinct parallel lines, coincident lines and two vertical lines all give the same refusal.
    expect_failure([] { Cartesian_line(1, 0).intersection(Cartesian_line(1, 1)); }, parallel, trace);
    expect_failure([] { Cartesian_line(1, 0).intersection(Cartesian_line(1, 0)); }, parallel, trace);
    expect_failure([&] { vertical.intersection(Cartesian_line(Cartesian_point(5, 0), Cartesian_point(5, 1))); },
                   parallel, trace);
}

TEST(Planar, InvalidSlopes)
{
    const double infinity = std::numeric_limits<double>::infinity();
    // The constructor refuses infinite slopes of either sign, while NaN is accepted.
    expect_failure([&] { Cartesian_line(infinity, 0); }, "Invalid slope \"inf\" provided",
                   {"Geometry::Cartesian_line::Cartesian_line"});
    expect_failure([&] { Cartesian_line(-infinity, 0); }, "Invalid slope \"-inf\" provided",
                   {"Geometry::Cartesian_line::Cartesian_line"});
    EXPECT_NO_THROW(Cartesian_line(std::numeric_limits<double>::quiet_NaN(), 0));
    // A slope so small that the perpendicular's overflows.
    const Cartesian_line nearly_flat(1e-320, 0);
    // -1 / 1e-320 lies far beyond the largest double, so closest_point fails through
    // perpendicular_line into the constructor, as the three-frame trace shows.
    expect_failure([&] { nearly_flat.closest_point(Cartesian_point(0, 1)); }, "Invalid slope \"-inf\" provided",
                   {"Geometry::Cartesian_line::closest_point", "Geometry::Cartesian_line::perpendicular_line",
                    "Geometry::Cartesian_line::Cartesian_line"});
}

TEST(Planar, SegmentClosestPoints)
{
    // Points beyond either end clamp to that endpoint, while points alongside project straight
    // onto the segment.
    const Line_segment segment(Cartesian_point(0, 0), Cartesian_point(10, 0));
    struct Case {
        Cartesian_point from;
        Cartesian_point closest;
    };
    const std::vector<Case> cases = {
        {{5, 3}, {5, 0}}, {{-2, 3}, {0, 0}}, {{12, -1}, {10, 0}}, {{10, 4}, {10, 0}}, {{3, 0}, {3, 0}},
    };
    for (const auto& c : cases) expect_point(segment.closest_point(c.from), c.closest.get_x(), c.closest.get_y());
    // A tie goes to the second endpoint.
    EXPECT_EQ(segment.closest_endpoint(Cartesian_point(5, 7)), Cartesian_point(10, 0));
    // (4, 7) is nearer to (0, 0), so no tie arises.
    EXPECT_EQ(segment.closest_endpoint(Cartesian_point(4, 7)), Cartesian_point(0, 0));

    const Line_segment vertical(Cartesian_point(0, 0), Cartesian_point(0, 10));
    expect_point(vertical.closest_point(Cartesian_point(3, 4)), 0, 4);
    // The projection of (3, -4) falls below the vertical segment, so it clamps to (0, 0).
    expect_point(vertical.closest_point(Cartesian_point(3, -4)), 0, 0);

    const Line_segment diagonal(Cartesian_point(0, 0), Cartesian_point(4, 4));
    // The foot from (0, 4) onto y = x is (2, 2), inside the segment.
    expect_point(diagonal.closest_point(Cartesian_point(0, 4)), 2, 2);
    // (4, 0) is off the segment yet accepted, with x and y both within the endpoints' 0 to 4; an x
    // of 4.5 is not.
    EXPECT_TRUE(diagonal.within_endpoint_limits(Cartesian_point(4, 0)));
    EXPECT_FALSE(diagonal.within_endpoint_limits(Cartesian_point(4.5, 0)));
}

TEST(Planar, SegmentEndpoints)
{
    // Equal endpoints are refused, with an empty trace.
    expect_failure([] { Line_segment(Cartesian_point(2, 2), Cartesian_point(2, 2)); },
                   "Cannot create a segment with endpoints at the same location", {});
    const Line_segment short_vertical(Cartesian_point(2, 2), Cartesian_point(2, 2.0000001));
    // A length of 1e-7 is accepted, and the endpoints keep their given order.
    EXPECT_EQ(short_vertical.second_endpoint().get_y(), 2.0000001);
    const Line_segment reversed(Cartesian_point(2, 2.0000001), Cartesian_point(2, 2));
    // Equality depends on order: the same endpoints reversed compare unequal.
    EXPECT_TRUE(short_vertical != reversed);
    EXPECT_TRUE(short_vertical == Line_segment(Cartesian_point(2, 2), Cartesian_point(2, 2.0000001)));
}
