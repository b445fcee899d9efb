/*
 * Tests objects made of one parent polygon plus island, above and below rings, for both the
 * geographic Object and the planar Cartesian_object. Rings are iterated parent first, then
 * islands, above and below rings, each group in the order added. erase keeps that grouping while
 * refusing the parent and positions outside. Further tests check limits and visibility across all
 * rings, equality by ring sequence, and how each ring kind changes the raster intervals an object
 * yields for a row.
 */
#include "geometry/object.h"

#include "geometry/tests/scan_test_support.h"
#include "test_support/failure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Geometry::Cartesian_limits;
using Geometry::Cartesian_object;
using Geometry::Cartesian_point;
using Geometry::Cartesian_polygon;
using Geometry::Interval_list;
using Geometry::Latitude;
using Geometry::Longitude;
using Geometry::Object;
using Geometry::Point;
using Geometry::Polygon;
using test_support::expect_failure;

// Takes longitude first, then latitude, matching the Point constructor's argument order.
Point geo(double longitude, double latitude) { return Point(Longitude(longitude), Latitude(latitude)); }

// An axis-parallel square ring from (x, y) with side `side`.
Polygon geo_square(double x, double y, double side)
{
    // Repeats the first vertex at the end, so the ring is given closed with five vertices.
    return Polygon(std::vector<Point>{geo(x, y), geo(x + side, y), geo(x + side, y + side), geo(x, y + side),
                                      geo(x, y)});
}

// The planar counterpart of geo_square, with the same closed five-vertex ring.
Cartesian_polygon square(double x, double y, double side)
{
    return Cartesian_polygon(std::vector<Cartesian_point>{{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side},
                                                          {x, y}});
}

TEST(Object, NewObjectHoldsOnlyItsParent)
{
    const Object object(geo_square(0, 0, 1));
    EXPECT_EQ(object.size(), 1u);
    EXPECT_EQ(object.parent(), geo_square(0, 0, 1));
    // Every kind range starts empty, and end_below equals end, so below rings form the last group.
    EXPECT_EQ(object.begin_island(), object.end_island());
    EXPECT_EQ(object.cbegin_above(), object.cend_above());
    EXPECT_EQ(object.begin_below(), object.end_below());
    EXPECT_EQ(object.end_below(), object.end());
    EXPECT_EQ(object.number_island_polygons() + object.number_above_polygons() + object.number_below_polygons(), 0u);
}

TEST(Object, RingsAreGroupedByKindInTheOrderAdded)
{
    // The small squares sit at different places so each ring can be told apart after reordering.
    const auto parent = square(0, 0, 10);
    const auto i1 = square(1, 1, 1);
    const auto a1 = square(2, 2, 1);
    const auto i2 = square(3, 3, 1);
    const auto b1 = square(4, 4, 1);
    Cartesian_object object(parent);
    object.add_island_polygon(i1);
    object.add_above_polygon(a1);
    object.add_island_polygon(i2);
    object.add_below_polygon(b1);

    // Iteration yields parent, islands, above, below, regardless of the order of the add calls: I2
    // was added after A1 yet comes before it.
    EXPECT_EQ(std::vector<Cartesian_polygon>(object.begin(), object.end()),
              (std::vector<Cartesian_polygon>{parent, i1, i2, a1, b1}));
    EXPECT_EQ(std::vector<Cartesian_polygon>(object.cbegin_island(), object.cend_island()),
              (std::vector<Cartesian_polygon>{i1, i2}));
    EXPECT_EQ(std::vector<Cartesian_polygon>(object.begin_above(), object.end_above()),
              (std::vector<Cartesian_polygon>{a1}));
    EXPECT_EQ(std::vector<Cartesian_polygon>(object.begin_below(), object.end_below()),
              (std::vector<Cartesian_polygon>{b1}));
    EXPECT_EQ(object.number_island_polygons(), 2u);

    // Erasing I1 moves the later rings down and returns I2's position.
    const auto next = object.erase(object.begin_island());
    EXPECT_EQ(*next, i2);
    EXPECT_EQ(std::vector<Cartesian_polygon>(object.begin(), object.end()),
              (std::vector<Cartesian_polygon>{parent, i2, a1, b1}));
    EXPECT_EQ(object.number_island_polygons(), 1u);
    EXPECT_EQ(object.number_above_polygons(), 1u);

    // Erasing the last ring returns end.
    const auto after_below = object.erase(object.begin_below());
    EXPECT_EQ(after_below, object.end());
    EXPECT_EQ(object.number_below_polygons(), 0u);
    // Once the above ring is erased too, only the parent and the remaining island are left.
    object.erase(object.begin_above());
    EXPECT_EQ(object.number_above_polygons(), 0u);
    EXPECT_EQ(std::vector<Cartesian_polygon>(object.begin(), object.end()),
              (std::vector<Cartesian_polygon>{parent, i2}));
}

TEST(Object, EraseRefusesTheParentAndPositionsOutside)
{
    Object object(geo_square(0, 0, 10));
    object.add_island_polygon(geo_square(1, 1, 1));
    // The copy lets the test check that neither failed erase changed the rings or the island
    // count.
    const Object before = object;
    expect_failure([&] { object.erase(object.begin()); }, "Cannot erase the parent polygon",
                   {"Geometry::Object::erase"});
    // end() names no ring, so it is refused rather than erasing past the last one.
    expect_failure([&] { object.erase(object.end()); },
                   "Input iterator does not refer to any polygon within the linked object",
                   {"Geometry::Object::erase"});
    EXPECT_EQ(object, before);
    EXPECT_EQ(object.number_island_polygons(), 1u);

    Cartesian_object planar(square(0, 0, 1));
    // The trace names Cartesian_object, so each object type reports its own erase.
    expect_failure([&] { planar.erase(planar.begin()); }, "Cannot erase the parent polygon",
                   {"Geometry::Cartesian_object::erase"});
}

TEST(Object, VisibilityAndLimitsCoverEveryRing)
{
    Object object(geo_square(10, 40, 2));  // 10..12, 40..42
    object.add_island_polygon(geo_square(30, 50, 1));
    // The limits span the parent at 10 to 12 by 40 to 42 and the island at 30 to 31 by 50 to 51.
    const auto limits = object.limits();
    EXPECT_EQ(limits.min_lon().get_degrees(), 10);
    EXPECT_EQ(limits.max_lon().get_degrees(), 31);
    EXPECT_EQ(limits.min_lat().get_degrees(), 40);
    EXPECT_EQ(limits.max_lat().get_degrees(), 51);

    using Geometry::Lat_lon_limits;
    const auto box = [](double w, double e, double s, double n) {
        return Lat_lon_limits(Longitude(w), Longitude(e), Latitude(s), Latitude(n));
    };
    // The parent touches the window's western edge; the island lies outside.
    EXPECT_TRUE(object.is_visible_in(box(12, 20, 30, 45)));
    EXPECT_TRUE(object.is_visible_in(box(29, 35, 45, 55)));  // the island alone
    // Between the rings, inside the object's own limits: not visible.
    EXPECT_FALSE(object.is_visible_in(box(15, 25, 44, 48)));
    // A window starting just east of the parent's edge at 12 sees nothing, so touching counts as
    // visible but any gap does not.
    EXPECT_FALSE(object.is_visible_in(box(12.000001, 20, 30, 45)));
}

TEST(Object, EqualityComparesRingsNotKinds)
{
    Cartesian_object as_island(square(0, 0, 10));
    as_island.add_island_polygon(square(2, 2, 1));
    Cartesian_object as_above(square(0, 0, 10));
    as_above.add_above_polygon(square(2, 2, 1));
    // The same ring sequence compares equal even though the ring is an island in one object and an
    // above ring in the other.
    EXPECT_EQ(as_island, as_above);
    as_above.add_below_polygon(square(5, 5, 1));
    EXPECT_NE(as_island, as_above);
    Cartesian_object other(square(0, 0, 10));
    other.add_island_polygon(square(2, 2, 2));
    EXPECT_NE(as_island, other);
}

TEST(ObjectScan, IslandCutsAHoleAndEveryKindCountsAlike)
{
    const auto grid = test_support::lattice(0, 0, 1);
    // Row -1 (y = 1): the parent covers columns 0 to 9, the island 3 to 5.
    Cartesian_object object(square(-0.4, 0.6, 9.8));
    object.add_island_polygon(square(2.6, 0.6, 2.8));
    // The island, covering columns 3 to 5, is cut out of the parent's 0 to 9.
    EXPECT_EQ(object.raster_intervals(grid, -1), (Interval_list{{0, 2}, {6, 9}}));
    object.add_below_polygon(square(9.6, 0.6, 2.8));  // 10 to 12
    // The below ring adds columns 10 to 12, which join the adjacent 6 to 9 into one interval.
    EXPECT_EQ(object.raster_intervals(grid, -1), (Interval_list{{0, 2}, {6, 12}}));
    object.add_above_polygon(square(3.6, 0.6, 0.8));  // fills column 4 again
    // The above ring puts column 4 back inside the hole, as a separate interval since 3 and 5 stay
    // cut.
    EXPECT_EQ(object.raster_intervals(grid, -1), (Interval_list{{0, 2}, {4, 4}, {6, 12}}));
}

TEST(ObjectScan, NudgeFailureNamesTheObjectScan)
{
    Object object(geo_square(0, 0, 10));
    object.add_island_polygon(Polygon(std::vector<Point>{geo(1, 1), geo(3, 1), geo(2, 90), geo(1, 1)}));
    // The island has a vertex at latitude 90, and the scan fails inside Latitude. The trace lists
    // each level from the object down, so the failure is reported under the object's call.
    expect_failure(
        [&] { object.raster_intervals(test_support::lattice(0, 0, 1), -5); },
        "Latitudes must be between -90.0 and 90.0 degrees, but the input latitude \"90\" is out of range",
        {"Geometry::Object::raster_intervals", "Geometry::Polygon::raster_intervals", "Geometry::Latitude::Latitude"});
}

}  // namespace
