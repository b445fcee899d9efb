// One data variable of a station time-series NetCDF file: a station
// dimension, optionally a valid-time dimension, a station-identifier
// variable, a valid-time axis with optional bounds and a forecast
// reference-time axis.
//
// Values lie station-major: all times of the first station, then all times of
// the second. Packed values are unpacked when read, except that a value equal
// to the stored no-data value stays as stored, so callers find missing values
// by comparing with get_no_data_value().
#pragma once

#include "foundation/date_time.h"
#include "gridded_netcdf/data_type.h"
#include "gridded_netcdf/netcdf_file.h"
#include "gridded_netcdf/netcdf_header_state.h"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace Details {

// Everything a station file holds beyond the file itself, so that a move
// carries all of it at once.
struct Station_file_state : Variable_attributes, Packing, Time_axes {
    // A writer that has read no header writes a station-by-time variable.
    int number_of_dimensions = 2;
    int station_dimension_id = -1;
    int time_dimension_id = -1;
    int reference_time_dimension_id = -1;
    int variable_id = -1;
    std::string station_dimension_name;
    int number_of_stations = 0;
    // Named by the valid-time variable's "bounds" attribute.
    std::string time_bounds_variable_name;
    // The identifier variable last written, named by the time series'
    // "coordinates" attribute.
    std::string station_variable_name;
};

}  // namespace Details

class Netcdf_station_file : public Netcdf_file, private Details::Station_file_state {
    using State = Details::Station_file_state;

public:
    Netcdf_station_file();
    explicit Netcdf_station_file(const std::string& path);
    Netcdf_station_file(const std::string& path, const std::string& variable);
    Netcdf_station_file(Netcdf_station_file&& other);
    ~Netcdf_station_file();

    void close();

    void read_header(const std::string& variable);
    void read_header(const std::string& path, const std::string& variable);
    std::vector<int> read_stations(const std::string& variable);
    std::map<int, std::size_t> read_station_map(const std::string& variable);
    std::vector<double> read_variable(const std::string& variable);
    std::vector<double> read_variable();
    std::vector<double> read_variable(const std::string& variable, int time_index);

    // The header state shared with the raster file class
    // (netcdf_header_state.h).
    using State::get_variable_name, State::set_variable_name, State::get_data_units, State::set_data_units,
        State::get_long_name, State::set_long_name, State::get_standard_name, State::set_standard_name,
        State::get_cell_methods, State::set_cell_methods, State::get_minimum_data_value,
        State::set_minimum_data_value, State::get_maximum_data_value, State::set_maximum_data_value,
        State::get_no_data_value, State::set_no_data_value;
    using State::get_data_type, State::set_data_type, State::get_add_offset, State::set_add_offset,
        State::get_scale_factor, State::set_scale_factor;
    using State::get_time_dimension_name, State::set_time_dimension_name, State::get_reference_time_dimension_name,
        State::set_reference_time_dimension_name, State::get_reference_time_variable_name,
        State::set_reference_time_variable_name, State::get_number_of_times, State::set_number_of_times,
        State::get_number_of_reference_times, State::set_number_of_reference_times, State::get_start_date,
        State::set_start_date, State::get_reference_start_date, State::set_reference_start_date,
        State::get_datetimes, State::set_datetimes, State::get_datetimes_bounds, State::set_datetimes_bounds,
        State::get_reference_datetimes, State::set_reference_datetimes, State::get_time_interval_seconds,
        State::get_reference_time_interval_seconds;
    // 0 and 1 store 1; only 1, 60, 3600 and 86400 are accepted.
    void set_time_interval_seconds(int seconds) { time_interval_seconds = normalised_time_interval(seconds); }
    void set_reference_time_interval_seconds(int seconds)
    {
        reference_time_interval_seconds = normalised_time_interval(seconds);
    }

    std::string get_station_dimension_name() const { return station_dimension_name; }
    void set_station_dimension_name(const std::string& name) { station_dimension_name = name; }
    int get_number_of_stations() const { return number_of_stations; }
    void set_number_of_stations(int count) { number_of_stations = count; }

    void put_times();
    void create_station_variable();
    void write_stations(const std::string& variable, const std::vector<int>& identifiers);
    void write_timeseries_values(const std::string& variable, const std::vector<float>& values);

    // Returns the object to an empty state for reuse; forgets an open file
    // without closing it.
    void clear();

protected:
    void do_create() override;
    void do_update_header() override;

private:
    void read_variable_info();
    void read_dimensions();
    void read_times();
    // Looks the data variable up and takes its dimensions; returns its id.
    int read_data_dimensions(const std::string& variable);
    // Takes the station and time dimensions of a data variable; false when
    // it has neither 1 nor 2 dimensions.
    bool take_data_dimensions(int varid);
    void unpack(std::vector<double>& values) const;
};
