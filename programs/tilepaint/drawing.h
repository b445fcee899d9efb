// The drawing primitives every vector layer paints with: a square pen around
// one cell and the row-by-row scan of a polyline, each in a plain form and in
// a form that also records, per pixel, the station id of the reach painted
// there (the pixel cache, one int per pixel, index column + row x width).
#pragma once

#include "geometry/bounding_box.h"
#include "geometry/grid.h"
#include "geometry/polyline.h"
#include "programs/tilepaint/png_image.h"

#include <vector>

// Paints the width x width square around the cell, clipped to the image:
// width 1 the cell itself, 2 one more row and column toward higher indices,
// 3 one cell on every side. A width below 1 paints nothing.
void draw_pixel(PNG_image& image, int row, int column, const PNG_image::Pixel& pixel, int width);
void draw_pixel_cached(PNG_image& image, std::vector<int>& cache, int station_id, int row, int column,
                       const PNG_image::Pixel& pixel, int width);

// Paints the cells the line passes through, each with the pen, scanning only
// the image rows between the line's own northern and southern ends. A line
// whose extent misses the map costs no scan.
void draw_polyline(PNG_image& image, const Geometry::Grid& grid, const Geometry::Lat_lon_limits& map_limits,
                   const Geometry::Polyline& polyline, const PNG_image::Pixel& pixel, int width);
void draw_polyline_cached(PNG_image& image, std::vector<int>& cache, int station_id, const Geometry::Grid& grid,
                          const Geometry::Lat_lon_limits& map_limits, const Geometry::Polyline& polyline,
                          const PNG_image::Pixel& pixel, int width);

// The image grid's outer cell edges as a geographic box.
Geometry::Lat_lon_limits grid_map_limits(const Geometry::Grid& grid);
