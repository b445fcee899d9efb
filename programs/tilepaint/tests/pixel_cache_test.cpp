/*
 * Tests the pixel cache, a NetCDF raster that stores one station id per cell of the image grid,
 * with -1 as no data. write_cache fills such a file directly. draw_cached_channels then paints
 * each cached pixel with the colour of its station's value, and it refuses a cache made on another
 * grid without touching the image. Pixel_cache_rebuild keeps its cells in memory, writes them only
 * on write_back, and refuses an existing file unless forced.
 */
#include "programs/tilepaint/pixel_cache.h"

#include "test_support/messages.h"
#include "programs/tilepaint/tests/layer_test_support.h"
#include "test_support/failure.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace tilepaint_test;
using Lines = std::vector<std::string>;

// Writes a cache as the map does when it rebuilds one.
void write_cache(const Geometry::Grid& grid, const std::string& path, const std::vector<int>& cells)
{
    // setup_cached_channels sets up the file for the grid. Output goes to a temporary file that is
    // made permanent only after every row is written.
    Netcdf_raster_file cache;
    setup_cached_channels(grid, path, cache);
    cache.check_output_files_present(false);
    cache.work_on_temporary_output_file();
    // Cells are row-major, so row r is cells r*columns up to (r+1)*columns. On the 2×4 grid, row 1
    // is cells 4 to 7, and cells must hold rows*columns values.
    const int columns = grid.get_number_of_columns();
    for (int row = 0; row < grid.get_number_of_rows(); ++row)
        cache.write_row(0, row, std::vector<double>(cells.begin() + row * columns, cells.begin() + (row + 1) * columns));
    cache.make_temporary_output_file_permanent();
}

class Pixel_cache : public testing::Test {
protected:
    test_support::Scratch_directory scratch;
    // This grid has 2 rows and 4 columns over four degrees of longitude and two of latitude, so
    // each cell is one degree square.
    const Geometry::Grid grid = image_grid(-100, -96, 40, 42, 2, 4);
    const std::string path = scratch / "cache.nc";
};

TEST_F(Pixel_cache, TheCacheIsALatitudeLongitudeRasterOfStationIdsOnTheImageGrid)
{
    {
        test_support::Captured_reports reports;
        // -1 is the no-data value. 2147483 checks that a large id survives the int32 storage.
        write_cache(grid, path, {5, -1, 6, 6, -1, 7, 7, 2147483});
        EXPECT_NE(reports.text().find("Creating cached data file " + path + "\n"), std::string::npos);
    }
    Netcdf_raster_file cache(path, "plotted_station_id");
    EXPECT_TRUE(cache.aligns_with(grid));
    EXPECT_EQ(cache.get_cf_projection_name(), "latitude_longitude");
    EXPECT_EQ(cache.get_data_type(), Data_type::int32);
    EXPECT_EQ(cache.get_no_data_value(), -1);
    EXPECT_EQ(cache.get_description(), "Plotted river reach station identifier");
    EXPECT_EQ(cache.get_data_units(), "station identifiers");
    EXPECT_EQ(cache.get_title(), "A grid of river reach station identifiers where the reaches are plotted on a map");
    EXPECT_EQ(cache.get_number_of_times(), 1);
    // Row 1 is cells 4 to 7 of the list written above.
    EXPECT_EQ(cache.read_row(0, 1), (std::vector<double>{-1, 7, 7, 2147483}));
}

TEST_F(Pixel_cache, PaintsEachCachedPixelWithItsStationsValue)
{
    write_cache(grid, path, {5, -1, 6, 6, 8, 7, 8, 5});
    PNG_image image;
    make_white_palette_image(image, 2, 4);
    // Pixel (1,1) lies under station 7, which has no value, so it must keep this black.
    image.set_pixel(1, 1, black);
    Classification classes = red_green_blue();
    // Station 7 has no value: its pixel keeps what lay below. Station 8's
    // value fits no class: counted once per pixel.
    const std::map<int, float> values{{5, 1.0f}, {6, 2.0f}, {8, 9.0f}};
    test_support::Captured_reports reports;
    draw_cached_channels(image, grid, path, values, classes);
    // The counts gathered while drawing are reported only here, under the file name given.
    classes.output_errors("flow.nc");
    // In row 0, station 5 paints r, the no-data cell leaves white, and station 6 paints g. In row
    // 1 the black pixel under station 7 stays. Station 8's value fails to classify once for each
    // of its two pixels, hence "2 times".
    EXPECT_EQ(picture(image), (Lines{"r.gg", "rkrr"}));
    EXPECT_NE(reports.text().find("Drawing cached reaches in " + path + "\n"), std::string::npos);
    EXPECT_NE(reports.text().find("Encountered unclassifiable value \"9\" 2 times in flow.nc"), std::string::npos)
        << reports.text();
}

TEST_F(Pixel_cache, ACacheOfAnotherGridIsRefused)
{
    // This cache covers the same bounds as a 1×2 grid, so it fails to align with the 2×4 image.
    write_cache(image_grid(-100, -96, 40, 42, 1, 2), path, {5, 6});
    PNG_image image;
    make_white_palette_image(image, 2, 4);
    Classification classes = red_green_blue();
    const auto raised = test_support::thrown_by([&] { draw_cached_channels(image, grid, path, {{5, 1.0f}}, classes); });
    EXPECT_EQ(raised.body, "Cached file " + path + " does not align with output image");
    EXPECT_EQ(raised.trace, std::vector<std::string>{"draw_cached_channels"});
    // Refusal happens before any pixel is painted.
    EXPECT_EQ(picture(image), (Lines{"....", "...."}));
}

// The cells reach the file only through write_back; a rebuild dropped before
// it leaves nothing, and an existing cache is replaced only with force_write.
TEST_F(Pixel_cache, ARebuildStoresItsCellsWhenWrittenBackAndNothingOtherwise)
{
    {
        // A new rebuild starts with all 8 cells at -1. Changing a cell and dropping the object
        // without write_back writes nothing, as the empty directory shows.
        Pixel_cache_rebuild dropped(grid, path, false);
        EXPECT_EQ(dropped.cells(), std::vector<int>(8, -1));
        dropped.cells()[0] = 5;
    }
    EXPECT_TRUE(std::filesystem::is_empty(scratch.path()));

    Pixel_cache_rebuild rebuild(grid, path, false);
    rebuild.cells() = {5, -1, 6, 6, 8, 7, 8, 5};
    // Filling the cells alone creates no file; only write_back does.
    EXPECT_FALSE(std::filesystem::exists(path));
    rebuild.write_back();
    {
        Netcdf_raster_file cache(path, "plotted_station_id");
        EXPECT_TRUE(cache.aligns_with(grid));
        EXPECT_EQ(cache.read_row(0, 0), (std::vector<double>{5, -1, 6, 6}));
        EXPECT_EQ(cache.read_row(0, 1), (std::vector<double>{8, 7, 8, 5}));
    }

    // With force_write false, the constructor itself refuses a path that already exists.
    const auto refused = test_support::thrown_by([&] { Pixel_cache_rebuild again(grid, path, false); });
    EXPECT_EQ(refused.body, "File \"" + path + "\" already exists");
    // A forced rebuild starts from -1 cells rather than the old file's contents, and write_back
    // replaces the file.
    Pixel_cache_rebuild replacing(grid, path, true);
    replacing.write_back();
    EXPECT_EQ(Netcdf_raster_file(path, "plotted_station_id").read_row(0, 0), (std::vector<double>{-1, -1, -1, -1}));
}

}  // namespace
