// Shapefiles as users hand them to the program: written by GDAL's ogr2ogr
// from a small GeoJSON text, not by our own test helper.
#include "programs/tilepaint/attributes_parser.h"
#include "programs/tilepaint/prj_reader.h"
#include "programs/tilepaint/shp_reader.h"

#include "test_support/failure.h"
#include "test_support/program_test_support.h"

#include <gtest/gtest.h>

using test_support::thrown_by;

namespace {

using Coordinates = std::vector<std::pair<double, double>>;
using test_support::quote;

// Turns a ring into (longitude, latitude) degree pairs so whole geometries compare against literal
// lists with EXPECT_EQ. It accepts any ring indexable by int with size() whose points give
// get_longitude and get_latitude.
template <typename Ring>
Coordinates coordinates_of(const Ring& ring)
{
    Coordinates result;
    for (int i = 0; i < static_cast<int>(ring.size()); ++i)
        result.emplace_back(ring[i].get_longitude().get_degrees(), ring[i].get_latitude().get_degrees());
    return result;
}

// Each test gets its own scratch directory. convert writes GeoJSON text there and has ogr2ogr turn
// it into a shapefile set named after one base path.
class Ogr_sourced : public testing::Test {
protected:
    test_support::Scratch_directory scratch;

    // The shapefile base path (without extension) that ogr2ogr made.
    std::string convert(const std::string& name, const std::string& geojson, const std::string& options = "")
    {
        const std::string source = scratch / (name + ".geojson");
        test_support::write_file(source, geojson);
        const std::string base = scratch / name;
        // Options are spliced in unquoted so a caller can pass several words, such as "-a_srs
        // EPSG:4269", while both paths are quoted. On a nonzero status the test fails with
        // ogr2ogr's output, but the base is still returned.
        const auto result = test_support::run_command("ogr2ogr -f 'ESRI Shapefile' " + options + " " +
                                                      quote(base + ".shp") + " " + quote(source));
        EXPECT_EQ(result.status, 0) << result.output;
        return base;
    }
};

// The features are a one-part line, a two-part MultiLineString and another line. The double space
// in "Big  River" must come back unchanged from the dbf, and flow is null in one row.
const char* const reaches_geojson = R"({"type": "FeatureCollection", "features": [
{"type": "Feature", "properties": {"station": 101, "name": "Big  River", "flow": 12.5},
 "geometry": {"type": "LineString", "coordinates": [[-100.5, 40.25], [-100.25, 40.5]]}},
{"type": "Feature", "properties": {"station": 102, "name": "Small", "flow": null},
 "geometry": {"type": "MultiLineString", "coordinates": [[[-99, 41], [-98.75, 41.125]], [[-97, 42], [-96, 43], [-95.5, 43.5]]]}},
{"type": "Feature", "properties": {"station": 103, "name": "Third", "flow": 1},
 "geometry": {"type": "LineString", "coordinates": [[-90, 30], [-89, 31]]}}
]})";

TEST_F(Ogr_sourced, LineShapefileReadsWithItsAttributes)
{
    const std::string base = convert("reaches", reaches_geojson);
    Shp_reader shapes(base + ".shp", base + ".shx");
    // Shape type 3 is the shapefile polyline type; the polygon test below expects 5.
    EXPECT_EQ(shapes.get_shape_type(), 3);
    Attributes_parser table(base + ".dbf");
    // Columns are found by name so the test does not depend on the field order ogr2ogr writes.
    const std::size_t station = table.get_column_index("station");
    const std::size_t name = table.get_column_index("name");

    std::vector<std::string> values;
    ASSERT_TRUE(table.get_next_shape_attributes(values));
    EXPECT_EQ(values[station], "101");
    EXPECT_EQ(values[name], "Big  River");
    auto lines = shp_to_lines(shapes.get_shape_representation(0));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(coordinates_of(lines[0]), (Coordinates{{-100.5, 40.25}, {-100.25, 40.5}}));

    ASSERT_TRUE(table.get_next_shape_attributes(values));
    EXPECT_EQ(values[station], "102");
    // Station 102 is a MultiLineString, so it yields two lines. Index 1 is its three-point second
    // part.
    lines = shp_to_lines(shapes.get_shape_representation(1));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(coordinates_of(lines[1]), (Coordinates{{-97, 42}, {-96, 43}, {-95.5, 43.5}}));
    // The third row, station 103, is the last one, so the next call returns false.
    EXPECT_TRUE(table.get_next_shape_attributes(values));
    EXPECT_FALSE(table.get_next_shape_attributes(values));
    // Without -a_srs the GeoJSON's geographic WGS84 coordinates give a .prj that the reader maps
    // to "WGS84".
    EXPECT_EQ(Prj_reader(base + ".prj").get_datum(), "WGS84");
}

TEST_F(Ogr_sourced, RowDeletedByGdalLeavesTheOtherRowsOnTheirShapes)
{
    const std::string base = convert("reaches", reaches_geojson);
    // Deleting without repacking marks the table row and keeps the shape.
    const auto deleted = test_support::run_command("ogrinfo -q " + quote(base + ".shp") +
                                                   " -oo AUTO_REPACK=NO -dialect SQLite"
                                                   " -sql 'DELETE FROM reaches WHERE station = 102'");
    ASSERT_EQ(deleted.status, 0) << deleted.output;

    Shp_reader shapes(base + ".shp", base + ".shx");
    Attributes_parser table(base + ".dbf");
    std::vector<std::pair<std::string, Coordinates>> read;
    std::vector<std::string> values;
    // The deleted row is skipped. get_record_number still gives each remaining row's position in
    // the file, so 103 is paired with shape 2, not shape 1.
    while (table.get_next_shape_attributes(values)) {
        const auto lines =
            shp_to_lines(shapes.get_shape_representation(static_cast<unsigned>(table.get_record_number())));
        // values[0] is the station column, the first property in the GeoJSON.
        read.emplace_back(values[0], coordinates_of(lines[0]));
    }
    EXPECT_EQ(read, (std::vector<std::pair<std::string, Coordinates>>{
                        {"101", {{-100.5, 40.25}, {-100.25, 40.5}}}, {"103", {{-90, 30}, {-89, 31}}}}));
}

TEST_F(Ogr_sourced, PolygonsWithHolesAndSeveralOuterRings)
{
    const std::string base = convert("basins", R"({"type": "FeatureCollection", "features": [
{"type": "Feature", "properties": {"basin": "A"}, "geometry": {"type": "Polygon", "coordinates": [
  [[-100, 40], [-98, 40], [-98, 42], [-100, 42], [-100, 40]],
  [[-99.5, 40.5], [-99.5, 41], [-99, 41], [-99, 40.5], [-99.5, 40.5]]]}},
{"type": "Feature", "properties": {"basin": "B"}, "geometry": {"type": "MultiPolygon", "coordinates": [
  [[[-90, 30], [-89, 30], [-89, 31], [-90, 31], [-90, 30]]],
  [[[-80, 30], [-79, 30], [-79, 31], [-80, 31], [-80, 30]]]]}}
]})");
    // Only the .shp is given; shapes are read one after another here rather than by index.
    Shp_reader shapes(base + ".shp");
    EXPECT_EQ(shapes.get_shape_type(), 5);
    // The outer square and its hole make two rings, of which number_island_polygons counts one.
    const Geometry::Object with_hole = shp_to_object(shapes.get_next_shape_representation());
    EXPECT_EQ(with_hole.size(), 2u);
    EXPECT_EQ(with_hole.number_island_polygons(), 1u);
    // The two outer squares of the MultiPolygon come back as one object of two rings. Its parent
    // is the first square, starting at longitude -90.
    const Geometry::Object two_outers = shp_to_object(shapes.get_next_shape_representation());
    EXPECT_EQ(two_outers.size(), 2u);
    EXPECT_EQ(coordinates_of(two_outers.parent()).front().first, -90);
    // Past the last record, the next representation is empty.
    EXPECT_TRUE(shapes.get_next_shape_representation().empty());
    Attributes_parser table(base + ".dbf");
    EXPECT_EQ(table.get_next_shape_attributes(), std::vector<std::string>{"A"});
}

TEST_F(Ogr_sourced, ProjectionFilesOfOtherDatums)
{
    const std::string point_geojson = R"({"type": "FeatureCollection", "features": [
{"type": "Feature", "properties": {"id": 1},
 "geometry": {"type": "LineString", "coordinates": [[-100, 40], [-99, 41]]}}]})";
    // EPSG:4269 is geographic NAD83 and EPSG:4267 is NAD27. The reader accepts the first, and its
    // constructor throws for the second, quoting the datum name it found in the .prj text.
    const std::string nad83 = convert("nad83", point_geojson, "-a_srs EPSG:4269");
    EXPECT_EQ(Prj_reader(nad83 + ".prj").get_datum(), "NAD83");
    const std::string nad27 = convert("nad27", point_geojson, "-a_srs EPSG:4267");
    EXPECT_EQ(thrown_by([&] { Prj_reader reader(nad27 + ".prj"); }).body,
              "Error: Unrecognized datum found in .prj file.\nThe file \"" + nad27 +
                  ".prj\" names the datum \"D_North_American_1927\"");
}

}  // namespace
