// rasterwarp: reprojects the first time step of one variable of a Lambert
// conformal conic NetCDF raster into a Mercator or latitude-longitude raster,
// by nearest cell or by interpolation, through optional index templates.
#pragma once

#include <string>
#include <vector>

struct Rasterwarp_settings {
    std::string input_file;
    std::string input_variable;
    std::string template_x_file;
    std::string template_y_file;
    std::string output_directory;
    std::string output_suffix;
    std::string output_projection;
    std::vector<double> limits;  // empty, or min x, max x, min y, max y
    unsigned int cached_rows = 0;
    unsigned int chunk_rows = 0;
    bool nearest_neighbor = false;
    bool force_write = false;
    bool remap = false;
    double remap_value = 0;
};

std::string usage_message();

// Reads the settings from the configuration file in the order of its keys;
// the "-m" input path, when given, replaces the "input_file" key.
Rasterwarp_settings read_rasterwarp_settings(const std::string& config_path, const std::string& manual_input_file,
                                             bool manual_input_given);

void rasterwarp(const Rasterwarp_settings& settings);

// The whole program behind main: returns the exit status.
int rasterwarp_main(int argc, char** argv);
