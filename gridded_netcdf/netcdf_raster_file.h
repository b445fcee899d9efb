// One CF raster variable of a NetCDF file: values over (time, y, x) when
// written and over (time, y, x) or (y, x) when read, with its grid mapping,
// x and y coordinate variables, valid-time and reference-time axes, packing,
// no-data and flag attributes.
//
// The object is at once the file (Netcdf_file) and the raster's lattice
// (Geometry::Grid) and keeps the two in step: reading a header sets the grid
// from the file, creating a file writes the grid into it. It is movable but
// not copyable, and clear() readies a used object for the next output.
//
// The implementation is split by concept:
//   netcdf_raster_file.cpp            lifecycle, accessors, header read and copy
//   netcdf_raster_variable.cpp        the raster variable and its attributes
//   netcdf_raster_dimensions.cpp      dimensions, coordinate variables, time axes
//   netcdf_raster_grid_mapping.cpp    grid mappings, proj4 and Esri texts
//   netcdf_raster_alignment.cpp       whether two rasters share their cells
//   netcdf_raster_rows.cpp            reading rows through the row cache, writing rows
#pragma once

#include "foundation/date_time.h"
#include "geometry/angle.h"
#include "geometry/grid.h"
#include "gridded_netcdf/data_type.h"
#include "gridded_netcdf/netcdf_file.h"
#include "gridded_netcdf/netcdf_header_state.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace Details {

// Everything a raster holds beyond its file and its grid, so that a move
// carries all of it at once. The ids are valid only for the file open now.
struct Raster_file_state : Variable_attributes, Packing, Time_axes {
    // 2 (y, x) or 3 (time, y, x) as read.
    int number_of_dimensions = 0;
    int x_dimension_id = -1;
    int y_dimension_id = -1;
    int time_dimension_id = -1;
    int reference_time_dimension_id = -1;
    int x_variable_id = -1;
    int y_variable_id = -1;
    int time_variable_id = -1;
    int reference_time_variable_id = -1;
    int grid_mapping_variable_id = -1;
    int variable_id = -1;
    bool chunked = false;
    std::vector<std::size_t> chunk_sizes;
    // 0: new variables deflated in chunks of one row (set_unfiltered_chunk_rows).
    std::size_t unfiltered_chunk_rows = 0;
    // Single-row reads go through the row cache.
    bool buffered_reading = false;
    // Also the names of the coordinate variables.
    std::string x_dimension_name;
    std::string y_dimension_name;
    std::vector<double> flag_values;
    std::vector<std::string> flag_meanings;
    std::string grid_mapping_variable;
    std::string cf_projection_name;
    std::vector<Geometry::Latitude> standard_parallels;
    Geometry::Longitude longitude_of_central_meridian = Geometry::Longitude(0.0);
    Geometry::Latitude latitude_of_projection_origin = Geometry::Latitude(0.0);
    double earth_radius = 0;
    double false_easting = 0;
    double false_northing = 0;
    bool omit_output_geometry_requested = false;
};

}  // namespace Details

class Netcdf_raster_file : public Netcdf_file, public Geometry::Grid, private Details::Raster_file_state {
    using State = Details::Raster_file_state;

public:
    Netcdf_raster_file();
    // Opens the file read-only with its global attributes; no raster header.
    explicit Netcdf_raster_file(const std::string& path);
    // Opens the file and reads the header of one variable.
    Netcdf_raster_file(const std::string& path, const std::string& variable);
    Netcdf_raster_file(Netcdf_raster_file&& other);
    Netcdf_raster_file(const Netcdf_raster_file&) = delete;
    Netcdf_raster_file& operator=(const Netcdf_raster_file&) = delete;
    Netcdf_raster_file& operator=(Netcdf_raster_file&&) = delete;
    // Closes the file and never throws; a failure is reported as a message.
    ~Netcdf_raster_file();

    // Header reading and copying.
    void read_header(const std::string& variable);
    // Opens the object's own path (or `path` when it holds none) when the
    // file is closed; closes it again when the read fails.
    void read_header(const std::string& path, const std::string& variable);
    void copy_header_contents_from(const Netcdf_raster_file& other);

    void close();
    // Forgets the file without closing it and blanks the header for the next
    // output; the grid, data type, packing and start dates are kept.
    void clear();

    // Starts the running extremes: the type's largest value as minimum, its
    // negative (signed and float types) or 0 (unsigned types) as maximum.
    void reset_minmax();

    // The header state shared with the station file class
    // (netcdf_header_state.h).
    using State::get_variable_name, State::set_variable_name, State::get_data_units, State::set_data_units,
        State::get_standard_name, State::set_standard_name, State::get_cell_methods, State::set_cell_methods,
        State::get_minimum_data_value, State::set_minimum_data_value, State::get_maximum_data_value,
        State::set_maximum_data_value, State::get_no_data_value, State::set_no_data_value;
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
    // 0 and 1 store 1; 60, 3600 and 86400 store themselves; anything else is
    // refused and the member kept.
    void set_time_interval_seconds(int seconds) { time_interval_seconds = normalised_time_interval(seconds); }
    void set_reference_time_interval_seconds(int seconds)
    {
        reference_time_interval_seconds = normalised_time_interval(seconds);
    }
    // The raster's name for the "long_name" text.
    std::string get_description() const { return long_name; }
    void set_description(const std::string& text) { long_name = text; }

    std::string get_x_dimension_name() const { return x_dimension_name; }
    void set_x_dimension_name(const std::string& name) { x_dimension_name = name; }
    std::string get_y_dimension_name() const { return y_dimension_name; }
    void set_y_dimension_name(const std::string& name) { y_dimension_name = name; }
    std::string get_grid_mapping_variable() const { return grid_mapping_variable; }
    void set_grid_mapping_variable(const std::string& name) { grid_mapping_variable = name; }
    std::string get_cf_projection_name() const { return cf_projection_name; }
    std::vector<double> get_flag_values() const { return flag_values; }
    std::vector<std::string> get_flag_meanings() const { return flag_meanings; }
    Geometry::Longitude get_longitude_of_central_meridian() const { return longitude_of_central_meridian; }
    void set_longitude_of_central_meridian(const Geometry::Longitude& value) { longitude_of_central_meridian = value; }
    Geometry::Latitude get_latitude_of_projection_origin() const { return latitude_of_projection_origin; }
    void set_latitude_of_projection_origin(const Geometry::Latitude& value) { latitude_of_projection_origin = value; }
    double get_earth_radius() const { return earth_radius; }
    void set_earth_radius(double metres) { earth_radius = metres; }
    double get_false_easting() const { return false_easting; }
    void set_false_easting(double metres) { false_easting = metres; }
    double get_false_northing() const { return false_northing; }
    void set_false_northing(double metres) { false_northing = metres; }
    // Recorded for the caller; nothing consults it.
    void omit_output_geometry(bool omit) { omit_output_geometry_requested = omit; }

    // The raster variable and its attributes.
    void create_raster_variable();
    // How create_raster_variable stores the values: by default deflated in
    // chunks of one row; with chunk_rows above 0, unfiltered in chunks of
    // that many rows, for rasters read far more often than written whose
    // values deflate poorly, which are then read without inflating a chunk.
    void set_unfiltered_chunk_rows(std::size_t chunk_rows) { unfiltered_chunk_rows = chunk_rows; }
    void read_variable_info();
    void set_flags(const std::vector<double>& values, const std::vector<std::string>& meanings);
    void put_theme_information();
    void get_theme_information();

    // Dimensions, coordinate variables and time axes.
    void read_dimensions();
    void read_times();
    void put_times();
    void put_coordinate_variables();

    // Grid mappings and projection texts.
    void read_grid_mapping();
    void put_grid_mapping();
    // Accepts "", "mercator", "lambert_conformal_conic" and
    // "latitude_longitude" only.
    void set_cf_projection_name(const std::string& name);
    void set_standard_parallels(const std::vector<Geometry::Latitude>& parallels) { standard_parallels = parallels; }
    std::vector<Geometry::Latitude> get_standard_parallels() const { return standard_parallels; }
    Geometry::Latitude get_standard_parallel1() const;
    // The second parallel, or the first when only one is stored.
    Geometry::Latitude get_standard_parallel2() const;
    std::string create_esri_pe_string() const;
    std::string create_proj4_string() const;
    // The Lambert conformal conic definition of the built-in model grid of
    // this grid's size.
    void set_default_wrfhydro_projection();
    void parse_proj4_string(const std::string& text);
    std::pair<std::string, std::string> parse_proj4_tag(const std::string& tag);

    // Whether two rasters cover the same cells in the same projection.
    bool grids_align(const Netcdf_raster_file& other) const;
    // Throws a message naming both files and the first difference.
    void check_grids_align(const Netcdf_raster_file& other) const;

    // Reading rows, in unpacked units, through the row cache.
    void determine_chunking_behavior();
    // Sets or widens the height of the cached block of rows; to be called
    // before rows are read.
    void set_read_buffer_rows(unsigned long rows);
    void calculate_chunk_row_limits(int row, int& first, int& last);
    bool row_in_cache(int time, int row);
    void clear_buffered_rows();
    void read_row(int time, int row, std::vector<double>& values);
    std::vector<double> read_row(int time, int row);
    void read_rows(int time, int first, int last, std::vector<std::vector<double>>& rows);
    std::vector<std::vector<double>> read_rows(int time, int first, int last);
    // Whether the header declares unpacked 32-bit floats, which
    // read_float_rows and the float read_rows read.
    bool holds_unpacked_floats() const;
    // read_rows for a variable that must hold unpacked 32-bit floats, the
    // rows kept as the floats they are: half the memory, for a reader that
    // keeps many rows.
    void read_rows(int time, int first, int last, std::vector<std::vector<float>>& rows);
    // Reads the rows first to last of one time step as stored (in the
    // variable's own type, which T must be, and packed), one row after
    // another, bypassing the row cache. Readers that test or copy values
    // save the conversion to doubles and the library's buffer for it.
    template <typename T>
    void read_stored_rows(int time, int first, int last, std::vector<T>& values);
    // read_stored_rows for a variable that must hold unpacked 32-bit floats,
    // so that the values read are the values meant.
    void read_float_rows(int time, int first, int last, std::vector<float>& values);

    // Packs, rounds and writes one row of one time step and tracks the
    // running minimum and maximum.
    void write_row(int time, int row, const std::vector<double>& values);
    // As write_row for the rows first onwards of one time step, held one
    // after another in values (a whole number of rows), in one library call.
    void write_rows(int time, int first, const std::vector<double>& values);
    // As write_rows for values already stored: in the variable's own type,
    // which T must be, and packed. The running extremes cover, in unpacked
    // units, every value but the stored no-data value (the no-data value
    // as write_rows stores it).
    template <typename T>
    void write_stored_rows(int time, int first, const std::vector<T>& values);
    // Sizes the library's chunk cache of the open raster variable to hold
    // the chunks a band of rows (the grid's width) touches: a reader or
    // writer going through the raster band by band needs no more, and the
    // library's default keeps tens of megabytes per file. 0 is for a reader
    // that takes every chunk once: unfiltered chunks then go straight into
    // the caller's band without a cache, filtered ones through a cache of
    // one band row.
    void set_chunk_cache_rows(unsigned long rows);
    // Turns values into what write_row stores of them and read_row gives
    // back (packed, in the variable's type, unpacked), so that a writer can
    // go on with exactly the values later readers will see.
    void round_to_stored_precision(std::vector<double>& values) const;

protected:
    void do_create() override;
    void do_update_header() override;

private:
    bool mercator_test() const;
    void reset_ids();
    int y_chunk_index() const { return number_of_dimensions == 3 ? 1 : 0; }
    void check_time_index(int time) const;
    void check_row_index(int row) const;
    void check_row_range(int time, int first, int last) const;
    // Throws unless the raster variable is of the netCDF type given.
    void check_stored_type(int netcdf_type) const;
    // Throws unless holds_unpacked_floats.
    void require_unpacked_floats() const;
    // Reads count_rows whole rows of a float variable from row first into
    // float_band, as stored.
    void read_float_band(int time, int first, std::size_t count_rows);
    // The rows a band of size values covers, refusing a band that is no
    // whole number of rows or runs past the last row.
    std::size_t band_rows(int time, int first, std::size_t size) const;
    // Packs and writes count_rows whole rows, the indices checked.
    void write_band(int time, int first, std::size_t count_rows, const std::vector<double>& values);
    // For a float variable: the values as write_band stores them, in
    // write_floats, with the running extremes tracked, unless one lies
    // beyond the float range (false, nothing tracked): such a row goes to
    // the library as doubles, whose range check then refuses it. Floats
    // spare the library a buffer of its own for the same rounding, and one
    // pass over the row does all.
    bool stored_as_floats(const std::vector<double>& values);
    // Sets the fill mode and calls put(start, count) with the hyperslab of
    // count_rows whole rows from row first, under the data mutex.
    template <typename Put>
    void put_rows(int time, int first, std::size_t count_rows, Put put);
    void read_coordinate_variable(const std::string& name, int& variable_id_out, std::vector<double>& values);

    // Scratch of the row paths, not state: a moved object starts without it.
    // Whatever a move must carry belongs in Details::Raster_file_state.
    // The cached block of rows.
    std::vector<std::vector<double>> buffered_rows;
    std::vector<std::size_t> buffered_start;
    std::vector<std::size_t> buffered_count;
    // The bands read_rows reads into, kept so that no read fills them first.
    std::vector<double> read_band;
    std::vector<float> float_band;
    // The packed values write_row hands to the library, kept between rows.
    std::vector<double> write_buffer;
    std::vector<float> write_floats;
};

// The value of the cell nearest to (x, y); the raster's no-data value, with
// nothing read, when that cell lies outside the grid.
void determine_raster_data_from_coordinates(Netcdf_raster_file& raster, double x, double y, int time, int& column,
                                            int& row, double& value);
