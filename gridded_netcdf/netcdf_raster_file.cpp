#include "gridded_netcdf/netcdf_raster_file.h"

#include <utility>

Netcdf_raster_file::Netcdf_raster_file() = default;

Netcdf_raster_file::Netcdf_raster_file(const std::string& path) : Netcdf_file(path) {}

Netcdf_raster_file::Netcdf_raster_file(const std::string& path, const std::string& variable) : Netcdf_file(path)
{
    Common::traced("Netcdf_raster_file::Netcdf_raster_file", [&] { read_header(path, variable); });
}

Netcdf_raster_file::Netcdf_raster_file(Netcdf_raster_file&& other)
    : Netcdf_file(std::move(other)),
      Geometry::Grid(static_cast<const Geometry::Grid&>(other)),
      number_of_dimensions(other.number_of_dimensions),
      x_dimension_id(other.x_dimension_id),
      y_dimension_id(other.y_dimension_id),
      time_dimension_id(other.time_dimension_id),
      reference_time_dimension_id(other.reference_time_dimension_id),
      x_variable_id(other.x_variable_id),
      y_variable_id(other.y_variable_id),
      time_variable_id(other.time_variable_id),
      reference_time_variable_id(other.reference_time_variable_id),
      grid_mapping_variable_id(other.grid_mapping_variable_id),
      variable_id(other.variable_id),
      chunked(other.chunked),
      chunk_sizes(std::move(other.chunk_sizes)),
      variable_name(std::move(other.variable_name)),
      reference_time_variable_name(std::move(other.reference_time_variable_name)),
      x_dimension_name(std::move(other.x_dimension_name)),
      y_dimension_name(std::move(other.y_dimension_name)),
      time_dimension_name(std::move(other.time_dimension_name)),
      reference_time_dimension_name(std::move(other.reference_time_dimension_name)),
      data_units(std::move(other.data_units)),
      description(std::move(other.description)),
      standard_name(std::move(other.standard_name)),
      cell_methods(std::move(other.cell_methods)),
      minimum_data_value(other.minimum_data_value),
      maximum_data_value(other.maximum_data_value),
      no_data_value(other.no_data_value),
      add_offset(other.add_offset),
      scale_factor(other.scale_factor),
      data_type(other.data_type),
      flag_values(std::move(other.flag_values)),
      flag_meanings(std::move(other.flag_meanings)),
      buffered_reading(other.buffered_reading),
      number_of_times(other.number_of_times),
      number_of_reference_times(other.number_of_reference_times),
      start_date(other.start_date),
      datetimes(std::move(other.datetimes)),
      datetimes_bounds(std::move(other.datetimes_bounds)),
      reference_start_date(other.reference_start_date),
      reference_datetimes(std::move(other.reference_datetimes)),
      reference_time_interval_seconds(other.reference_time_interval_seconds),
      time_interval_seconds(other.time_interval_seconds),
      grid_mapping_variable(std::move(other.grid_mapping_variable)),
      cf_projection_name(std::move(other.cf_projection_name)),
      standard_parallels(std::move(other.standard_parallels)),
      longitude_of_central_meridian(other.longitude_of_central_meridian),
      latitude_of_projection_origin(other.latitude_of_projection_origin),
      earth_radius(other.earth_radius),
      false_easting(other.false_easting),
      false_northing(other.false_northing),
      omit_output_geometry_requested(other.omit_output_geometry_requested)
{
    // The cached block starts empty: it is cheap to read again and keeping
    // it would tie the new object to rows read through the old one.
    Common::traced("Netcdf_raster_file::Netcdf_raster_file", [&] { other.clear(); });
}

Netcdf_raster_file::~Netcdf_raster_file()
{
    try {
        close();
    } catch (...) {
        report_close_failure("Netcdf_raster_file::~Netcdf_raster_file");
    }
}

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
        reset_ids();
    });
}

void Netcdf_raster_file::clear()
{
    Common::traced("Netcdf_raster_file::clear", [&] {
        Netcdf_file::clear();
        reset_ids();
        chunked = false;
        chunk_sizes.clear();
        unfiltered_chunk_rows = 0;
        variable_name.clear();
        reference_time_variable_name.clear();
        x_dimension_name.clear();
        y_dimension_name.clear();
        time_dimension_name.clear();
        reference_time_dimension_name.clear();
        data_units.clear();
        description.clear();
        standard_name.clear();
        cell_methods.clear();
        minimum_data_value = 0;
        maximum_data_value = 0;
        no_data_value = 0;
        flag_values.clear();
        flag_meanings.clear();
        buffered_reading = false;
        clear_buffered_rows();
        number_of_times = 0;
        number_of_reference_times = 0;
        time_interval_seconds = 1;
        reference_time_interval_seconds = 1;
        datetimes.clear();
        datetimes_bounds.clear();
        reference_datetimes.clear();
        grid_mapping_variable.clear();
        cf_projection_name.clear();
        standard_parallels.clear();
        longitude_of_central_meridian = Geometry::Longitude(0.0);
        latitude_of_projection_origin = Geometry::Latitude(0.0);
        earth_radius = 0;
        false_easting = 0;
        false_northing = 0;
        omit_output_geometry_requested = false;
    });
}

void Netcdf_raster_file::reset_minmax()
{
    const int type = Details::convert_netcdf_type(data_type);
    const double largest = Details::netcdf_data_type_max_value(type);
    minimum_data_value = largest;
    maximum_data_value = Details::is_unsigned_type(type) ? 0.0 : -largest;
}

void Netcdf_raster_file::set_datetimes(std::vector<Time::Date_time> dates)
{
    datetimes = std::move(dates);
    number_of_times = static_cast<int>(datetimes.size());
}

void Netcdf_raster_file::set_datetimes_bounds(std::vector<Time::Date_time> bounds)
{
    datetimes_bounds = std::move(bounds);
    check_datetimes_bounds(datetimes_bounds, number_of_times);
}

void Netcdf_raster_file::set_reference_datetimes(const std::vector<Time::Date_time>& dates)
{
    reference_datetimes = dates;
    number_of_reference_times = static_cast<int>(reference_datetimes.size());
}

void Netcdf_raster_file::set_time_interval_seconds(int seconds)
{
    time_interval_seconds = normalised_time_interval(seconds);
}

void Netcdf_raster_file::set_reference_time_interval_seconds(int seconds)
{
    reference_time_interval_seconds = normalised_time_interval(seconds);
}

void Netcdf_raster_file::read_header(const std::string& variable)
{
    Common::traced("Netcdf_raster_file::read_header", [&] {
        check_is_open();
        // No row of an earlier variable may ever be served for this one.
        clear_buffered_rows();
        variable_name = variable;
        if (!variable_exists(variable))
            throw Error_message("Variable " + variable + " was not found in " + data_file_pathname);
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
        description = other.description;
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
