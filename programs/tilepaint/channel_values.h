// One time step of a channel run's values, keyed by station: the station
// identifiers come from a station file, the values in the same station order
// from the model output file. Also the removal of a pixel cache that is older
// than the station file, since a cache records the reaches of the stations
// it was built from.
#pragma once

#include "foundation/date_time.h"

#include <map>
#include <string>
#include <vector>

// Every station of the files, those holding the no-data value included, which
// is returned beside the values so a class can be given to it. A station id
// that occurs twice keeps its last value. bounds stays empty: the image shows
// the valid time as its start and stop time.
std::map<int, float> get_channel_data(const std::string& input_path, const std::string& input_variable,
                                      unsigned int time_index, const std::string& station_path,
                                      const std::string& station_variable, Time::Date_time& initialization_time,
                                      Time::Date_time& valid_time, std::vector<Time::Date_time>& bounds,
                                      float& no_data);

// Removes the cache file when the station file was modified after it (whole
// seconds). Either path empty, or either file missing, does nothing. Only a
// regular file is ever removed: anything else at the cache path is refused.
void reset_cached_file(const std::string& station_path, const std::string& cache_path);
