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
#include <vector>

// The variable the cache raster holds.
inline const char* const cached_channel_variable = "plotted_station_id";

// Defines the empty raster it is given as the cache of the image grid, to be
// written at cache_path.
void setup_cached_channels(const Geometry::Grid& grid, const std::string& cache_path, Netcdf_raster_file& raster);

// Whether the cache file at cache_path lies on the image grid; a cache that
// does not gets a notice, since it is about to be rebuilt.
bool cached_channels_align(const Geometry::Grid& grid, const std::string& cache_path);

// Removes what builds of caches killed after their rename left beside
// cache_path, and in the scratch directory where caches are built, once
// their runs are provably gone: a run that paints from an aligned cache
// builds nothing there, so no build would clear them.
void remove_orphaned_cache_builds(const std::string& cache_path);

// The cache of one image being rebuilt while its reaches are drawn: the
// reach layer records in cells() the station id of every pixel it paints,
// and write_back() stores them. Until then the new cache is only a temporary
// file, discarded when the rebuild is dropped, so a failed image leaves no
// half-filled cache behind.
class Pixel_cache_rebuild {
public:
    // An existing file at cache_path is removed with force_write and refused
    // without it.
    Pixel_cache_rebuild(const Geometry::Grid& grid, const std::string& cache_path, bool force_write);
    Pixel_cache_rebuild(const Pixel_cache_rebuild&) = delete;
    Pixel_cache_rebuild& operator=(const Pixel_cache_rebuild&) = delete;

    // rows x columns station ids from the north, -1 where nothing is painted.
    std::vector<int>& cells() { return m_cells; }
    // Writes the cells and moves the finished cache over its path.
    void write_back();

private:
    Netcdf_raster_file m_raster;
    unsigned int m_rows = 0;
    unsigned int m_columns = 0;
    std::vector<int> m_cells;
};

// Paints every cached pixel whose station has a value with that value's
// colour; other pixels stay as they are.
void draw_cached_channels(PNG_image& image, const Geometry::Grid& grid, const std::string& cache_path,
                          const std::map<int, float>& station_values, Classification& classification);
void draw_cached_channels(PNG_image& image, const Geometry::Grid& grid, const std::string& cache_path,
                          const Station_value_index& values, Classification& classification);
