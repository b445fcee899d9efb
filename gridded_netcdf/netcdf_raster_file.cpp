/*
 * Builds, closes, clears and copies raster file objects over one NetCDF data variable. A
 * constructor given a variable reads its header through read_header, which opens the file when it
 * is closed and closes it again if reading fails. The header is read in a fixed order: variable
 * information, dimensions, grid mapping, then times. close drops every dimension and variable id.
 * clear returns the header state to its defaults for the next output but keeps the grid, the
 * packing, the base dates of the time axes and the number of dimensions.
 */
#include "gridded_netcdf/netcdf_raster_file.h"

#include "foundation/string_utilities.h"

#include <utility>

Netcdf_raster_file::Netcdf_raster_file() = default;

Netcdf_raster_file::Netcdf_raster_file(const std::string& path) : Netcdf_file(path) {}

Netcdf_raster_file::Netcdf_raster_file(const std::string& path, const std::string& variable) : Netcdf_file(path)
{
    Common::traced("Netcdf_raster_file::Netcdf_raster_file", [&] { read_header(path, variable); });
}

// The grid is copied, not moved. The source is then cleared, which keeps its grid but blanks the
// rest of its header state and drops its buffered rows.
Netcdf_raster_file::Netcdf_raster_file(Netcdf_raster_file&& other)
    : Netcdf_file(std::move(other)),
      Geometry::Grid(static_cast<const Geometry::Grid&>(other)),
      Details::Raster_file_state(std::move(other))
{
    // The cached block starts empty: it is cheap to read again and keeping
    // it would tie the new object to rows read through the old one.
    Common::traced("Netcdf_raster_file::Netcdf_raster_file", [&] { other.clear(); });
}

Netcdf_raster_file::~Netcdf_raster_file()
{
    // A failing close is reported, never thrown out of the destructor.
    try {
        close();
    } catch (...) {
        report_close_failure("Netcdf_raster_file::~Netcdf_raster_file");
    }
}

// -1 marks an id not yet taken from an open file.
void Netcdf_raster_file::reset_ids()
{
    x_dimension_id = -1;
    y_dimension_id = -1;
    time_dimension_id = -1;
    reference_time_dimension_id = -1;
    x_variable_id = -1;
    y_variable_id = -1;
    time_variable_id = -1;
    reference_time_variable_id = -1;
    grid_mapping_variable_id = -1;
    variable_id = -1;
}

void Netcdf_raster_file::close()
{
    Common::traced("Netcdf_raster_file::close", [&] {
        Netcdf_file::close();
        // Runs after the base close, so no id from the closed file survives.
        reset_ids();
    });
}

void Netcdf_raster_file::clear()
{
    Common::traced("Netcdf_raster_file::clear", [&] {
        Netcdf_file::clear();
        // The grid, a base of its own, is kept too.
        static_cast<Details::Raster_file_state&>(*this) =
            Details::blank_for_reuse<Details::Raster_file_state>(*this);
        clear_buffered_rows();
    });
}

void Netcdf_raster_file::reset_minmax()
{
    // Leaves the minimum at the type's largest value and the maximum at its negative, or at 0 for
    // unsigned types, so the range starts empty.
    const int type = Details::convert_netcdf_type(data_type);
    const double largest = Details::netcdf_data_type_max_value(type);
    minimum_data_value = largest;
    maximum_data_value = Details::is_unsigned_type(type) ? 0.0 : -largest;
}

void Netcdf_raster_file::read_header(const std::string& variable)
{
    Common::traced("Netcdf_raster_file::read_header", [&] {
        check_is_open();
        // No row of an earlier variable may ever be served for this one.
        clear_buffered_rows();
        // Stored before the check, so the name of a variable that is not found stays on the
        // object.
        variable_name = variable;
        if (!variable_exists(variable))
            throw Error_message("Variable " + variable + " was not found in " +
                                Common::readable_path(data_file_pathname));
        read_variable_info();
        read_dimensions();
        read_grid_mapping();
        read_times();
    });
}

void Netcdf_raster_file::read_header(const std::string& path, const std::string& variable)
{
    Common::traced("Netcdf_raster_file::read_header", [&] {
        const bool opened_here = is_closed();
        if (opened_here) {
            // A pathname already set wins over path. The file is opened only if it was closed, and
            // only then is it closed on failure.
            if (data_file_pathname.empty()) set_data_file_pathname(path);
            open_read_only();
        }
        try {
            read_header(variable);
        } catch (...) {
            if (opened_here) close();
            throw;
        }
    });
}

void Netcdf_raster_file::copy_header_contents_from(const Netcdf_raster_file& other)
{
    Common::traced("Netcdf_raster_file::copy_header_contents_from", [&] {
        // The base copies its own part first; the rest is copied field by field.
        Netcdf_file::copy_header_contents_from(other);
        copy_grid(other);
        set_cf_projection_name(other.cf_projection_name);
        earth_radius = other.earth_radius;
        false_easting = other.false_easting;
        false_northing = other.false_northing;
        longitude_of_central_meridian = other.longitude_of_central_meridian;
        latitude_of_projection_origin = other.latitude_of_projection_origin;
        standard_parallels = other.standard_parallels;
        grid_mapping_variable = other.grid_mapping_variable;
        data_type = other.data_type;
        data_units = other.data_units;
        long_name = other.long_name;
        set_flags(other.flag_values, other.flag_meanings);
        minimum_data_value = other.minimum_data_value;
        maximum_data_value = other.maximum_data_value;
        no_data_value = other.no_data_value;
        scale_factor = other.scale_factor;
        add_offset = other.add_offset;
        standard_name = other.standard_name;
        variable_name = other.variable_name;
        x_dimension_name = other.x_dimension_name;
        y_dimension_name = other.y_dimension_name;
        // The valid times are set before their bounds, which are checked against the count; the
        // copied count then replaces the list length.
        set_datetimes(other.datetimes);
        set_datetimes_bounds(other.datetimes_bounds);
        number_of_times = other.number_of_times;
        set_time_interval_seconds(other.time_interval_seconds);
        number_of_reference_times = other.number_of_reference_times;
        reference_time_dimension_name = other.reference_time_dimension_name;
        reference_time_variable_name = other.reference_time_variable_name;
        reference_datetimes = other.reference_datetimes;
        reference_start_date = other.reference_start_date;
        set_reference_time_interval_seconds(other.reference_time_interval_seconds);
        start_date = other.start_date;
        time_dimension_name = other.time_dimension_name;
    });
}
