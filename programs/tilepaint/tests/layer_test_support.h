// What the layer tests share: an image grid over a box, a palette image
// cleared white, a classification of fixed colours, and the image read back
// as one letter per pixel, so an expected picture reads as a few lines.
#pragma once

#include "geometry/grid.h"
#include "programs/tilepaint/classification.h"
#include "programs/tilepaint/png_image.h"
#include "test_support/program_test_support.h"

#include <map>
#include <string>
#include <vector>

namespace tilepaint_test {

inline const PNG_image::Pixel white{255, 255, 255, 255};
inline const PNG_image::Pixel red{255, 0, 0, 255};
inline const PNG_image::Pixel green{0, 255, 0, 255};
inline const PNG_image::Pixel blue{0, 0, 255, 255};
inline const PNG_image::Pixel black{0, 0, 0, 255};

inline char letter(const PNG_image::Pixel& pixel)
{
    if (pixel == white) return '.';
    if (pixel == red) return 'r';
    if (pixel == green) return 'g';
    if (pixel == blue) return 'b';
    if (pixel == black) return 'k';
    return '?';
}

// Rows from the north, cells centred on the lattice of the box.
inline Geometry::Grid image_grid(double min_x, double max_x, double min_y, double max_y, int rows, int columns)
{
    Geometry::Grid grid;
    grid.set_number_of_rows(rows);
    grid.set_number_of_columns(columns);
    grid.set_north_to_south(true);
    grid.set_x_axis_resolution((max_x - min_x) / columns);
    grid.set_y_axis_resolution((max_y - min_y) / rows);
    grid.set_benchmark_column(0);
    grid.set_benchmark_row(0);
    grid.set_benchmark_x_axis_coordinate(min_x + grid.get_x_axis_resolution() / 2);
    grid.set_benchmark_y_axis_coordinate(max_y - grid.get_y_axis_resolution() / 2);
    return grid;
}

inline void make_white_palette_image(PNG_image& image, int rows, int columns)
{
    image.set_color_type(3);
    image.set_width(columns);
    image.set_height(rows);
    image.clear(white);
}

// One line per image row.
inline std::vector<std::string> picture(const PNG_image& image)
{
    std::vector<std::string> lines;
    for (int row = 0; row < image.get_height(); ++row) {
        std::string line;
        for (int column = 0; column < image.get_width(); ++column) line += letter(image.get_pixel(row, column));
        lines.push_back(line);
    }
    return lines;
}

// Classes [1, 1.5) red, [2, 2.5) green, [3, 3.5) blue.
inline Classification red_green_blue()
{
    return Classification({1, 2, 3}, {1.5, 2.5, 3.5}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255});
}

inline std::string netcdf_fixture(const test_support::Scratch_directory& scratch, const std::string& name)
{
    const std::string path = scratch / (name + ".nc");
    test_support::ncgen(TOLVA_SOURCE_DIR "/programs/tilepaint/tests/testdata/" + name + ".cdl", path);
    return path;
}

}  // namespace tilepaint_test
