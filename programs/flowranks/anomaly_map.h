// The six percentile flows of every feature for the day of the year of a
// forecast, and the anomaly category of any flow against them.
//
// Lookup files "p05.nc" to "p95.nc" in the lookup directory each hold one
// packed variable of one row per day of the year (row 0 is 1 January) and
// one column per feature; the first file also holds the features' ids and
// the packing shared by all six. Flows are unpacked to cubic feet per
// second, except the missing value, which stays as it is so that it can be
// recognised. Features listed in the web mask under PP_SUPPORT are left
// without categories.
//
// The map is complete when built and only read afterwards, so the chunk
// tasks may share it.
#pragma once

#include "programs/flowranks/percentile_lists.h"
#include "streamflow/environment.h"
#include "streamflow/log_manager.h"
#include "streamflow/netcdf_base.h"

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

class Anomaly_map {
public:
    Anomaly_map(const std::string& lookup_directory, const std::string& initialization_text,
                std::shared_ptr<Log_manager> log_manager, Environment_interface environment);
    virtual ~Anomaly_map() = default;
    // The lookup table points into the map's own id list.
    Anomaly_map(const Anomaly_map&) = delete;
    Anomaly_map& operator=(const Anomaly_map&) = delete;

    float get_anomaly_category(const int& id, const float& flow) const;
    // The same, looking first at the lookup column that the caller expects
    // the id in: forecasts usually list their features in the lookup files'
    // order, and this saves the search.
    float get_anomaly_category(const int& id, const float& flow, std::size_t expected_column) const;

    // Cubic metres per second from the lookup files to cubic feet per
    // second; the missing value is unpacked but not converted, so that it
    // stays recognisable.
    float unpack(const int& packed, const float& scale, const float& offset) const
    {
        if (packed == packed_fill) return static_cast<float>(packed_fill) * scale + offset;
        return (static_cast<float>(packed) * scale + offset) * cubic_feet_per_cubic_metre;
    }

    void loadwebmask(std::string path);
    void load_metadata();
    void createmap();
    void applywebfilter();

    // The missing value of the categories.
    float missing_value() const { return unpacked_fill; }
    int get_day_of_year() const { return day_of_year; }

private:
    static constexpr float cubic_feet_per_cubic_metre = 35.314667f;

    float category_of(std::span<const float> sorted_values, float flow) const;

    Percentile_lists lookup_table;
    std::vector<int> lookup_ids;
    std::vector<int> mask_ids;
    std::vector<std::string> file_names;
    std::vector<std::string> variable_names;
    Diminfo feature_dimension;
    std::shared_ptr<Log_manager> log_manager;
    Environment_interface environment;
    int packed_fill = -999900;
    float unpacked_fill = -9999.0f;
    float scale = 0.01f;
    float offset = 0.0f;
    std::string lookup_directory;
    int day_of_year = 0;
};

// The initialization date of a forecast.
class retro_data {
public:
    retro_data() = default;
    virtual ~retro_data() = default;

    // The day of the year (1 to 366) of a text that begins
    // "year-month-day", the date ending at the first "_".
    int get_day_of_yr(std::string text);
};
