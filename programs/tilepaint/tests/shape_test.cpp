/*
 * Checks the shapefile record classes for points, polylines, polygons and null records against the
 * bytes the test writer builds for the same geometry. Each shape is built from Geometry objects
 * and compared with the output of polyline, polygon, point or null_shape; some are rebuilt from
 * those bytes, showing that decoding and encoding agree. Polyline and polygon lengths follow the
 * layout of 44 fixed bytes, four per part and sixteen per point.
 */
#include "programs/tilepaint/shape.h"

#include "test_support/failure.h"
#include "programs/tilepaint/tests/shapefile_writer.h"

#include <gtest/gtest.h>

using namespace shapefile_test;
using test_support::thrown_by;

namespace {

// Longitude comes first, the order of the Coordinates pairs.
Geometry::Point at(double longitude, double latitude)
{
    return Geometry::Point(Geometry::Longitude(longitude), Geometry::Latitude(latitude));
}

std::vector<Geometry::Point> points(const Coordinates& coordinates)
{
    std::vector<Geometry::Point> result;
    for (const auto& [x, y] : coordinates) result.push_back(at(x, y));
    return result;
}

// Parts of three and two points for polylines; triangle repeats its first point at the end, so it
// can serve as a polygon ring.
const Coordinates three{{-100, 40}, {-99, 41}, {-98, 40.5}};
const Coordinates two{{-97, 39}, {-96.5, 42}};
const Coordinates triangle{{-99.5, 40.5}, {-99.4, 40.6}, {-99.3, 40.5}, {-99.5, 40.5}};

TEST(Shape, PointRecordContentAndBox)
{
    const Point_shape shape(at(10.5, -20.25), {"a"});
    EXPECT_EQ(shape.get_shp_content(), point(10.5, -20.25));
    // Shape type, x and y: 4 + 8 + 8 = 20 bytes.
    EXPECT_EQ(shape.get_content_length(), 20);
    EXPECT_FALSE(shape.is_null());
    const auto box = shape.get_limits();
    // A single point gives a box whose minimum and maximum are the point itself.
    EXPECT_EQ(box.min_lon().get_degrees(), 10.5);
    EXPECT_EQ(box.max_lon().get_degrees(), 10.5);
    EXPECT_EQ(box.min_lat().get_degrees(), -20.25);
    EXPECT_EQ(box.max_lat().get_degrees(), -20.25);
    EXPECT_EQ(Point_shape(point(1, 2), {}).get_shape_point(), at(1, 2));
}

TEST(Shape, PolylineRecordCountsPartsPointsAndWritesTheFileLayout)
{
    const Polyline_shape shape({Geometry::Polyline(points(three)), Geometry::Polyline(points(two))}, {"7", "x"});
    // 44 fixed bytes, 2 parts at 4 bytes and 5 points at 16: 44 + 8 + 80 = 132.
    EXPECT_EQ(shape.get_content_length(), 132);
    const Bytes content = shape.get_shp_content();
    EXPECT_EQ(content, polyline({three, two}));
    EXPECT_EQ(shape.get_attributes(), (std::vector<std::string>{"7", "x"}));
    const auto box = shape.get_limits();
    EXPECT_EQ(box.min_lon().get_degrees(), -100);
    EXPECT_EQ(box.max_lat().get_degrees(), 42);
    // Read back from its own content it is the same record.
    EXPECT_EQ(Polyline_shape(content, {}).get_shp_content(), content);
}

TEST(Shape, PolygonRecordParentThenIslands)
{
    Geometry::Object object(Geometry::Polygon(points(square(-100, 40, 1))));
    object.add_island_polygon(Geometry::Polygon(points(triangle)));
    const Polygon_shape shape(object, {});
    // Five points of the square and four of the triangle: 44 + 2 * 4 + 9 * 16 = 196.
    EXPECT_EQ(shape.get_content_length(), 196);
    EXPECT_EQ(shape.get_shp_content(), polygon({square(-100, 40, 1), triangle}));
    // Decoding makes the first ring the parent and the next an island, which gives back the object
    // built above.
    EXPECT_EQ(Polygon_shape(polygon({square(-100, 40, 1), triangle}), {}).get_shape_object(), object);
}

TEST(Shape, NullRecordAndRefusals)
{
    const Null_shape null({"gone"});
    EXPECT_EQ(null.get_shp_content(), null_shape());
    // A null record is only its four-byte shape type.
    EXPECT_EQ(null.get_content_length(), 4);
    EXPECT_TRUE(null.is_null());
    EXPECT_EQ(thrown_by([&] { null.get_limits(); }).body, "Error: Null Shapes do not have bounds.");
    EXPECT_EQ(thrown_by([] { Polyline_shape(std::vector<Geometry::Polyline>{}, {}); }).body,
              "Cannot determine limits: Polyline shapes with no lines are invalid.");
    const auto wrong_type = thrown_by([] { Polyline_shape(polygon({square(0, 0, 1)}), {}); });
    // Type 5 is a polygon; the trace shows that the constructor from bytes decodes through
    // shp_to_lines.
    EXPECT_EQ(wrong_type.body, "Shape type \"5\" is not a Polyline.");
    EXPECT_EQ(wrong_type.trace, std::vector<std::string>{"shp_to_lines"});
}

TEST(Shape, MoveAssignmentTakesTheOtherRecord)
{
    Polyline_shape target({Geometry::Polyline(points(two))}, {"old"});
    Polyline_shape source({Geometry::Polyline(points(three)), Geometry::Polyline(points(two))}, {"new"});
    target = std::move(source);
    EXPECT_EQ(target.get_attributes(), std::vector<std::string>{"new"});
    EXPECT_EQ(target.get_shp_content(), polyline({three, two}));
    // Moving the target into itself through a reference leaves its record as it was.
    auto& same = target;
    target = std::move(same);
    EXPECT_EQ(target.get_shp_content(), polyline({three, two}));
}

}  // namespace
