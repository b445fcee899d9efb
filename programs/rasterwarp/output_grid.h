// rasterwarp's output raster: its projection and header, its file name, and
// the box in output coordinates that the reprojected input covers.
#pragma once

#include "geometry/bounding_box.h"
#include "geometry/grid.h"
#include "programs/rasterwarp/projection.h"

#include <memory>
#include <string>
#include <vector>

class Netcdf_raster_file;

// Defines the output's header as a copy of the input's in the named
// projection ("mercator" or "latitude_longitude"), replaces the output
// projection and sets the output's path in the output directory.
void setup_output_file(const Netcdf_raster_file& input, const std::string& output_directory,
                       const std::string& output_suffix, const std::string& output_projection_name,
                       Netcdf_raster_file& output, std::unique_ptr<Projection>& output_projection);

// The name of the output file made from the input's path: the input's base
// name without ".nc", the cycle token's hour widened to the full date and
// hour of the output's run, the suffix and ".nc", with blanks, dashes and
// parentheses turned into underscores.
std::string output_file_name(const std::string& input_path, const Netcdf_raster_file& output,
                             const std::string& output_suffix);

// The box the output must cover, from the input's outline and middle row and
// column; row_cache_estimate becomes the number of input rows one output row
// spans, plus 2 (0 when the input's rows run north to south).
Geometry::Cartesian_limits calculate_output_extents(const Geometry::Grid& input_grid,
                                                    const Projection* input_projection,
                                                    const Projection* output_projection,
                                                    unsigned int& row_cache_estimate);

// The box the output grid is fitted to: the configured limits (min x, max x,
// min y, max y) when there are any, which must overlap or touch the
// calculated extent box, else the extent box itself.
Geometry::Cartesian_limits configured_extent(const Geometry::Cartesian_limits& extent,
                                             const std::vector<double>& limits);
