// The header state that the one-variable NetCDF file classes (the raster and
// the station time series) hold alike: the data variable's descriptive
// attributes, how its values are stored, and its valid-time and
// reference-time axes.
//
// Each group is a plain struct with the compiler's copy and move, which the
// file classes take on as private bases: their member functions keep naming
// the fields directly, their public accessors are these ones (brought in by
// using-declarations), and moving an object moves every field of every group,
// including one added later.
//
// Clearing an object for its next output returns its state to the defaults
// except for what the next output shares (blank_for_reuse).
#pragma once

#include "foundation/date_time.h"
#include "gridded_netcdf/data_type.h"
#include "gridded_netcdf/netcdf_file.h"

#include <string>
#include <vector>

namespace Details {

struct Variable_attributes {
    std::string get_variable_name() const { return variable_name; }
    void set_variable_name(const std::string& name) { variable_name = name; }
    std::string get_data_units() const { return data_units; }
    void set_data_units(const std::string& text) { data_units = text; }
    std::string get_long_name() const { return long_name; }
    void set_long_name(const std::string& text) { long_name = text; }
    std::string get_standard_name() const { return standard_name; }
    void set_standard_name(const std::string& text) { standard_name = text; }
    std::string get_cell_methods() const { return cell_methods; }
    void set_cell_methods(const std::string& text) { cell_methods = text; }
    double get_minimum_data_value() const { return minimum_data_value; }
    void set_minimum_data_value(double value) { minimum_data_value = value; }
    double get_maximum_data_value() const { return maximum_data_value; }
    void set_maximum_data_value(double value) { maximum_data_value = value; }
    double get_no_data_value() const { return no_data_value; }
    void set_no_data_value(double value) { no_data_value = value; }

    std::string variable_name;
    std::string data_units;
    // The "long_name" text (a file's "description" stands in for it).
    std::string long_name;
    std::string standard_name;
    std::string cell_methods;
    double minimum_data_value = 0.0;
    double maximum_data_value = 0.0;
    // The same number in the stored values and in the values handed out.
    double no_data_value = 0.0;
};

// How the values are stored: their type, and the scale and offset of packed
// values.
struct Packing {
    Data_type get_data_type() const { return data_type; }
    void set_data_type(Data_type type) { data_type = type; }
    double get_add_offset() const { return add_offset; }
    void set_add_offset(double value) { add_offset = value; }
    double get_scale_factor() const { return scale_factor; }
    void set_scale_factor(double value) { scale_factor = value; }

    bool packed() const { return Netcdf_file::is_packed(scale_factor, add_offset); }

    double add_offset = 0.0;
    double scale_factor = 1.0;
    Data_type data_type = Data_type::float32;
};

// The interval setters belong to the file classes: refusing an interval names
// the file.
struct Time_axes {
    std::string get_time_dimension_name() const { return time_dimension_name; }
    void set_time_dimension_name(const std::string& name) { time_dimension_name = name; }
    std::string get_reference_time_dimension_name() const { return reference_time_dimension_name; }
    void set_reference_time_dimension_name(const std::string& name) { reference_time_dimension_name = name; }
    std::string get_reference_time_variable_name() const { return reference_time_variable_name; }
    void set_reference_time_variable_name(const std::string& name) { reference_time_variable_name = name; }
    int get_number_of_times() const { return number_of_times; }
    void set_number_of_times(int count) { number_of_times = count; }
    int get_number_of_reference_times() const { return number_of_reference_times; }
    void set_number_of_reference_times(int count) { number_of_reference_times = count; }
    Time::Date_time get_start_date() const { return start_date; }
    void set_start_date(const Time::Date_time& date) { start_date = date; }
    Time::Date_time get_reference_start_date() const { return reference_start_date; }
    void set_reference_start_date(const Time::Date_time& date) { reference_start_date = date; }
    std::vector<Time::Date_time> get_datetimes() const { return datetimes; }
    // Sets number_of_times to the list's length.
    void set_datetimes(std::vector<Time::Date_time> dates);
    std::vector<Time::Date_time> get_datetimes_bounds() const { return datetimes_bounds; }
    // Stores the list, then refuses one that is neither empty nor two dates
    // (start, end) per valid time; a refused list stays stored.
    void set_datetimes_bounds(std::vector<Time::Date_time> bounds);
    std::vector<Time::Date_time> get_reference_datetimes() const { return reference_datetimes; }
    // Sets number_of_reference_times to the list's length.
    void set_reference_datetimes(const std::vector<Time::Date_time>& dates);
    int get_time_interval_seconds() const { return time_interval_seconds; }
    int get_reference_time_interval_seconds() const { return reference_time_interval_seconds; }

    // The valid-time dimension's name is also its variable's; empty when
    // there is no valid-time axis.
    std::string time_dimension_name;
    std::string reference_time_dimension_name;
    std::string reference_time_variable_name;
    // 0 defines an unlimited dimension.
    int number_of_times = 0;
    int number_of_reference_times = 0;
    // The base dates of the axes (the date after " since " in their units);
    // this one marks a date never set.
    Time::Date_time start_date{1753, 1, 1, 0, 0, 0};
    std::vector<Time::Date_time> datetimes;
    // Empty, or a start and an end for every valid time.
    std::vector<Time::Date_time> datetimes_bounds;
    Time::Date_time reference_start_date{1753, 1, 1, 0, 0, 0};
    std::vector<Time::Date_time> reference_datetimes;
    // The units of the axes in seconds: 1, 60, 3600 or 86400.
    int reference_time_interval_seconds = 1;
    int time_interval_seconds = 1;
};

// The state of a file object (a struct built on the groups above) cleared for
// the object's next output: every field at its default, except the packing,
// the start dates of the time axes and the number of dimensions as read,
// which the next output shares with the last.
template <typename State>
State blank_for_reuse(const State& state)
{
    State blank;
    static_cast<Packing&>(blank) = state;
    blank.start_date = state.start_date;
    blank.reference_start_date = state.reference_start_date;
    blank.number_of_dimensions = state.number_of_dimensions;
    return blank;
}

}  // namespace Details
