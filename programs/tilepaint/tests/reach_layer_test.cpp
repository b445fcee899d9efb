/*
 * Paints river reaches from a written shapefile onto a six-by-six palette image and checks which
 * reach ends on top at each pixel. The fixture's constructor builds one table of five records, one
 * deleted and one without a value. Each test writes that table, or a damaged copy, and passes its
 * base name to draw_tilepaint. Stations map to values and the classes turn values into colours, so
 * each letter of the picture shows which station won that pixel.
 */
#include "programs/tilepaint/reach_layer.h"

#include "programs/tilepaint/pixel_cache.h"
#include "programs/tilepaint/tests/layer_test_support.h"
#include "test_support/failure.h"
#include "programs/tilepaint/tests/shapefile_writer.h"

#include <gtest/gtest.h>

namespace {

using namespace tilepaint_test;
using Lines = std::vector<std::string>;
using shapefile_test::polyline;

// Six one-degree pixels a side over 0..6 east, 0..6 north.
const Geometry::Grid grid = image_grid(0, 6, 0, 6, 6, 6);

// Each test gets its own scratch directory, the reach table built in the constructor and the
// station values; station 103 has no value, so only its record takes part.
class Reach_layer : public testing::Test {
protected:
    Reach_layer()
    {
        // Both columns are numeric; the station column is found by the name passed to
        // draw_tilepaint, the order column by the name after it.
        reaches.columns = {{"STATION", 'N', 10}, {"ORDER", 'N', 4}};
        // Column 2, order 1, under the order-3 reach where they cross.
        reaches.add(polyline({{{2.5, 5.5}, {2.5, 0.5}}}), {"102", "1"});
        // A deleted row: its shape is never drawn, and the reaches after it
        // keep their own shapes.
        reaches.add(polyline({{{0.5, 0.5}, {5.5, 0.5}}}), {"999", "9"}, true);
        // Index 2 of the table, counting the deleted row; the damage cases edit rows[2] to reach
        // this station.
        reaches.add(polyline({{{0.5, 3.5}, {5.5, 3.5}}}), {"101", "3"});
        // No value for station 103: not drawn, but its record must decode.
        reaches.add(polyline({{{0.5, 5.5}, {5.5, 5.5}}}), {"103", "2"});
        // Equal order to 101 and a later record: on top where they cross.
        reaches.add(polyline({{{4.5, 5.5}, {4.5, 0.5}}}), {"104", "3"});
    }
    // Writes the shapefile under one base name in the scratch directory and returns that base,
    // which is what draw_tilepaint takes.
    std::string write(const shapefile_test::Shapefile& file)
    {
        const std::string base = scratch / "reaches";
        shapefile_test::write_shapefile(base, file);
        return base;
    }
    test_support::Scratch_directory scratch;
    shapefile_test::Shapefile reaches;
    // Stations 101, 102 and 104 get 1, 2 and 3, which the expected pictures show painted red,
    // green and blue.
    const std::map<int, float> values{{101, 1.0f}, {102, 2.0f}, {104, 3.0f}};
};

TEST_F(Reach_layer, HigherOrdersAndLaterRecordsEndOnTopAndReachesWithoutValuesAreLeftOut)
{
    // Rows run north to south, so row 0 spans latitudes 5 to 6 and reach 101 at latitude 3.5 fills
    // row 2. The deleted reach would have filled row 5 and station 103 row 0; both stay white.
    const Lines expected{"..g.b.", "..g.b.", "rrrrbr", "..g.b.", "..g.b.", "..g.b."};
    PNG_image image;
    make_white_palette_image(image, 6, 6);
    Classification classes = red_green_blue();
    // An empty vector records nothing; only the image is painted.
    std::vector<int> no_cache;
    // write(reaches) creates the files here; the second draw below reads the same base by name, so
    // it needs this call to run first.
    draw_tilepaint(image, grid, values, write(reaches), "STATION", "ORDER", classes, 1, no_cache);
    EXPECT_EQ(picture(image), expected);

    // Recording the stations paints the same pixels; the cache holds the
    // station on top at each pixel and -1 where nothing was painted.
    PNG_image recorded;
    make_white_palette_image(recorded, 6, 6);
    // One entry per pixel, all -1 to start, indexed column + row * 6.
    std::vector<int> cache(36, -1);
    draw_tilepaint(recorded, grid, values, scratch / "reaches", "STATION", "ORDER", classes, 1, cache);
    EXPECT_EQ(picture(recorded), expected);
    const std::vector<int> column_row{-1, -1, 102, -1, 104, -1};
    for (int row = 0; row < 6; ++row) {
        for (int column = 0; column < 6; ++column) {
            const int stored = cache[column + row * 6];
            // In row 2, 101 covers 102 in column 2 by its higher order, and 104 covers 101 in
            // column 4 as the later record of equal order.
            if (row == 2)
                EXPECT_EQ(stored, column == 4 ? 104 : 101) << row << "," << column;
            else
                EXPECT_EQ(stored, column_row[column]) << row << "," << column;
        }
    }
}

TEST_F(Reach_layer, TheCacheGivesTheSameImage)
{
    const std::string base = write(reaches);
    Classification classes = red_green_blue();
    PNG_image from_shapes;
    make_white_palette_image(from_shapes, 6, 6);
    // After the draw it holds the station on top at each pixel, as the previous test checks.
    std::vector<int> cells(36, -1);
    draw_tilepaint(from_shapes, grid, values, base, "STATION", "ORDER", classes, 1, cells);

    Netcdf_raster_file cache;
    const std::string cache_path = scratch / "cache.nc";
    // The raster takes the same grid; rows go into a temporary file that is made permanent under
    // cache_path only after the last row, in that order.
    setup_cached_channels(grid, cache_path, cache);
    cache.work_on_temporary_output_file();
    // Each image row of six station numbers is copied as doubles from cells[row * 6] up to
    // cells[row * 6 + 6].
    for (int row = 0; row < 6; ++row)
        cache.write_row(0, row, std::vector<double>(cells.begin() + row * 6, cells.begin() + row * 6 + 6));
    cache.make_temporary_output_file_permanent();

    PNG_image from_cache;
    make_white_palette_image(from_cache, 6, 6);
    // Draws from the stored station numbers with the same values and classes, without reading the
    // shapefile.
    draw_cached_channels(from_cache, grid, cache_path, values, classes);
    EXPECT_EQ(picture(from_cache), picture(from_shapes));
}

TEST_F(Reach_layer, BrokenTablesAndShapesFailTheLayer)
{
    struct Case {
        const char* name;
        std::function<void(shapefile_test::Shapefile&)> damage;
        std::string column;
        std::string body;
    };
    // rows[i] and contents[i] belong to record i: index 2 is station 101 and index 3 is station
    // 103, whose order still has to decode.
    const Case cases[] = {
        // A value that is no number names its column and table.
        {"decimal station id", [](auto& f) { f.rows[2].values[0] = "101.0"; }, "STATION",
         "Unable to cast \"101.0\"\nColumn \"STATION\" of file \"" + scratch / "reaches.dbf" + "\""},
        {"name as stream order", [](auto& f) { f.rows[3].values[1] = "Fiji"; }, "STATION",
         "Unable to cast \"Fiji\"\nColumn \"ORDER\" of file \"" + scratch / "reaches.dbf" + "\""},
        {"missing column", [](auto&) {}, "GAUGE",
         "Attribute GAUGE not found\nFile \"" + scratch / "reaches.dbf" + "\""},
        // Station 103 has no value, yet its one-point part still fails.
        {"one-point line without a value", [](auto& f) { f.contents[3] = polyline({{{0.5, 5.5}}}); }, "STATION",
         "Line must contain at least two points"},
        {"unknown datum",
         [](auto& f) { f.prj = "GEOGCS[\"GCS_North_American_1927\",DATUM[\"D_North_American_1927\"]]"; }, "STATION",
         "Error: Unrecognized datum found in .prj file.\nThe file \"" + scratch / "reaches.prj" +
             "\" names the datum \"D_North_American_1927\""},
    };
    for (const Case& c : cases) {
        // Each case damages its own copy of the fixture, so no damage carries into the next case.
        shapefile_test::Shapefile file = reaches;
        c.damage(file);
        const std::string base = write(file);
        PNG_image image;
        make_white_palette_image(image, 6, 6);
        Classification classes = red_green_blue();
        std::vector<int> no_cache;
        const auto raised = test_support::thrown_by(
            [&] { draw_tilepaint(image, grid, values, base, c.column, "ORDER", classes, 1, no_cache); });
        // The whole message must match, and the outermost frame of its trace is draw_tilepaint.
        EXPECT_EQ(raised.body, c.body) << c.name;
        ASSERT_FALSE(raised.trace.empty()) << c.name;
        EXPECT_EQ(raised.trace.front(), "draw_tilepaint") << c.name;
    }
}

TEST_F(Reach_layer, WithoutAProjectionFileOrInNad83TheReachesAreDrawn)
{
    // The empty string stands for no .prj file; the other names the NAD83 datum, unlike the NAD27
    // one refused above.
    for (const std::string& prj : {std::string(), std::string("GEOGCS[\"GCS_North_American_1983\",DATUM[\"D_North_American_1983\"]]")}) {
        shapefile_test::Shapefile file = reaches;
        file.prj = prj;
        const std::string base = write(file);
        // Removing the .prj and writing it by hand leaves no file for the empty string and,
        // otherwise, a file holding just that text.
        std::remove((base + ".prj").c_str());
        if (!prj.empty()) test_support::write_file(base + ".prj", prj);
        PNG_image image;
        make_white_palette_image(image, 6, 6);
        Classification classes = red_green_blue();
        std::vector<int> no_cache;
        draw_tilepaint(image, grid, values, base, "STATION", "ORDER", classes, 1, no_cache);
        // Row 2 holds both crossings, so its colours show that the whole table was read and drawn.
        EXPECT_EQ(picture(image)[2], "rrrrbr") << prj;
    }
}

}  // namespace
