/*
 * Reads and writes one data variable of a station time-series NetCDF file, keeping its variable,
 * packing and time state in the Details::Station_file_state base so that a move or a clear handles
 * that state as one unit. Reading goes through read_header, which takes the variable's attributes,
 * then its dimensions, then its time axes; read_times checks the time variable against the time
 * dimension id that read_dimensions leaves, so this order matters. Data reads split each request
 * into bounded pieces, hold data_mutex while the library reads, and unpack the result. Writing
 * goes through do_create, which defines the time, reference-time and station dimensions, writes
 * the time variables and then defines the data variable. write_stations and
 * write_timeseries_values add further variables, switching to data mode to write and back to
 * define mode afterwards.
 */
#include "gridded_netcdf/netcdf_station_file.h"

#include "foundation/string_utilities.h"
#include "gridded_netcdf/bounded_reads.h"

#include <algorithm>
#include <utility>

Netcdf_station_file::Netcdf_station_file() = default;

Netcdf_station_file::Netcdf_station_file(const std::string& path) : Netcdf_file(path) {}

Netcdf_station_file::Netcdf_station_file(const std::string& path, const std::string& variable) : Netcdf_file(path)
{
    // Opens the file at path through read_header and reads the header of variable. If reading
    // fails, read_header closes the file it opened and the exception leaves the constructor.
    Common::traced("Netcdf_station_file::Netcdf_station_file", [&] { read_header(path, variable); });
}

Netcdf_station_file::Netcdf_station_file(Netcdf_station_file&& other)
    : Netcdf_file(std::move(other)), Details::Station_file_state(std::move(other))
{
    // Both bases are moved first; other is then cleared, which leaves it empty and, per clear,
    // forgets its file without closing it.
    Common::traced("Netcdf_station_file::Netcdf_station_file&&", [&] { other.clear(); });
}

Netcdf_station_file::~Netcdf_station_file()
{
    // close can throw, so a failure is reported instead, since an exception leaving a destructor
    // ends the program.
    try {
        close();
    } catch (...) {
        report_close_failure("Netcdf_station_file::~Netcdf_station_file");
    }
}

void Netcdf_station_file::close()
{
    Common::traced("Netcdf_station_file::close", [&] {
        Netcdf_file::close();
        // Only the two time dimension ids are reset; station ids, names and counts survive a
        // close.
        time_dimension_id = -1;
        reference_time_dimension_id = -1;
    });
}

void Netcdf_station_file::read_header(const std::string& variable)
{
    Common::traced("Netcdf_station_file::read_header", [&] {
        check_is_open();
        // variable_name is set before the existence check, so a missing variable still replaces
        // it. read_dimensions must run before read_times, because it sets the time dimension id
        // and name that read_times uses to find and check the time variable.
        variable_name = variable;
        if (!variable_exists(variable))
            throw Error_message("Variable " + variable + " was not found in " +
                                Common::readable_path(data_file_pathname));
        read_variable_info();
        read_dimensions();
        read_times();
    });
}

void Netcdf_station_file::read_header(const std::string& path, const std::string& variable)
{
    Common::traced("Netcdf_station_file::read_header", [&] {
        bool opened_here = false;
        // The file is opened only when it is closed, and path is used only when no pathname is set
        // yet; an already open file is read as it is. Only a file opened here is closed on
        // failure, before the exception is rethrown.
        if (is_closed()) {
            if (data_file_pathname.empty()) set_data_file_pathname(path);
            open_read_only();
            opened_here = true;
        }
        try {
            read_header(variable);
        } catch (...) {
            if (opened_here) close();
            throw;
        }
    });
}

void Netcdf_station_file::read_variable_info()
{
    Common::traced("Netcdf_station_file::read_variable_info", [&] {
        call_netcdf_function(nc_inq_varid, variable_name, &variable_id);
        // Packing and the optional texts belong to one variable: a variable
        // read after another must not inherit them.
        scale_factor = 1.0;
        add_offset = 0.0;
        long_name.clear();
        data_units.clear();
        standard_name.clear();
        cell_methods.clear();
        if (attribute_exists(variable_id, "long_name")) {
            long_name = get_text_attribute(variable_id, "long_name");
        } else if (attribute_exists(variable_id, "description")) {
            long_name = get_text_attribute(variable_id, "description");
        }
        if (attribute_exists(variable_id, "units")) data_units = get_text_attribute(variable_id, "units");
        if (attribute_exists(variable_id, "standard_name"))
            standard_name = get_text_attribute(variable_id, "standard_name");
        if (attribute_exists(variable_id, "cell_methods"))
            cell_methods = get_text_attribute(variable_id, "cell_methods");
        if (attribute_exists(variable_id, "scale_factor"))
            scale_factor = get_double_attribute(variable_id, "scale_factor");
        if (attribute_exists(variable_id, "add_offset")) add_offset = get_double_attribute(variable_id, "add_offset");
        // The no-data value and the stored type are taken afresh for every variable, so they need
        // no reset above.
        no_data_value = read_no_data_value(variable_id, variable_name);
        nc_type type = NC_NAT;
        call_netcdf_function(nc_inq_vartype, variable_id, &type);
        data_type = Details::convert_netcdf_type(static_cast<int>(type));
    });
}

void Netcdf_station_file::read_dimensions()
{
    Common::traced("Netcdf_station_file::read_dimensions", [&] {
        check_is_open();
        int varid = -1;
        if (!variable_exists(variable_name, varid)) return;
        if (!take_data_dimensions(varid))
            throw Error_message("Unsupported number of dimensions for variable " + variable_name + " in " +
                                Common::readable_path(data_file_pathname));
        // A one-dimensional variable has only stations, but a dimension literally named time in
        // the file still becomes the time dimension and gives read_times an axis. Without one, the
        // time name is cleared, and the time id and count stay as take_data_dimensions left them,
        // -1 and 0.
        if (number_of_dimensions == 1) {
            if (dimension_exists("time")) {
                const int status = nc_inq_dimid(ncid, "time", &time_dimension_id);
                if (status != NC_NOERR) throw netcdf_failure(status, std::string("time"));
                time_dimension_name = "time";
                number_of_times = get_dimension_count(time_dimension_id);
            } else {
                time_dimension_name.clear();
            }
        }
    });
}

bool Netcdf_station_file::take_data_dimensions(int varid)
{
    // The first dimension is taken as stations and any second one as time, so a variable of 300 by
    // 24 gives 300 stations and 24 times. number_of_dimensions is stored even when its count is
    // rejected.
    call_netcdf_function(nc_inq_varndims, varid, &number_of_dimensions);
    if (number_of_dimensions != 1 && number_of_dimensions != 2) return false;
    int dimids[2] = {-1, -1};
    call_netcdf_function(nc_inq_vardimid, varid, dimids);
    station_dimension_id = dimids[0];
    station_dimension_name = inquire_dimension_name(station_dimension_id);
    number_of_stations = get_dimension_count(station_dimension_id);
    if (number_of_dimensions == 2) {
        time_dimension_id = dimids[1];
        time_dimension_name = inquire_dimension_name(time_dimension_id);
        number_of_times = get_dimension_count(time_dimension_id);
    } else {
        time_dimension_id = -1;
        number_of_times = 0;
    }
    return true;
}

void Netcdf_station_file::read_times()
{
    Common::traced("Netcdf_station_file::read_times()", [&] {
        check_is_open();
        int unit_seconds = 0;
        int time_varid = -1;
        std::string time_variable_dimension;
        int time_variable_dimid = -1;
        // read_time_variable fills the valid times, start date and unit, and reports the dimension
        // of the time variable. The count read there replaces the one taken from the dimension,
        // and a zero unit leaves time_interval_seconds unchanged.
        read_time_variable(time_dimension_name, datetimes, start_date, unit_seconds, time_varid,
                           time_variable_dimension, time_variable_dimid);
        number_of_times = static_cast<int>(datetimes.size());
        if (unit_seconds != 0) time_interval_seconds = unit_seconds;
        // The time variable must run along the data variable's time dimension, or times and values
        // would not line up.
        if (time_variable_dimid != time_dimension_id)
            throw Error_message("Time variable '" + time_dimension_name +
                                "' does not have the same first dimension as the data variable");
        datetimes_bounds = read_time_bounds(time_dimension_name, start_date, time_interval_seconds,
                                            time_bounds_variable_name);

        // An empty reference name prefers forecast_reference_time when that variable exists, and
        // otherwise takes reference_time; the chosen name is kept.
        if (reference_time_variable_name.empty())
            reference_time_variable_name =
                variable_exists("forecast_reference_time") ? "forecast_reference_time" : "reference_time";
        int reference_unit_seconds = 0;
        int reference_varid = -1;
        read_time_variable(reference_time_variable_name, reference_datetimes, reference_start_date,
                           reference_unit_seconds, reference_varid, reference_time_dimension_name,
                           reference_time_dimension_id);
        // When no reference times are read, one reference time equal to start_date is made up
        // under the dimension name reference_time, so number_of_reference_times is always at least
        // 1 after this.
        if (!reference_datetimes.empty()) {
            reference_time_interval_seconds = reference_unit_seconds;
        } else {
            reference_start_date = start_date;
            reference_time_dimension_name = "reference_time";
            reference_datetimes.assign(1, reference_start_date);
        }
        number_of_reference_times = static_cast<int>(reference_datetimes.size());
    });
}

std::vector<int> Netcdf_station_file::read_stations(const std::string& variable)
{
    return Common::traced("Netcdf_station_file::read_stations", [&] {
        check_is_open();
        if (!variable_exists(variable))
            throw Error_message("Station variable '" + variable + "' is missing from NetCDF file " +
                                Common::readable_path(data_file_pathname));
        int varid = -1;
        call_netcdf_function(nc_inq_varid, variable, &varid);
        int ndims = 0;
        call_netcdf_function(nc_inq_varndims, varid, &ndims);
        // The identifiers must form a one-dimensional variable; its dimension replaces the stored
        // station dimension id and name.
        if (ndims != 1) throw Error_message("Station variable '" + variable + "' does not have 1 dimension");
        call_netcdf_function(nc_inq_vardimid, varid, &station_dimension_id);
        station_dimension_name = inquire_dimension_name(station_dimension_id);
        const auto count = static_cast<std::size_t>(get_dimension_count(station_dimension_id));
        std::vector<int> identifiers = Details::declared_values<int>(count, variable, data_file_pathname);
        std::lock_guard<std::mutex> lock(data_mutex);
        // The reads are split by for_each_bounded_piece over count by 1, with
        // Details::values_per_read, and each piece lands at its first index in identifiers. The
        // lock serialises these reads with the other reads that take data_mutex.
        Details::for_each_bounded_piece(count, 1, Details::values_per_read,
                                        [&](std::size_t first, std::size_t, std::size_t length, std::size_t) {
                                            const int read_status = nc_get_vara_int(ncid, varid, &first, &length,
                                                                                    identifiers.data() + first);
                                            if (read_status != NC_NOERR) throw netcdf_failure(read_status);
                                        });
        return identifiers;
    });
}

std::map<int, std::size_t> Netcdf_station_file::read_station_map(const std::string& variable)
{
    return Common::traced("Netcdf_station_file::read_station_map", [&] {
        const std::vector<int> identifiers = read_stations(variable);
        std::map<int, std::size_t> positions;
        // A repeated identifier keeps its last position: {7, 3, 7} maps 7 to 2 and 3 to 1.
        for (std::size_t position = 0; position < identifiers.size(); ++position)
            positions[identifiers[position]] = position;
        return positions;
    });
}

int Netcdf_station_file::read_data_dimensions(const std::string& variable)
{
    check_is_open();
    if (!variable_exists(variable))
        throw Error_message("Data variable '" + variable + "' is missing from NetCDF file " +
                            Common::readable_path(data_file_pathname));
    // Asking for another variable re-reads the whole header under its name, so the packing,
    // no-data value and times used below belong to that variable. The dimensions are then taken
    // again, because asking for the current variable skips the header read.
    if (variable != variable_name) read_header(variable);
    int varid = -1;
    call_netcdf_function(nc_inq_varid, variable, &varid);
    if (!take_data_dimensions(varid))
        throw Error_message("Data variable '" + variable + "' in " + Common::readable_path(data_file_pathname) +
                            " does not have 1 or 2 dimensions");
    return varid;
}

std::vector<double> Netcdf_station_file::read_variable(const std::string& variable)
{
    return Common::traced("Netcdf_station_file::read_variable", [&] {
        const int varid = read_data_dimensions(variable);
        const std::size_t stations = static_cast<std::size_t>(number_of_stations);
        // A one-dimensional variable reads as one value per station.
        const std::size_t times = number_of_dimensions == 2 ? static_cast<std::size_t>(number_of_times) : 1;
        std::vector<double> values = Details::declared_values<double>(stations * times, variable, data_file_pathname);
        std::lock_guard<std::mutex> lock(data_mutex);
        Details::for_each_bounded_piece(
            stations, times, Details::values_per_read,
            [&](std::size_t station, std::size_t time, std::size_t station_count, std::size_t time_count) {
                // Values are station-major, so a piece starting at station s and time t lands at s
                // * times + t. With 4 times, station 2 and time 1 start at offset 9.
                const std::size_t first[2] = {station, time};
                const std::size_t count[2] = {station_count, time_count};
                const int status =
                    nc_get_vara_double(ncid, varid, first, count, values.data() + station * times + time);
                if (status != NC_NOERR) throw netcdf_failure(status);
            });
        // Unpacking uses the packing of the variable just read, which read_data_dimensions has
        // set.
        unpack(values);
        return values;
    });
}

std::vector<double> Netcdf_station_file::read_variable()
{
    // Reads the variable whose header was read last.
    return read_variable(variable_name);
}

std::vector<double> Netcdf_station_file::read_variable(const std::string& variable, int time_index)
{
    return Common::traced("Netcdf_station_file::read_variable", [&] {
        const int varid = read_data_dimensions(variable);
        const std::size_t stations = static_cast<std::size_t>(number_of_stations);
        std::vector<double> values = Details::declared_values<double>(stations, variable, data_file_pathname);
        // A negative index must reach the library as an index it refuses,
        // not as a huge unsigned one.
        const std::size_t time =
            time_index < 0 ? static_cast<std::size_t>(number_of_times) : static_cast<std::size_t>(time_index);
        std::lock_guard<std::mutex> lock(data_mutex);
        // With 24 times and a time_index of 5, each piece reads one value per station from column
        // 5 and stores it at that station's index.
        Details::for_each_bounded_piece(stations, 1, Details::values_per_read,
                                        [&](std::size_t station, std::size_t, std::size_t station_count, std::size_t) {
                                            const std::size_t first[2] = {station, time};
                                            const std::size_t count[2] = {station_count, 1};
                                            const int status = nc_get_vara_double(ncid, varid, first, count,
                                                                                  values.data() + station);
                                            if (status != NC_NOERR) throw netcdf_failure(status);
                                        });
        unpack(values);
        return values;
    });
}

void Netcdf_station_file::unpack(std::vector<double>& values) const
{
    unpack_data(scale_factor, add_offset, no_data_value, values);
}

void Netcdf_station_file::do_create()
{
    Common::traced("Netcdf_station_file::do_create", [&] {
        // Refused before any dimension is defined, so that nothing of the
        // file is written for an output it cannot hold.
        check_output_type(Details::convert_netcdf_type(data_type), variable_name);
        // Empty names take their defaults and are kept. The reference-time dimension is defined
        // whatever its count, even 0.
        if (time_dimension_name.empty()) time_dimension_name = "time";
        create_dimension(time_dimension_name, static_cast<std::size_t>(number_of_times), time_dimension_id);
        if (reference_time_dimension_name.empty()) reference_time_dimension_name = "reference_time";
        create_dimension(reference_time_dimension_name, static_cast<std::size_t>(number_of_reference_times),
                         reference_time_dimension_id);
        if (station_dimension_name.empty()) station_dimension_name = "station_id";
        create_dimension(station_dimension_name, static_cast<std::size_t>(number_of_stations),
                         station_dimension_id);
        // The dimensions exist before put_times and create_station_variable, which define
        // variables on them.
        put_times();
        create_station_variable();
    });
}

void Netcdf_station_file::put_times()
{
    Common::traced("Netcdf_station_file::put_times", [&] {
        // The valid-time variable takes its dimension's name, and its bounds are written as that
        // name plus _bounds. An empty reference variable name becomes forecast_reference_time, and
        // an empty reference dimension name becomes that variable's name.
        write_time_variable(time_dimension_name, datetimes, start_date, time_interval_seconds, time_dimension_name,
                            "time", "valid output time");
        write_time_bounds(time_dimension_name, time_dimension_name, time_dimension_name + "_bounds",
                          datetimes_bounds, start_date, time_interval_seconds);
        if (reference_time_variable_name.empty()) reference_time_variable_name = "forecast_reference_time";
        if (reference_time_dimension_name.empty()) reference_time_dimension_name = reference_time_variable_name;
        write_time_variable(reference_time_variable_name, reference_datetimes, reference_start_date,
                            reference_time_interval_seconds, reference_time_dimension_name,
                            "forecast_reference_time", "forecast reference time");
    });
}

namespace {

// At most the preferred length, and never longer than a fixed dimension,
// which the library refuses; an unlimited dimension (length 0) takes the
// preferred length.
std::size_t chunk_length(int dimension_length, std::size_t preferred)
{
    if (dimension_length <= 0) return preferred;
    // With a preferred length of 5120, 1000 stations give chunks of 1000 and 8000 stations give
    // chunks of 5120.
    return std::min(preferred, static_cast<std::size_t>(dimension_length));
}

}  // namespace

void Netcdf_station_file::create_station_variable()
{
    Common::traced("Netcdf_station_file::create_station_variable", [&] {
        check_is_open();
        const int type = Details::convert_netcdf_type(data_type);
        // Any count other than 1 gives a station-by-time variable; for one dimension, only the
        // station id is used.
        const int ndims = number_of_dimensions == 1 ? 1 : 2;
        const int dimids[2] = {station_dimension_id, time_dimension_id};
        create_variable(variable_name, type, ndims, dimids, variable_id);
        const bool shuffle = Details::use_shuffle_filter(type);
        // Deflation is at level 1, with the shuffle filter for the types that
        // Details::use_shuffle_filter accepts.
        int status = nc_def_var_deflate(ncid, variable_id, shuffle ? 1 : 0, 1, 1);
        if (status != NC_NOERR) throw netcdf_failure(status);
        // Each chunk holds up to 5120 stations by the whole series, with at least one time, so
        // every chunk holds complete series.
        const std::size_t whole_series = number_of_times > 0 ? static_cast<std::size_t>(number_of_times) : 1;
        const std::size_t chunks[2] = {chunk_length(number_of_stations, 5120), whole_series};
        status = nc_def_var_chunking(ncid, variable_id, NC_CHUNKED, chunks);
        if (status != NC_NOERR) throw netcdf_failure(status);
        put_fill_and_packing_attributes(variable_id, type, no_data_value, scale_factor, add_offset);
        // The extremes go in before the text attributes, and standard_name and cell_methods are
        // written only when set.
        do_update_header();
        if (!standard_name.empty()) put_attribute(variable_id, "standard_name", standard_name);
        put_attribute(variable_id, "long_name", long_name);
        put_attribute(variable_id, "units", data_units);
        if (!cell_methods.empty()) put_attribute(variable_id, "cell_methods", cell_methods);
    });
}

void Netcdf_station_file::do_update_header()
{
    Common::traced("Netcdf_station_file::do_update_header()", [&] {
        // Writes the extremes as stored, as doubles for a packed variable. Unlike the raster file,
        // it does not check for an unset pair and does not switch to define mode.
        const int type = is_packed(scale_factor, add_offset) ? NC_DOUBLE : Details::convert_netcdf_type(data_type);
        put_attribute(variable_id, "minimum_data_value", minimum_data_value, type);
        put_attribute(variable_id, "maximum_data_value", maximum_data_value, type);
    });
}

void Netcdf_station_file::write_stations(const std::string& variable, const std::vector<int>& identifiers)
{
    Common::traced("Netcdf_station_file::write_stations", [&] {
        // The station dimension is defined here with one entry per identifier, and its id replaces
        // station_dimension_id.
        create_dimension(station_dimension_name, identifiers.size(), station_dimension_id);
        int varid = -1;
        int status = nc_def_var(ncid, variable.c_str(), NC_INT, 1, &station_dimension_id, &varid);
        if (status != NC_NOERR) throw netcdf_failure(status, variable);
        // The values are written in data mode and the file is returned to define mode for later
        // definitions. An empty list writes nothing.
        data_mode();
        if (!identifiers.empty()) {
            const std::size_t first = 0;
            const std::size_t count = identifiers.size();
            status = nc_put_vara_int(ncid, varid, &first, &count, identifiers.data());
            if (status != NC_NOERR) throw netcdf_failure(status);
        }
        define_mode();
        // Remembered so that write_timeseries_values can name it in the coordinates attribute.
        station_variable_name = variable;
    });
}

void Netcdf_station_file::write_timeseries_values(const std::string& variable, const std::vector<float>& values)
{
    Common::traced("Netcdf_station_file::write_timeseries_values", [&] {
        // Without times, or with values that are not whole series, the
        // station-major layout cannot be laid out.
        if (number_of_times <= 0)
            throw Error_message("Time series variable " + variable + " in " +
                                Common::readable_path(data_file_pathname) +
                                " needs a time dimension with at least one time");
        const std::size_t times = static_cast<std::size_t>(number_of_times);
        if (values.size() % times != 0)
            throw Error_message("Time series variable " + variable + " in " +
                                Common::readable_path(data_file_pathname) + " has " + std::to_string(values.size()) +
                                " values, not whole series of " + std::to_string(times) + " times");
        // The station count comes from the values: 240 values over 24 times make 10 stations,
        // while 250 would already have thrown above.
        const std::size_t stations = values.size() / times;
        int varid = -1;
        const int dimids[2] = {station_dimension_id, time_dimension_id};
        int status = nc_def_var(ncid, variable.c_str(), NC_FLOAT, 2, dimids, &varid);
        if (status != NC_NOERR) throw netcdf_failure(status, variable);
        // The float series are deflated at level 1 without shuffle, each chunk holds one station's
        // whole series, and no_data_value is the fill.
        status = nc_def_var_deflate(ncid, varid, 0, 1, 1);
        if (status != NC_NOERR) throw netcdf_failure(status);
        const std::size_t chunks[2] = {1, times};
        status = nc_def_var_chunking(ncid, varid, NC_CHUNKED, chunks);
        if (status != NC_NOERR) throw netcdf_failure(status);
        const float fill = static_cast<float>(no_data_value);
        status = nc_def_var_fill(ncid, varid, NC_FILL, &fill);
        if (status != NC_NOERR) throw netcdf_failure(status);
        data_mode();
        if (stations > 0) {
            const std::size_t first[2] = {0, 0};
            const std::size_t count[2] = {stations, times};
            status = nc_put_vara_float(ncid, varid, first, count, values.data());
            if (status != NC_NOERR) throw netcdf_failure(status);
        }
        define_mode();
        put_attribute(varid, "units", data_units);
        put_attribute(varid, "long_name", long_name);
        // coordinates names the identifier variable last written, or the station dimension when
        // none was written.
        put_attribute(varid, "coordinates",
                      station_variable_name.empty() ? station_dimension_name : station_variable_name);
    });
}

void Netcdf_station_file::clear()
{
    Common::traced("Netcdf_station_file::clear", [&] {
        Netcdf_file::clear();
        // blank_for_reuse builds the fresh state from this object. Only the state base is
        // assigned, so the Netcdf_file part keeps what its own clear left.
        Details::Station_file_state blank = Details::blank_for_reuse<Details::Station_file_state>(*this);
        // The station count and the name of the bounds variable last read
        // are kept too.
        blank.number_of_stations = number_of_stations;
        blank.time_bounds_variable_name = time_bounds_variable_name;
        static_cast<Details::Station_file_state&>(*this) = std::move(blank);
    });
}
