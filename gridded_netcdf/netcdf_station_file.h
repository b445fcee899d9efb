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

#include <cstddef>
#include <map>
#include <string>
#include <vector>

class Netcdf_station_file : public Netcdf_file {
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

    std::string get_variable_name() const { return variable_name; }
    std::string get_station_dimension_name() const { return station_dimension_name; }
    std::string get_time_dimension_name() const { return time_dimension_name; }
    std::string get_reference_time_dimension_name() const { return reference_time_dimension_name; }
    std::string get_reference_time_variable_name() const { return reference_time_variable_name; }
    std::string get_data_units() const { return data_units; }
    std::string get_long_name() const { return long_name; }
    std::string get_standard_name() const { return standard_name; }
    std::string get_cell_methods() const { return cell_methods; }
    double get_minimum_data_value() const { return minimum_data_value; }
    double get_maximum_data_value() const { return maximum_data_value; }
    double get_no_data_value() const { return no_data_value; }
    double get_add_offset() const { return add_offset; }
    double get_scale_factor() const { return scale_factor; }
    Data_type get_data_type() const { return data_type; }
    int get_number_of_stations() const { return number_of_stations; }
    int get_number_of_times() const { return number_of_times; }
    int get_number_of_reference_times() const { return number_of_reference_times; }
    Time::Date_time get_start_date() const { return start_date; }
    std::vector<Time::Date_time> get_datetimes() const { return datetimes; }
    std::vector<Time::Date_time> get_datetimes_bounds() const { return datetimes_bounds; }
    Time::Date_time get_reference_start_date() const { return reference_start_date; }
    std::vector<Time::Date_time> get_reference_datetimes() const { return reference_datetimes; }
    int get_time_interval_seconds() const { return time_interval_seconds; }
    int get_reference_time_interval_seconds() const { return reference_time_interval_seconds; }

    void set_variable_name(const std::string& name) { variable_name = name; }
    void set_station_dimension_name(const std::string& name) { station_dimension_name = name; }
    void set_time_dimension_name(const std::string& name) { time_dimension_name = name; }
    void set_reference_time_dimension_name(const std::string& name) { reference_time_dimension_name = name; }
    void set_reference_time_variable_name(const std::string& name) { reference_time_variable_name = name; }
    void set_data_units(const std::string& text) { data_units = text; }
    void set_long_name(const std::string& text) { long_name = text; }
    void set_standard_name(const std::string& text) { standard_name = text; }
    void set_cell_methods(const std::string& text) { cell_methods = text; }
    void set_minimum_data_value(double value) { minimum_data_value = value; }
    void set_maximum_data_value(double value) { maximum_data_value = value; }
    void set_no_data_value(double value) { no_data_value = value; }
    void set_add_offset(double value) { add_offset = value; }
    void set_scale_factor(double value) { scale_factor = value; }
    void set_data_type(Data_type type) { data_type = type; }
    void set_number_of_stations(int count) { number_of_stations = count; }
    void set_number_of_times(int count) { number_of_times = count; }
    void set_number_of_reference_times(int count) { number_of_reference_times = count; }
    void set_start_date(const Time::Date_time& date) { start_date = date; }
    void set_reference_start_date(const Time::Date_time& date) { reference_start_date = date; }
    void set_datetimes(std::vector<Time::Date_time> list);
    // Keeps the list even when it refuses it for its length.
    void set_datetimes_bounds(std::vector<Time::Date_time> list);
    void set_reference_datetimes(const std::vector<Time::Date_time>& list);
    // 0 and 1 store 1; only 1, 60, 3600 and 86400 are accepted.
    void set_time_interval_seconds(int seconds);
    void set_reference_time_interval_seconds(int seconds);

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

    // A writer that has read no header writes a station-by-time variable.
    int number_of_dimensions = 2;
    int station_dimension_id = -1;
    int time_dimension_id = -1;
    int reference_time_dimension_id = -1;
    int variable_id = -1;
    std::string variable_name;
    std::string station_dimension_name;
    std::string time_dimension_name;
    std::string reference_time_dimension_name;
    std::string reference_time_variable_name;
    std::string data_units;
    std::string long_name;
    std::string standard_name;
    std::string cell_methods;
    double minimum_data_value = 0.0;
    double maximum_data_value = 0.0;
    double no_data_value = 0.0;
    double add_offset = 0.0;
    double scale_factor = 1.0;
    Data_type data_type = Data_type::float32;
    int number_of_stations = 0;
    int number_of_times = 0;
    int number_of_reference_times = 0;
    std::string time_bounds_variable_name;
    Time::Date_time start_date{1753, 1, 1, 0, 0, 0};
    std::vector<Time::Date_time> datetimes;
    std::vector<Time::Date_time> datetimes_bounds;
    Time::Date_time reference_start_date{1753, 1, 1, 0, 0, 0};
    std::vector<Time::Date_time> reference_datetimes;
    int reference_time_interval_seconds = 1;
    int time_interval_seconds = 1;
    // The identifier variable last written, named by the time series'
    // "coordinates" attribute.
    std::string station_variable_name;
};
