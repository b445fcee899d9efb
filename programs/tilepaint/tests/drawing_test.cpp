/*
 * Checks the drawing functions on small white palette images by comparing a one-letter-per-pixel
 * picture of the result. draw_pixel paints a width-by-width square, and draw_polyline paints the
 * grid cells a line crosses, with clipping to the image in both. The cached forms paint the same
 * pixels and also store a station number in an int vector indexed column + row * width, where a
 * later drawing overwrites an earlier one.
 */
#include "programs/tilepaint/drawing.h"

#include "programs/tilepaint/tests/layer_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace tilepaint_test;
using Lines = std::vector<std::string>;

TEST(Pen, PaintsTheSquareAroundTheCellClippedToTheImage)
{
    struct Case {
        int row, column, width;
        Lines expected;
    };
    // The square spans rows and columns from cell - (width - 1) / 2 across width cells. For
    // example, width 4 at (2, 2) covers 1..4, width 2 covers 2..3, and width 0 paints nothing.
    const Case cases[] = {
        {2, 2, 1, {".....", ".....", "..r..", ".....", "....."}},
        {2, 2, 2, {".....", ".....", "..rr.", "..rr.", "....."}},
        {2, 2, 3, {".....", ".rrr.", ".rrr.", ".rrr.", "....."}},
        {2, 2, 4, {".....", ".rrrr", ".rrrr", ".rrrr", ".rrrr"}},
        {0, 0, 3, {"rr...", "rr...", ".....", ".....", "....."}},
        {2, 2, 0, {".....", ".....", ".....", ".....", "....."}},
    };
    for (const Case& c : cases) {
        PNG_image plain;
        make_white_palette_image(plain, 5, 5);
        draw_pixel(plain, c.row, c.column, red, c.width);
        EXPECT_EQ(picture(plain), c.expected) << "width " << c.width;

        // The cached form records the station on exactly the painted pixels.
        PNG_image recorded;
        make_white_palette_image(recorded, 5, 5);
        // 25 entries, one per pixel of the 5 x 5 image, all starting at -1, which is not the
        // station number 42.
        std::vector<int> cache(25, -1);
        draw_pixel_cached(recorded, cache, 42, c.row, c.column, red, c.width);
        EXPECT_EQ(picture(recorded), c.expected);
        for (int r = 0; r < 5; ++r)
            for (int k = 0; k < 5; ++k)
                EXPECT_EQ(cache[k + r * 5] == 42, c.expected[r][k] == 'r') << "width " << c.width;
    }
}

// The flat list alternates longitude and latitude.
Geometry::Polyline line(std::vector<double> lon_lat_pairs) { return Geometry::Polyline(lon_lat_pairs); }

TEST(Polyline_scan, PaintsTheScannedCellsInsideTheImageOnly)
{
    // 6 x 6 one-degree pixels over 0..6 east, 0..6 north.
    const Geometry::Grid grid = image_grid(0, 6, 0, 6, 6, 6);
    const Geometry::Lat_lon_limits map = grid_map_limits(grid);
    struct Case {
        const char* name;
        Geometry::Polyline polyline;
        Lines expected;
    };
    const Case cases[] = {
        // Through the cell corners the scan takes both cells a row's band
        // touches.
        {"diagonal", line({0.5, 0.5, 5.5, 5.5}), {".....r", "....rr", "...rr.", "..rr..", ".rr...", "rr...."}},
        // Running beyond the southern and eastern edges: only rows and
        // columns of the image are painted.
        {"beyond the edges", line({3.5, 3.5, 3.5, -20, 40, -20}),
         {"......", "......", "...r..", "...r..", "...r..", "...r.."}},
        {"touching the western edge", line({-3, 2.5, 0, 2.5}), {"......", "......", "......", "r.....", "......", "......"}},
        {"outside", line({10, 10, 11, 11}), {"......", "......", "......", "......", "......", "......"}},
    };
    for (const Case& c : cases) {
        PNG_image image;
        make_white_palette_image(image, 6, 6);
        // Width 1, so only the scanned cells themselves are painted.
        draw_polyline(image, grid, map, c.polyline, red, 1);
        EXPECT_EQ(picture(image), c.expected) << c.name;
    }
}

TEST(Polyline_scan, TheCachedFormRecordsTheStationOfEveryPaintedPixel)
{
    const Geometry::Grid grid = image_grid(0, 4, 0, 4, 4, 4);
    PNG_image image;
    make_white_palette_image(image, 4, 4);
    std::vector<int> cache(16, -1);
    // At latitude 1.5 the horizontal line falls in the band 1..2, which is row 2 counting from the
    // north, and it covers columns 0..3 with station 7.
    draw_polyline_cached(image, cache, 7, grid, grid_map_limits(grid), line({0.5, 1.5, 3.5, 1.5}), green, 1);
    // The vertical line in column 2 is drawn last, so at the crossing (2, 2) both the pixel and
    // the cache hold its blue and station 9.
    draw_polyline_cached(image, cache, 9, grid, grid_map_limits(grid), line({2.5, 0.5, 2.5, 3.5}), blue, 1);
    EXPECT_EQ(picture(image), (Lines{"..b.", "..b.", "ggbg", "..b."}));
    EXPECT_EQ(cache, (std::vector<int>{-1, -1, 9, -1, -1, -1, 9, -1, 7, 7, 9, 7, -1, -1, 9, -1}));
}

}  // namespace
