// tilepaint: paints one time step of channel or raster model data, with
// shapefile outlines and a land-water mask, into one palette PNG map image or
// a grid of equally sized PNG tiles.
#pragma once

#include "geometry/bounding_box.h"

#include <string>
#include <vector>

struct Tilepaint_settings {
    std::string root_prefix;
    std::vector<double> data_mins, data_maxs;
    std::vector<unsigned short> data_reds, data_greens, data_blues;
    std::vector<double> land_water_mins, land_water_maxs;
    std::vector<unsigned short> land_water_reds, land_water_greens, land_water_blues;
    std::string input_variable;
    std::string data_type;
    std::string station_file;
    std::string station_variable;
    std::string shape_file;
    std::string shape_file_station_id;
    std::string shape_file_stream_order;
    std::string land_water_mask;
    std::vector<std::string> background_shapes;
    std::vector<std::string> attribute_keys;
    std::vector<std::string> attribute_values;
    std::string output_directory;
    std::string output_suffix;
    std::vector<double> limits;  // min_lon max_lon min_lat max_lat as configured
    unsigned int height = 0;
    unsigned int width = 0;
    bool force_write = false;
    bool first_color_ndv = false;
    std::string cached_channel_file;
    unsigned int number_tile_columns = 0;
    unsigned int number_tile_rows = 0;
    std::string input_file;
    unsigned int input_time_index = 0;
};

std::string usage_message();

// The run's own steps below add no name to a failure's trace: what they
// raise, or pass on from the operations they call, reaches main's report
// with "main" as its outermost name, and scripts compare those blocks.

// Reads the keys in their order; root prefixes are applied and every value
// is checked before anything is drawn. With "-m" (manual_given) the input
// file and time index come from the manual instruction, split at its last
// blank.
Tilepaint_settings read_tilepaint_settings(const std::string& config_path, const std::string& manual_instruction,
                                           bool manual_given);

// The extent painted: the configured limits widened to square pixels.
Geometry::Lat_lon_limits map_extent(const Tilepaint_settings& settings);

void tilepaint(const Tilepaint_settings& settings);

// The whole program behind main: returns the exit status.
int tilepaint_main(int argc, char** argv);
