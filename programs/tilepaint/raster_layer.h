// The raster layer: a gridded NetCDF variable on a latitude-longitude grid
// painted onto the map image. Each pixel takes the colour of the class that
// covers the largest true (earth) area of the raster cells under it, so a
// fine raster is aggregated faithfully and a coarse one sampled at the
// nearest cell. Used for the data raster and for the land-water mask.
#pragma once

#include "geometry/grid.h"
#include "programs/tilepaint/classification.h"
#include "programs/tilepaint/png_image.h"

#include <string>

// An empty raster path paints nothing and opens nothing. A raster outside
// the map, or a classification without classes, is skipped with a notice.
// No-data winning a pixel, or a class colour with alpha 0, leaves the pixel.
void draw_raster(PNG_image& image, const Geometry::Grid& grid, const std::string& raster_path,
                 const std::string& variable, unsigned int time_index, Classification& classification);

// Refuses a raster that is not on a latitude-longitude grid, and one whose
// single row or column leaves its resolution unknown (read back as 0).
void check_paintable_raster(const class Netcdf_raster_file& raster);
