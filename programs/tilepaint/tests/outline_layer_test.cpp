#include "programs/tilepaint/outline_layer.h"

#include "test_support/messages.h"
#include "programs/tilepaint/tests/layer_test_support.h"
#include "test_support/failure.h"
#include "programs/tilepaint/tests/shapefile_writer.h"

#include <gtest/gtest.h>

namespace {

using namespace tilepaint_test;
using Lines = std::vector<std::string>;
using shapefile_test::square;

class Outline_layer : public testing::Test {
protected:
    std::string write(const shapefile_test::Shapefile& file)
    {
        const std::string base = scratch / "outlines";
        shapefile_test::write_shapefile(base, file);
        return base;
    }
    test_support::Scratch_directory scratch;
};

TEST_F(Outline_layer, EveryRingIsOutlinedAndNothingIsFilled)
{
    shapefile_test::Shapefile file;
    file.shape_type = 5;
    file.prj = "GEOGCS[\"GCS_North_American_1983\",DATUM[\"D_North_American_1983\"]]";
    // A ring with a hole: both drawn as outlines.
    file.add(shapefile_test::polygon({square(0.5, 0.5, 6), square(2.5, 2.5, 2)}), {"1"});
    // Only this object's island reaches into the map: the whole object is
    // drawn, each ring cut to the map by the scan.
    file.add(shapefile_test::polygon({square(20, 20, 2), square(7.5, 3.5, 3)}), {"2"});
    // Wholly outside: skipped.
    file.add(shapefile_test::polygon({square(30, 30, 1)}), {"3"});
    const std::string base = write(file);
    PNG_image image;
    make_white_palette_image(image, 8, 8);
    test_support::Captured_reports reports;
    draw_polygon_overlay(image, image_grid(0, 8, 0, 8, 8, 8), base, black, 1);
    const std::string notices = reports.text();
    EXPECT_EQ(picture(image), (Lines{"........", "kkkkkkkk", "k.....kk", "k.kkk.kk", "k.k.k.kk",
                                     "k.kkk.k.", "k.....k.", "kkkkkkk."}));
    EXPECT_NE(notices.find("Drawing " + base + " ...\n"), std::string::npos);
}

// World outlines carry rounding noise at the globe's edges, as Natural
// Earth's countries do at 180: drawn as if on the edge, not refused.
TEST_F(Outline_layer, OutlinesTouchingTheGlobesEdgesWithRoundingNoiseAreDrawn)
{
    shapefile_test::Shapefile file;
    file.shape_type = 5;
    file.add(shapefile_test::polygon({{{172, -90.00000000000001},
                                       {172, -84},
                                       {180.00000000000006, -84},
                                       {180.00000000000006, -90.00000000000001},
                                       {172, -90.00000000000001}}}),
             {"1"});
    const std::string base = write(file);
    PNG_image image;
    make_white_palette_image(image, 5, 5);
    draw_polygon_overlay(image, image_grid(170, 180, -90, -80, 5, 5), base, black, 1);
    // The sides on the rim lie on the image's outer edges, which round to
    // the cells beyond it; the other two are drawn.
    EXPECT_EQ(picture(image), (Lines{".....", ".....", ".kkkk", ".k...", ".k..."}));
}

TEST_F(Outline_layer, RefusesLinesAndDrawsNothingWithoutRecordsOrPath)
{
    shapefile_test::Shapefile lines;
    lines.add(shapefile_test::polyline({{{0.5, 0.5}, {1.5, 1.5}}}), {"1"});
    const std::string base = write(lines);
    PNG_image image;
    make_white_palette_image(image, 2, 2);
    const auto raised = test_support::thrown_by([&] { draw_polygon_overlay(image, image_grid(0, 2, 0, 2, 2, 2), base, black, 1); });
    EXPECT_EQ(raised.body, "Shape file must be filled with closed polygons\nFile \"" + base + ".shp\"");
    EXPECT_EQ(raised.trace, std::vector<std::string>{"draw_polygon_overlay"});

    shapefile_test::Shapefile empty;
    empty.shape_type = 5;
    draw_polygon_overlay(image, image_grid(0, 2, 0, 2, 2, 2), write(empty), black, 1);
    draw_polygon_overlay(image, image_grid(0, 2, 0, 2, 2, 2), "", black, 1);
    EXPECT_EQ(picture(image), (Lines{"..", ".."}));
}

}  // namespace
