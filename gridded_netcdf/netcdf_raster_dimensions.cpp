// Dimensions of the raster variable, the x and y coordinate variables and
// the valid-time and reference-time axes.
//
// Dimensions are recognised by position, never by name: (time, y, x) or
// (y, x), where a two-dimensional raster takes the file's "time" dimension
// as its valid time when there is one.
#include "foundation/string_utilities.h"
#include "gridded_netcdf/netcdf_raster_file.h"

#include <cstddef>

// Reads the data variable's dimension count and ids, then the names and lengths of x, y and valid
// time. The grid's column and row counts are set from x and y.
void Netcdf_raster_file::read_dimensions()
{
    Common::traced("Netcdf_raster_file::read_dimensions", [&] {
        call_netcdf_function(nc_inq_varndims, variable_id, &number_of_dimensions);
        // Checked before the ids are fetched, because the array below holds at most three.
        if (number_of_dimensions != 2 && number_of_dimensions != 3)
            throw Error_message("Unsupported number of dimensions for variable " + variable_name + " in " +
                                Common::readable_path(data_file_pathname));
        int dimension_ids[3] = {-1, -1, -1};
        // nc_inq_vardimid writes one id per dimension into the array, so a two-dimensional
        // variable fills only the first two.
        call_netcdf_function(nc_inq_vardimid, variable_id, &dimension_ids[0]);
        if (number_of_dimensions == 3) {
            time_dimension_id = dimension_ids[0];
            y_dimension_id = dimension_ids[1];
            x_dimension_id = dimension_ids[2];
            time_dimension_name = inquire_dimension_name(time_dimension_id);
            number_of_times = get_dimension_count(time_dimension_id);
        } else {
            // A two-dimensional variable has no time dimension of its own. A file-wide "time"
            // dimension, if there is one, lends its id, name and length.
            time_dimension_id = -1;
            y_dimension_id = dimension_ids[0];
            x_dimension_id = dimension_ids[1];
            if (dimension_exists("time")) {
                call_netcdf_function(nc_inq_dimid, std::string("time"), &time_dimension_id);
                time_dimension_name = "time";
                number_of_times = get_dimension_count(time_dimension_id);
            } else {
                time_dimension_name.clear();
                number_of_times = 0;
            }
        }
        x_dimension_name = inquire_dimension_name(x_dimension_id);
        set_number_of_columns(get_dimension_count(x_dimension_id));
        y_dimension_name = inquire_dimension_name(y_dimension_id);
        set_number_of_rows(get_dimension_count(y_dimension_id));
        // Runs after the ids and counts are all set.
        determine_chunking_behavior();
    });
}

// Fills the valid-time list, its base date, unit and bounds, then the reference-time list, from
// the time variables. read_dimensions must run first, because this checks the time variable
// against time_dimension_id and number_of_dimensions.
void Netcdf_raster_file::read_times()
{
    Common::traced("Netcdf_raster_file::read_times()", [&] {
        check_is_open();
        int unit_seconds = 0;
        std::string time_variable_dimension_name;
        int time_variable_dimension_id = -1;
        read_time_variable(time_dimension_name, datetimes, start_date, unit_seconds, time_variable_id,
                           time_variable_dimension_name, time_variable_dimension_id);
        // The count now follows the list that was read, replacing the dimension length set by
        // read_dimensions.
        number_of_times = static_cast<int>(datetimes.size());
        // A unit of 0 from the reader leaves the earlier interval in place, which is 1 second by
        // default.
        if (unit_seconds != 0) time_interval_seconds = unit_seconds;
        // This library writes every raster over (time, y, x) but defines no
        // time variable when it has no valid times; such a raster reads back
        // without valid times. A time variable over another dimension, or a
        // two-dimensional raster beside a "time" dimension without one, is
        // still refused.
        const bool own_time_axis_without_variable = number_of_dimensions == 3 && time_variable_id == -1;
        if (time_variable_dimension_id != time_dimension_id && !own_time_axis_without_variable)
            throw Error_message("Time variable '" + time_dimension_name +
                                "' does not have the same first dimension as the data variable");
        std::string bounds_name;
        // The bounds are read with the base date and unit of the valid-time axis.
        datetimes_bounds = read_time_bounds(time_dimension_name, start_date, time_interval_seconds, bounds_name);
        // An unset name becomes "forecast_reference_time" when the file has that variable, and
        // "reference_time" otherwise; a name already set is kept.
        if (reference_time_variable_name.empty())
            reference_time_variable_name =
                variable_exists("forecast_reference_time") ? "forecast_reference_time" : "reference_time";
        int reference_unit_seconds = 0;
        read_time_variable(reference_time_variable_name, reference_datetimes, reference_start_date,
                           reference_unit_seconds, reference_time_variable_id, reference_time_dimension_name,
                           reference_time_dimension_id);
        if (reference_unit_seconds != 0) reference_time_interval_seconds = reference_unit_seconds;
        // A file with valid times but no reference times gets one reference time, the valid-time
        // base date, under the dimension name "reference_time".
        if (reference_datetimes.empty() && !datetimes.empty()) {
            reference_time_dimension_name = "reference_time";
            reference_start_date = start_date;
            reference_datetimes.push_back(start_date);
        }
        // Set after the fallback, so the count includes the added date.
        number_of_reference_times = static_cast<int>(reference_datetimes.size());
    });
}

// Writes the valid-time variable, named after its dimension, and its bounds variable (for "time",
// "time_bounds"). The reference-time variable is written only when there are reference times.
void Netcdf_raster_file::put_times()
{
    Common::traced("Netcdf_raster_file::put_times", [&] {
        write_time_variable(time_dimension_name, datetimes, start_date, time_interval_seconds, time_dimension_name,
                            "time", "valid output time");
        write_time_bounds(time_dimension_name, time_dimension_name, time_dimension_name + "_bounds", datetimes_bounds,
                          start_date, time_interval_seconds);
        // Unlike read_times, an unset name always defaults to "forecast_reference_time", and the
        // name stays set on the object afterwards.
        if (reference_time_variable_name.empty()) reference_time_variable_name = "forecast_reference_time";
        if (!reference_datetimes.empty())
            write_time_variable(reference_time_variable_name, reference_datetimes, reference_start_date,
                                reference_time_interval_seconds, reference_time_dimension_name,
                                "forecast_reference_time", "forecast reference time");
    });
}

// Writes one double coordinate variable per grid axis, y then x, holding each row's or column's
// coordinate along with its CF labels.
void Netcdf_raster_file::put_coordinate_variables()
{
    Common::traced("Netcdf_raster_file::put_coordinate_variables", [&] {
        // The name and id are references, so create_variable stores the new variable ids directly
        // into y_variable_id and x_variable_id.
        struct Axis {
            const std::string& name;
            int dimension_id;
            int& variable_id;
            std::vector<double> values;
            const char* standard_name;
            const char* long_name;
            const char* units;
            const char* axis_type;
            double resolution;
        };
        std::vector<double> y_values(static_cast<std::size_t>(get_number_of_rows()));
        for (std::size_t row = 0; row < y_values.size(); ++row)
            y_values[row] = raster_row_to_y_axis_coordinate(static_cast<int>(row));
        std::vector<double> x_values(static_cast<std::size_t>(get_number_of_columns()));
        for (std::size_t column = 0; column < x_values.size(); ++column)
            x_values[column] = raster_column_to_x_axis_coordinate(static_cast<int>(column));
        // Tools that go by the CF labels (CDO among them) take a grid whose
        // axes claim to be projected metres for a projected one, so a
        // latitude-longitude grid says what its axes are.
        const bool geographic = cf_projection_name == "latitude_longitude";
        Axis axes[2] = {
            {y_dimension_name, y_dimension_id, y_variable_id, std::move(y_values),
             geographic ? "latitude" : "projection_y_coordinate", geographic ? "latitude" : "y coordinate of projection",
             geographic ? "degrees_north" : "m", "GeoY", get_y_axis_resolution()},
            {x_dimension_name, x_dimension_id, x_variable_id, std::move(x_values),
             geographic ? "longitude" : "projection_x_coordinate", geographic ? "longitude" : "x coordinate of projection",
             geographic ? "degrees_east" : "m", "GeoX", get_x_axis_resolution()},
        };
        for (auto& axis : axes) {
            create_variable(axis.name, NC_DOUBLE, 1, &axis.dimension_id, axis.variable_id);
            // Values are written in data mode, but attributes need define mode. The loop switches
            // back each time, so the file is left in define mode afterwards.
            data_mode();
            const std::size_t start = 0;
            const std::size_t count = axis.values.size();
            // Writes the whole axis at once: start 0, count equal to the number of rows or
            // columns.
            call_netcdf_function(nc_put_vara_double, axis.variable_id, &start, &count, axis.values.data());
            define_mode();
            put_attribute(axis.variable_id, "standard_name", axis.standard_name);
            put_attribute(axis.variable_id, "long_name", axis.long_name);
            put_attribute(axis.variable_id, "units", axis.units);
            put_attribute(axis.variable_id, "_CoordinateAxisType", axis.axis_type);
            // The grid spacing is stored as a double attribute next to the labels.
            put_attribute(axis.variable_id, "resolution", axis.resolution, NC_DOUBLE);
        }
    });
}
