// The pixel cache: for one image size and extent, the station id of the reach
// painted on each pixel, kept in a NetCDF raster ("plotted_station_id", -1
// where no reach was painted). A later run with the same image grid paints
// the reaches straight from it with new station values and never opens the
// shapefile, which is most of a national channel run's time.
#pragma once

#include "geometry/grid.h"
#include "gridded_netcdf/netcdf_raster_file.h"
#include "programs/tilepaint/classification.h"
#include "programs/tilepaint/png_image.h"
#include "programs/tilepaint/station_value_index.h"

#include <map>
#include <string>

// The variable the cache raster holds.
inline const char* const cached_channel_variable = "plotted_station_id";

// Defines the empty raster it is given as the cache of the image grid, to be
// written at cache_path.
void setup_cached_channels(const Geometry::Grid& grid, const std::string& cache_path, Netcdf_raster_file& raster);

// Paints every cached pixel whose station has a value with that value's
// colour; other pixels stay as they are.
void draw_cached_channels(PNG_image& image, const Geometry::Grid& grid, const std::string& cache_path,
                          const std::map<int, float>& station_values, Classification& classification);
void draw_cached_channels(PNG_image& image, const Geometry::Grid& grid, const std::string& cache_path,
                          const Station_value_index& values, Classification& classification);
