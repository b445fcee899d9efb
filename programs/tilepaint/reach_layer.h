// The reach layer: the river reaches of a line shapefile painted in the
// colour of their station's value, lowest stream order first so that larger
// rivers end on top. A reach whose station has no value is not drawn.
#pragma once

#include "geometry/grid.h"
#include "programs/tilepaint/classification.h"
#include "programs/tilepaint/png_image.h"
#include "programs/tilepaint/station_value_index.h"

#include <map>
#include <string>
#include <tuple>
#include <vector>

// (stream order, record number, station id)
using Reach_entry = std::tuple<int, int, int>;

// Lexicographic: stream order, then record number, then station id.
bool stream_order_comparison(const Reach_entry& a, const Reach_entry& b);

// The shapefile must be in WGS84 or NAD83 (no .prj counts as WGS84). With a
// non-empty cache vector (rows x columns ints, -1 where nothing is painted)
// the station id of every painted pixel is recorded in it.
void draw_tilepaint(PNG_image& image, const Geometry::Grid& grid, const std::map<int, float>& station_values,
                    const std::string& shapefile_path, const std::string& station_id_column,
                    const std::string& stream_order_column, Classification& classification, int width,
                    std::vector<int>& cache);
// The same with the values already indexed, as a map written tile after tile
// indexes them once.
void draw_tilepaint(PNG_image& image, const Geometry::Grid& grid, const Station_value_index& values,
                    const std::string& shapefile_path, const std::string& station_id_column,
                    const std::string& stream_order_column, Classification& classification, int width,
                    std::vector<int>& cache);

// Refuses a shapefile whose datum is neither WGS84 nor NAD83.
void check_shapefile_datum(const std::string& shapefile_path);
