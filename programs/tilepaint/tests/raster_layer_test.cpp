#include "programs/tilepaint/raster_layer.h"

#include "test_support/messages.h"
#include "programs/tilepaint/tests/layer_test_support.h"
#include "test_support/failure.h"

#include <gtest/gtest.h>

namespace {

using namespace tilepaint_test;
using Lines = std::vector<std::string>;

class Raster_layer : public testing::Test {
protected:
    test_support::Scratch_directory scratch;
};

TEST_F(Raster_layer, EachPixelTakesTheClassCoveringTheLargestAreaUnderIt)
{
    // Two by two raster cells under each pixel. Top left: no-data and green
    // cover equal areas, so green wins. Top right: red and blue equal, the
    // later class wins. Bottom left: no-data covers most, the pixel keeps
    // the background. Bottom right: a value no class covers (9) three times
    // outweighs one green cell and is painted with the first class's colour.
    const std::string raster = netcdf_fixture(scratch, "fine_classes");
    PNG_image image;
    make_white_palette_image(image, 2, 2);
    Classification classes = red_green_blue();
    test_support::Captured_reports reports;
    draw_raster(image, image_grid(0, 4, 0, 4, 2, 2), raster, "value", 0, classes);
    EXPECT_EQ(picture(image), (Lines{"gb", ".r"}));
    const std::string& text = reports.text();
    const auto first = text.find("Unable to classify value 9\n");
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find("Unable to classify value 9\n", first + 1), std::string::npos) << text;
    EXPECT_NE(reports.text().find("Drawing raster in " + raster), std::string::npos);
}

TEST_F(Raster_layer, ACoarseRasterIsSampledAtTheNearestCell)
{
    // South-to-north rows: the raster's first row is the southern one. The
    // no-data cell leaves its pixels as they were.
    const std::string mask = netcdf_fixture(scratch, "coarse_mask");
    PNG_image image;
    make_white_palette_image(image, 4, 4);
    Classification classes = red_green_blue();
    draw_raster(image, image_grid(0, 4, 0, 4, 4, 4), mask, "Data", 0, classes);
    EXPECT_EQ(picture(image), (Lines{"bb..", "bb..", "rrgg", "rrgg"}));

    // Pixels of four by four degrees reaching beyond the raster use only the
    // cells inside it. Each covers two cells of one column: the southern
    // cell, nearer the equator, covers more of the earth and wins.
    PNG_image wide;
    make_white_palette_image(wide, 1, 2);
    draw_raster(wide, image_grid(-2, 6, 0, 4, 1, 2), mask, "Data", 0, classes);
    EXPECT_EQ(picture(wide), (Lines{"rg"}));
}

TEST_F(Raster_layer, SkippedLayersLeaveTheImageAndSayWhy)
{
    const std::string mask = netcdf_fixture(scratch, "coarse_mask");
    struct Case {
        const char* name;
        Geometry::Grid grid;
        Classification classes;
        std::string path;
        std::string notice;
    };
    const Case cases[] = {
        {"outside", image_grid(10, 14, 10, 14, 2, 2), red_green_blue(), mask,
         "Raster overlay in " + mask + "is not visible"},
        {"no classes", image_grid(0, 4, 0, 4, 2, 2), Classification(), mask, "No classifiers specified for " + mask},
        {"no path", image_grid(0, 4, 0, 4, 2, 2), red_green_blue(), "", ""},
    };
    for (const Case& c : cases) {
        PNG_image image;
        make_white_palette_image(image, 2, 2);
        Classification classes = c.classes;
        test_support::Captured_reports reports;
        draw_raster(image, c.grid, c.path, "Data", 0, classes);
        EXPECT_EQ(picture(image), (Lines{"..", ".."})) << c.name;
        if (c.notice.empty())
            EXPECT_EQ(reports.text(), "") << c.name;
        else
            EXPECT_NE(reports.text().find(c.notice + "\n"), std::string::npos) << c.name << "\n" << reports.text();
    }
}

TEST_F(Raster_layer, RastersThatCannotBePaintedAreRefused)
{
    struct Case {
        const char* fixture;
        std::string body_start;
    };
    const Case cases[] = {
        {"lambert_mask", "Raster " + scratch / "lambert_mask.nc" + " is not on a latitude-longitude grid"},
        // A single row reads back with resolution 0, which every window
        // would divide by.
        {"single_row", "Raster " + scratch / "single_row.nc" + " has 1 rows and 3 columns"},
    };
    for (const Case& c : cases) {
        const std::string path = netcdf_fixture(scratch, c.fixture);
        PNG_image image;
        make_white_palette_image(image, 2, 2);
        Classification classes = red_green_blue();
        const auto raised =
            test_support::thrown_by([&] { draw_raster(image, image_grid(0, 4, 0, 4, 2, 2), path, "Data", 0, classes); });
        EXPECT_EQ(raised.body.rfind(c.body_start, 0), 0u) << raised.body;
        EXPECT_EQ(raised.trace, std::vector<std::string>{"draw_raster"});
        EXPECT_EQ(picture(image), (Lines{"..", ".."}));
    }
}

}  // namespace
