/*
 * Checks map_extents: realign_limits widens a latitude/longitude box so its pixels become square
 * and then shifts it back inside the globe. tile_limits cuts an extent into equal tiles and
 * refuses counts that do not divide the image. create_output_pathname, prepend_suffix and tile_tag
 * build the names of output images and per-tile cache files.
 */
#include "programs/tilepaint/map_extents.h"

#include "test_support/failure.h"

#include <gtest/gtest.h>

namespace {

using Geometry::Lat_lon_limits;
using Geometry::Latitude;
using Geometry::Longitude;

// The arguments are the longitude bounds first, then the latitude bounds.
Lat_lon_limits box(double min_lon, double max_lon, double min_lat, double max_lat)
{
    return Lat_lon_limits(Longitude(min_lon), Longitude(max_lon), Latitude(min_lat), Latitude(max_lat));
}

void expect_box(const Lat_lon_limits& actual, double min_lon, double max_lon, double min_lat, double max_lat)
{
    EXPECT_NEAR(actual.min_lon().get_degrees(), min_lon, 1e-9);
    EXPECT_NEAR(actual.max_lon().get_degrees(), max_lon, 1e-9);
    EXPECT_NEAR(actual.min_lat().get_degrees(), min_lat, 1e-9);
    EXPECT_NEAR(actual.max_lat().get_degrees(), max_lat, 1e-9);
}

// The first box gives 0.1 degree of latitude per row but 0.05 of longitude per column, so
// longitude widens to 20 degrees about -95, giving -105..-85.
TEST(Realign_limits, WidensTheNarrowAxisAboutTheCentreAndShiftsBackInsideTheGlobe)
{
    // 10 x 10 degrees on 100 rows x 200 columns: 0.1 degree pixels.
    expect_box(realign_limits(box(-100, -90, 30, 40), 100, 200), -105, -85, 30, 40);
    // 5 degrees high, 20 wide on 100 x 100: 20 high about 87.5, then shifted.
    expect_box(realign_limits(box(0, 20, 85, 90), 100, 100), 0, 20, 70, 90);
    // Already square pixels: unchanged.
    expect_box(realign_limits(box(-80, -70, 40, 45), 50, 100), -80, -70, 40, 45);
    // Shifted east from beyond -180.
    expect_box(realign_limits(box(-180, -170, 0, 20), 100, 100), -180, -160, 0, 20);
}

TEST(Realign_limits, AnExtentThatCannotBeSquaredInsideTheGlobeFails)
{
    // The whole width of the globe on an image twice as tall as wide needs
    // 720 degrees of latitude.
    const auto raised = test_support::thrown_by([] { realign_limits(box(-180, 180, -10, 10), 200, 100); });
    ASSERT_TRUE(raised.thrown);
    EXPECT_NE(raised.body.find("Latitudes must be between"), std::string::npos) << raised.body;
    EXPECT_EQ(raised.trace.front(), "realign_limits");
}

// Arguments after the extent are image rows, image columns, tile rows, tile columns, tile row and
// tile column. 2 x 4 tiles of the 20 x 10 degree box are 5 degrees each way, so tile (1, 3) is
// -90..-85 by 35..40. A zero count on either axis gives back the whole extent.
TEST(Tile_limits, RowZeroIsTheSouthernRowAndColumnZeroTheWestern)
{
    const Lat_lon_limits extent = box(-105, -85, 30, 40);
    expect_box(tile_limits(extent, 100, 200, 2, 4, 0, 0), -105, -100, 30, 35);
    expect_box(tile_limits(extent, 100, 200, 2, 4, 1, 3), -90, -85, 35, 40);
    expect_box(tile_limits(extent, 100, 200, 0, 4, 1, 3), -105, -85, 30, 40);
    expect_box(tile_limits(extent, 100, 200, 2, 0, 1, 3), -105, -85, 30, 40);
}

TEST(Tile_limits, CountsThatDoNotDivideTheImageFail)
{
    const std::string first = "Number of tiles does not fit evenly into full dimensions\n";
    const std::string rows_line = "The image height of 100 pixels is not a multiple of number_tile_rows = ";
    const std::string columns_line = "The image width of 200 pixels is not a multiple of number_tile_columns = ";
    // Rows are checked before columns, and when both fail the two lines are joined by a newline.
    // 200 tile rows fail for 100 pixels because the count must divide the height.
    const struct {
        unsigned rows, columns;
        std::string body;
    } cases[] = {
        {3, 4, first + rows_line + "3"},
        {200, 4, first + rows_line + "200"},
        {2, 3, first + columns_line + "3"},
        {3, 7, first + rows_line + "3\n" + columns_line + "7"},
        // Configured as -1 and -5, which read as unsigned numbers.
        {4294967295u, 4, first + rows_line + "-1"},
        {2, 4294967291u, first + columns_line + "-5"},
    };
    for (const auto& c : cases) {
        const auto raised =
            test_support::thrown_by([&] { tile_limits(box(-105, -85, 30, 40), 100, 200, c.rows, c.columns, 0, 0); });
        EXPECT_EQ(raised.body, c.body) << c.rows << "x" << c.columns;
        // The trace names calculate_tile_limits, not tile_limits.
        EXPECT_EQ(raised.trace, std::vector<std::string>{"calculate_tile_limits"});
    }
}

TEST(Output_names, ImagesAndTileCaches)
{
    struct Case {
        std::string input, directory, suffix, expected;
    };
    // Only a lower-case ".nc" ending is dropped. The number becomes ".i3", then the suffix and
    // ".png" follow, and the directory is joined with "/" even when it already ends in one.
    const Case cases[] = {
        {"/data/model.nc", "/out", "_flow", "/out/model.i3_flow.png"},
        {"model.grb", "/out", "_flow", "/out/model.grb.i3_flow.png"},
        {"/data/model.nc", "/out/", "", "/out//model.i3.png"},
        {"/data/nc", "/out", "", "/out/nc.i3.png"},
        {"/data/model.NC", "/out", "_R000C012", "/out/model.NC.i3_R000C012.png"},
    };
    for (const Case& c : cases) EXPECT_EQ(create_output_pathname(c.input, 3, c.directory, c.suffix), c.expected);

    // The tag goes before a trailing ".nc". A longer name without that ending gets the tag plus
    // ".nc", while "ab", shorter than ".nc", gets only the tag.
    EXPECT_EQ(prepend_suffix("cache.nc", ".nc", "_R000C001"), "cache_R000C001.nc");
    EXPECT_EQ(prepend_suffix("cache", ".nc", "_R000C001"), "cache_R000C001.nc");
    EXPECT_EQ(prepend_suffix("ab", ".nc", "_R000C001"), "ab_R000C001");
    EXPECT_EQ(prepend_suffix("cache.NC", ".nc", "_R000C001"), "cache.NC_R000C001.nc");

    // Row and column are zero-padded to three digits, and wider numbers are kept whole.
    EXPECT_EQ(tile_tag(0, 12), "_R000C012");
    EXPECT_EQ(tile_tag(1234, 5), "_R1234C005");
}

}  // namespace
