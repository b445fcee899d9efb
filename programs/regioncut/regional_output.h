// Naming and header of one regional output of regioncut.
#pragma once

#include "foundation/date_time.h"

#include <optional>
#include <string>
#include <vector>

class Netcdf_raster_file;

// What the name of a regional output says, derived from the input's path and
// times. When the input has no times of its own and its path carries a date,
// the cycle and valid times come from the path.
struct Regional_output_name {
    std::string path;
    std::optional<Time::Date_time> cycle_time;
    std::optional<Time::Date_time> valid_time;
    bool date_not_found = false;  // the path names no date: say so with -v
};

// cycle_source: the output's first reference time, or its start date when it
// has none; datetimes: the output's valid times.
Regional_output_name regional_output_name(const std::string& input_path, const Time::Date_time& cycle_source,
                                          const std::vector<Time::Date_time>& datetimes, const std::string& label,
                                          const std::string& output_directory, const std::string& output_variable,
                                          bool combine);

// Prepares out (header, variable name, running extremes, times and final
// path) for the region of mask, without touching any file.
void setup_output_file(const Netcdf_raster_file& in, const Netcdf_raster_file& mask, const std::string& label,
                       const std::string& output_directory, const std::string& output_variable, bool combine,
                       Netcdf_raster_file& out);

// The part every output name of variable output_variable gets, so that a run
// can refuse two variables that would land in the same files.
std::string regional_variable_suffix(const std::string& output_variable, bool combine);
