// The outline layer: every ring of a polygon shapefile (state or basin
// boundaries) drawn as a closed line over the map in one colour and pen
// width; holes are outlined too and nothing is filled.
#pragma once

#include "geometry/grid.h"
#include "programs/tilepaint/png_image.h"

#include <string>

// An empty path draws nothing. The shapefile must hold polygons (type 5) in
// WGS84 or NAD83.
void draw_polygon_overlay(PNG_image& image, const Geometry::Grid& grid, const std::string& shapefile_path,
                          const PNG_image::Pixel& pixel, int width);
