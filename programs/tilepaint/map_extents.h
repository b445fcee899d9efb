// The geographic extent a map is painted over, its split into tiles, and the
// names of the images and of each tile's pixel cache. Pure computations on
// values; the run calls them once per image or tile.
#pragma once

#include "geometry/bounding_box.h"

#include <string>

// The extent widened along one axis to square pixels for an image of height
// rows and width columns, about the same centre, then shifted (never
// clipped) back inside the globe. An extent that cannot be squared inside
// the globe fails with the range error of the longitude or latitude and a
// line giving the widened limits.
Geometry::Lat_lon_limits realign_limits(const Geometry::Lat_lon_limits& limits, unsigned int height,
                                        unsigned int width);

// The extent of tile (row, column) of a rows x columns split; row 0 is the
// southernmost row of tiles, column 0 the westernmost. Zero rows or columns
// give the extent unchanged; counts that do not divide the image size fail,
// saying which do not.
Geometry::Lat_lon_limits tile_limits(const Geometry::Lat_lon_limits& limits, unsigned int height, unsigned int width,
                                     unsigned int rows, unsigned int columns, unsigned int row, unsigned int column);

// directory + "/" + input base name less ".nc" + ".i" + index + suffix + ".png"
std::string create_output_pathname(const std::string& input_path, unsigned int time_index,
                                   const std::string& output_directory, const std::string& suffix);

// The path with insert placed before its ending, or the ending added after
// the insert when the path does not end with it.
std::string prepend_suffix(const std::string& path, const std::string& ending, const std::string& insert);

// The tag of one tile in image and cache names: "_R000C012".
std::string tile_tag(unsigned int row, unsigned int column);
