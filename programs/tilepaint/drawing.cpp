/*
 * Clips and paints map cells. pen paints a width x width square around a cell, clipped to the
 * image. scan walks the image rows that a polyline's latitude span covers and passes each cell of
 * the polyline's raster intervals to a callback. The four public drawers join the two, and the
 * cached forms also write the station id into the pixel cache at every painted pixel.
 * grid_map_limits turns a grid's outer cell edges into the box that scan tests each line against.
 */
#include "programs/tilepaint/drawing.h"

#include "foundation/user_message.h"

#include <algorithm>

namespace {

// Pen and scan are written once; Paint paints one pixel (and records it).
template <typename Paint>
void pen(const PNG_image& image, int row, int column, int width, Paint paint)
{
    if (width < 1) return;
    // Odd widths are centred and even widths lean toward higher indices. Width 3 gives offset -1,
    // so rows row-1 to row+1. Width 2 gives offset 0, so rows row to row+1.
    const int offset = -((width - 1) / 2);
    // Clamping both ends to the image lets a pen near an edge paint just its visible part.
    const int first_row = std::max(0, row + offset);
    const int last_row = std::min(image.get_height() - 1, row + offset + width - 1);
    const int first_column = std::max(0, column + offset);
    const int last_column = std::min(image.get_width() - 1, column + offset + width - 1);
    for (int r = first_row; r <= last_row; ++r)
        for (int c = first_column; c <= last_column; ++c) paint(r, c);
}

template <typename Paint_cell>
void scan(const Geometry::Grid& grid, const Geometry::Lat_lon_limits& map_limits,
          const Geometry::Polyline& polyline, Paint_cell paint_cell)
{
    const Geometry::Lat_lon_limits line_limits = polyline.limits();
    if (!line_limits.overlaps(map_limits)) return;
    const double north = line_limits.max_lat().get_degrees();
    const double south = line_limits.min_lat().get_degrees();
    // In a north-to-south grid the northern latitude has the smaller row index, so the grid's
    // direction decides which end gives the first row.
    int first_row = grid.y_axis_coordinate_to_raster_row(grid.get_north_to_south() ? north : south);
    int last_row = grid.y_axis_coordinate_to_raster_row(grid.get_north_to_south() ? south : north);
    // A line partly off the map scans only the rows inside the image.
    first_row = std::max(first_row, 0);
    last_row = std::min(last_row, grid.get_number_of_rows() - 1);
    const int last_column = grid.get_number_of_columns() - 1;
    for (int row = first_row; row <= last_row; ++row) {
        for (const auto& [first, last] : polyline.raster_intervals(grid, row)) {
            // Intervals can reach past either side of the image, so they are clamped to its
            // columns.
            const int from = std::max(first, 0);
            const int to = std::min(last, last_column);
            for (int column = from; column <= to; ++column) paint_cell(row, column);
        }
    }
}

}  // namespace

void draw_pixel(PNG_image& image, int row, int column, const PNG_image::Pixel& pixel, int width)
{
    Common::traced("draw_pixel", [&] {
        pen(image, row, column, width, [&](int r, int c) { image.set_pixel(r, c, pixel); });
    });
}

void draw_pixel_cached(PNG_image& image, std::vector<int>& cache, int station_id, int row, int column,
                       const PNG_image::Pixel& pixel, int width)
{
    Common::traced("draw_pixel_cached", [&] {
        const std::size_t image_width = static_cast<std::size_t>(image.get_width());
        pen(image, row, column, width, [&](int r, int c) {
            // Overlapping squares from neighbouring cells paint the same pixel again, and the last
            // station written there is the one the cache keeps.
            image.set_pixel(r, c, pixel);
            // at() throws std::out_of_range instead of writing past a cache smaller than width x
            // height.
            cache.at(static_cast<std::size_t>(c) + static_cast<std::size_t>(r) * image_width) = station_id;
        });
    });
}

void draw_polyline(PNG_image& image, const Geometry::Grid& grid, const Geometry::Lat_lon_limits& map_limits,
                   const Geometry::Polyline& polyline, const PNG_image::Pixel& pixel, int width)
{
    Common::traced("draw_polyline", [&] {
        scan(grid, map_limits, polyline,
             [&](int row, int column) { draw_pixel(image, row, column, pixel, width); });
    });
}

void draw_polyline_cached(PNG_image& image, std::vector<int>& cache, int station_id, const Geometry::Grid& grid,
                          const Geometry::Lat_lon_limits& map_limits, const Geometry::Polyline& polyline,
                          const PNG_image::Pixel& pixel, int width)
{
    Common::traced("draw_polyline_cached", [&] {
        scan(grid, map_limits, polyline,
             [&](int row, int column) { draw_pixel_cached(image, cache, station_id, row, column, pixel, width); });
    });
}

Geometry::Lat_lon_limits grid_map_limits(const Geometry::Grid& grid)
{
    const Geometry::Cartesian_limits edges = grid.determine_spatial_limits();
    // The edges of a world map's cells are sums of many rounded steps and
    // may end a rounding beyond the globe.
    return Geometry::Lat_lon_limits(
        Geometry::Longitude::from_rounded(edges.min_x()), Geometry::Longitude::from_rounded(edges.max_x()),
        Geometry::Latitude::from_rounded(edges.min_y()), Geometry::Latitude::from_rounded(edges.max_y()));
}
