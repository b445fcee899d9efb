// What flowranks reads of a forecast channel file: every feature's flow and
// id, the time coordinates with their units and the model initialization
// time, whose date chooses the day of the lookup tables.
#pragma once

#include <string>
#include <vector>

struct Forecast {
    // "streamflow" for what it means: unpacked, -9999 where the variable
    // marks a value as missing ("_FillValue", "missing_value", or the
    // library's default fill where there is no "_FillValue")
    std::vector<float> flows;
    std::vector<int> ids;      // the first flows.size() values of "feature_id"
    std::vector<int> times;
    std::vector<int> reference_times;
    std::string time_units;
    std::string reference_time_units;
    std::string initialization_time;
};

Forecast read_forecast(const std::string& path);
