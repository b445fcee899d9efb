#include "programs/tilepaint/channel_values.h"

#include "foundation/allocation_failure.h"
#include "foundation/stat.h"
#include "foundation/string_utilities.h"
#include "foundation/user_message_output.h"
#include "gridded_netcdf/netcdf_station_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

std::map<int, float> get_channel_data(const std::string& input_path, const std::string& input_variable,
                                      unsigned int time_index, const std::string& station_path,
                                      const std::string& station_variable, Time::Date_time& initialization_time,
                                      Time::Date_time& valid_time, std::vector<Time::Date_time>& bounds,
                                      float& no_data)
{
    return Common::traced("get_channel_data", [&] {
        Common::report(Notification_message("Reading variable " + Common::double_quote(station_variable) + " from " +
                                            Common::readable_path(station_path)));
        std::vector<int> stations;
        {
            Netcdf_station_file station_file(station_path);
            stations = station_file.read_stations(station_variable);
        }
        Common::report(Notification_message("Reading variable " + Common::double_quote(input_variable) +
                                            " time index " + std::to_string(time_index) + " from " +
                                            Common::readable_path(input_path)));
        Netcdf_station_file input(input_path);
        // The index must name a valid time of the input: a one-dimensional
        // variable is read whatever the index, and a list shorter than the
        // index has no entry to take the valid time from.
        if (!input.variable_exists(input_variable))
            throw Error_message("Data variable '" + input_variable + "' is missing from NetCDF file " +
                                Common::readable_path(input_path));
        input.read_header(input_variable);
        const std::vector<Time::Date_time> datetimes = input.get_datetimes();
        if (time_index >= datetimes.size())
            throw Error_message("Time index " + std::to_string(time_index) + " is out of range for variable " +
                                Common::double_quote(input_variable) + " in " + Common::readable_path(input_path) +
                                ", which has " + std::to_string(datetimes.size()) + " valid times");
        const std::vector<double> values = input.read_variable(input_variable, static_cast<int>(time_index));
        if (values.size() != stations.size())
            throw Error_message("The station variable " + Common::double_quote(station_variable) + " in " +
                                Common::readable_path(station_path) + " and the data variable " +
                                Common::double_quote(input_variable) + " in " + Common::readable_path(input_path) +
                                " are not the same size");
        valid_time = datetimes[time_index];
        initialization_time = input.get_reference_datetimes().at(0);
        no_data = static_cast<float>(input.get_no_data_value());
        bounds.clear();
        // The file reads name their own failed allocations; the map of
        // station values takes as much memory again, several times over.
        std::map<int, float> result = Common::name_allocation_failure(input_variable, input_path, [&] {
            std::map<int, float> by_station;
            // Station files usually list ascending ids: the hint makes each
            // insertion constant time then, and costs nothing otherwise.
            for (std::size_t i = 0; i < stations.size(); ++i)
                by_station.insert_or_assign(by_station.end(), stations[i], static_cast<float>(values[i]));
            return by_station;
        });
        Common::report(Notification_message("Finished reading channel data"));
        return result;
    });
}

void reset_cached_file(const std::string& station_path, const std::string& cache_path)
{
    Common::traced("reset_cached_file", [&] {
        if (station_path.empty() || cache_path.empty()) return;
        const Common::Stat station(station_path);
        const Common::Stat cache(cache_path);
        if (!station.exists || !cache.exists) return;
        if (!(station.get_modification_time() > cache.get_modification_time())) return;
        // The cache is one file the program wrote; whatever else stands at
        // its path (a directory above all) is the user's and stays.
        if (!S_ISREG(cache.status.st_mode))
            throw Error_message("Cached channel file " + Common::quoted_path(cache_path) +
                                " is not a regular file and is never removed");
        Common::report(Notification_message("Removing old cached channel file due to newer station file"));
        if (std::remove(cache_path.c_str()) != 0)
            throw System_error_message("Unable to remove old cached channel file " + Common::quoted_path(cache_path),
                                       errno);
    });
}
