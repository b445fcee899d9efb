// gaugepick: copies the series of the stations listed in a CSV file out of a
// NetCDF time-series file into a new NetCDF file, one row per listed id.
//
// The output starts as an ncks skeleton of the input's "time",
// "reference_time" and "crs", built under a temporary name in the output's
// directory; "feature_id" (the listed ids) and the extracted variable are
// added, ncks deflates the whole, and only then is it renamed over the
// output path, so a failed run leaves an older output as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

std::string usage_message();

// The station list as Common::read_station_list reads it; its errors carry
// "main::read_feature_file".
std::vector<int32_t> read_feature_file(const std::string& path);

// Builds the skeleton at output_path (a temporary path) and returns its
// netCDF id, opened for writing.
int create_output_file(const std::string& input_path, const std::string& output_path);

// Defines the dimension and variable "feature_id" with the n listed ids and
// the extracted variable over ("feature_id", "time"), and writes them.
void write_output_file(int output_id, size_t n, size_t steps, const std::string& variable,
                       const std::vector<float>& values, const std::vector<int32_t>& ids);

// The whole program behind main: returns the exit status.
int gaugepick_main(int argc, char** argv);
