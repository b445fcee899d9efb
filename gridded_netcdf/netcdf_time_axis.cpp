// CF time axes: "<unit> since <date>" numbers and their bounds.
#include "gridded_netcdf/netcdf_file.h"

#include "foundation/date_time.h"
#include "foundation/failure_subject.h"
#include "foundation/string_utilities.h"
#include "gridded_netcdf/bounded_reads.h"

#include <cmath>

namespace {

struct Time_unit {
    const char* word;
    int seconds;
};

const Time_unit time_units[] = {{"seconds", 1}, {"minutes", 60}, {"hours", 3600}, {"days", 86400}};

}  // namespace

// Matches the whole text before " since " against the table exactly, so "hours" gives 3600 while
// "hour" or "Hours" finds nothing and throws.
int Netcdf_file::time_interval_to_seconds(const std::string& unit) const
{
    return Common::traced("Netcdf_file::time_interval_to_seconds", [&] {
        for (const Time_unit& known : time_units)
            if (unit == known.word) return known.seconds;
        throw Error_message("Unable to parse time variable units in " + Common::readable_path(data_file_pathname));
    });
}

std::string Netcdf_file::time_interval_from_seconds(int seconds) const
{
    return Common::traced("Netcdf_file::time_interval_from_seconds", [&] {
        // A zero interval is written as "seconds"; any other value must be exactly 1, 60, 3600 or
        // 86400, so an interval of 7200 cannot be given units and throws.
        if (seconds == 0) return std::string("seconds");
        for (const Time_unit& known : time_units)
            if (seconds == known.seconds) return std::string(known.word);
        throw Error_message("Unable to parse time variable units in " + Common::readable_path(data_file_pathname));
    });
}

namespace {

// An interval of 0 would turn every date into an infinite step count.
void check_interval(int interval_seconds, const std::string& path)
{
    // Negative intervals are refused too, since they would reverse the order between dates and
    // stored numbers.
    if (interval_seconds <= 0)
        throw Error_message("Time interval of " + std::to_string(interval_seconds) +
                            " seconds is not a valid time step for " + Common::readable_path(path));
}

}  // namespace

void Netcdf_file::datetimes_to_stored(const std::vector<Time::Date_time>& datetimes, const Time::Date_time& start,
                                      int interval_seconds, std::vector<double>& stored)
{
    Common::traced("Netcdf_file::datetimes_to_stored", [&] {
        stored.clear();
        // The output is cleared first; an empty input returns before the interval is checked, so
        // no dates with an interval of 0 is accepted.
        if (datetimes.empty()) return;
        check_interval(interval_seconds, data_file_pathname);
        stored.reserve(datetimes.size());
        // Each date becomes a step count rounded half upward by floor(x + 0.5): a difference of
        // 2.5 hours at an hourly interval gives floor(3.0) = 3, and -1.5 gives floor(-1.0) = -1.
        for (const Time::Date_time& datetime : datetimes)
            stored.push_back(std::floor(start.difference_in_hours(datetime) * 3600.0 / interval_seconds + 0.5));
    });
}

void Netcdf_file::stored_to_datetimes(const std::vector<double>& stored, const Time::Date_time& start,
                                      int interval_seconds, std::vector<Time::Date_time>& datetimes)
{
    Common::traced("Netcdf_file::stored_to_datetimes", [&] {
        datetimes.clear();
        if (stored.empty()) return;
        check_interval(interval_seconds, data_file_pathname);
        datetimes.reserve(stored.size());
        // Stored numbers are turned back into hours without rounding, so at 86400 seconds a value
        // of 2 adds 48 hours and a fractional 0.5 adds 12.
        for (double value : stored) datetimes.push_back(start.add_hours(interval_seconds * value / 3600.0));
    });
}

void Netcdf_file::read_time_variable(const std::string& variable_name, std::vector<Time::Date_time>& datetimes,
                                     Time::Date_time& start, int& interval_seconds, int& varid,
                                     std::string& dimension_name, int& dimid)
{
    Common::traced("Netcdf_file::read_time_variable", [&] {
        // Every output is reset before any test, so an absent variable leaves varid and dimid at
        // -1 and the interval at 0, while start keeps whatever the caller passed.
        check_is_open();
        datetimes.clear();
        interval_seconds = 0;
        varid = -1;
        dimension_name.clear();
        dimid = -1;
        // An empty name or a missing variable is not an error: the caller gets empty dates and the
        // reset outputs.
        if (variable_name.empty() || !variable_exists(variable_name)) return;

        call_netcdf_function(nc_inq_varid, variable_name, &varid);
        int ndims = 0;
        call_netcdf_function(nc_inq_varndims, varid, &ndims);
        if (ndims != 1) throw Error_message("Time variable '" + variable_name + "' does not have 1 dimension");
        call_netcdf_function(nc_inq_vardimid, varid, &dimid);
        const auto length = static_cast<std::size_t>(get_dimension_count(dimid));
        dimension_name = inquire_dimension_name(dimid);

        // The units text must hold " since " with its spaces; the 7 below is the length of that
        // separator, so "hours since 1970-01-01 00:00:00" splits into "hours" and "1970-01-01
        // 00:00:00".
        const std::string units = get_text_attribute(varid, "units");
        // A file holds several time variables; the refusal says whose units
        // these are.
        Common::name_failure_subject(
            data_file_pathname, Common::attribute_subject("units", variable_name, data_file_pathname), [&] {
                const std::string::size_type since = units.find(" since ");
                if (since == std::string::npos)
                    throw Error_message("Unable to parse time variable units in " +
                                        Common::readable_path(data_file_pathname));
                interval_seconds = time_interval_to_seconds(units.substr(0, since));
                start = Time::Date_time(units.substr(since + 7));
            });

        std::vector<double> stored = Details::declared_values<double>(length, variable_name, data_file_pathname);
        {
            // The mutex is held for the whole read; each piece supplies its first index and count
            // and is read straight into stored at that offset.
            std::lock_guard<std::mutex> lock(data_mutex);
            Details::for_each_bounded_piece(length, 1, Details::values_per_read,
                                            [&](std::size_t first, std::size_t, std::size_t count, std::size_t) {
                                                const int read_status = nc_get_vara_double(ncid, varid, &first, &count,
                                                                                           stored.data() + first);
                                                if (read_status != NC_NOERR) throw netcdf_failure(read_status);
                                            });
        }
        // The dates take their room here, where the variable is known; the
        // conversion keeps it.
        Details::reserve_declared(datetimes, length, variable_name, data_file_pathname);
        // Conversion uses the start and interval just parsed from this variable's units.
        stored_to_datetimes(stored, start, interval_seconds, datetimes);
    });
}

std::vector<Time::Date_time> Netcdf_file::read_time_bounds(const std::string& time_variable_name,
                                                           const Time::Date_time& start, int interval_seconds,
                                                           std::string& bounds_variable_name)
{
    return Common::traced("Netcdf_file::read_time_bounds", [&] {
        std::vector<Time::Date_time> bounds;
        check_is_open();
        int time_varid = -1;
        // A missing time variable, bounds attribute or bounds variable gives empty bounds; in the
        // last case bounds_variable_name has already been set from the attribute.
        if (time_variable_name.empty() || !variable_exists(time_variable_name, time_varid)) return bounds;
        if (!attribute_exists(time_varid, "bounds")) return bounds;
        bounds_variable_name = get_text_attribute(time_varid, "bounds");
        if (!variable_exists(bounds_variable_name)) return bounds;

        int varid = -1;
        // Called directly rather than through call_netcdf_function so that the failure carries the
        // bounds variable's name.
        const int status = nc_inq_varid(ncid, bounds_variable_name.c_str(), &varid);
        if (status != NC_NOERR) throw netcdf_failure(status, bounds_variable_name);
        int ndims = 0;
        call_netcdf_function(nc_inq_varndims, varid, &ndims);
        if (ndims != 2)
            throw Error_message("Time bounds variable '" + bounds_variable_name + "' does not have 2 dimensions");
        int dimids[2] = {-1, -1};
        call_netcdf_function(nc_inq_vardimid, varid, dimids);
        // The first dimension counts the pairs and the second must be exactly 2, one start and one
        // end per time.
        const auto pairs = static_cast<std::size_t>(get_dimension_count(dimids[0]));
        if (get_dimension_length(dimids[1]) != 2)
            throw Error_message("Bounds variable " + bounds_variable_name + " second dimension is not 2");

        std::vector<double> stored =
            Details::declared_values<double>(pairs * 2, bounds_variable_name, data_file_pathname);
        {
            std::lock_guard<std::mutex> lock(data_mutex);
            Details::for_each_bounded_piece(
                pairs, 2, Details::values_per_read,
                [&](std::size_t pair, std::size_t, std::size_t pair_count, std::size_t) {
                    // Pieces are counted in pairs, so pair p lands at stored[2p] and stored[2p +
                    // 1], keeping each time's start and end side by side.
                    const std::size_t first[2] = {pair, 0};
                    const std::size_t count[2] = {pair_count, 2};
                    const int read_status = nc_get_vara_double(ncid, varid, first, count, stored.data() + 2 * pair);
                    if (read_status != NC_NOERR) throw netcdf_failure(read_status);
                });
        }
        Details::reserve_declared(bounds, pairs * 2, bounds_variable_name, data_file_pathname);
        // The bounds come back flat: the start and end of time k are at 2k and 2k + 1.
        stored_to_datetimes(stored, start, interval_seconds, bounds);
        return bounds;
    });
}

void Netcdf_file::write_time_variable(const std::string&, const std::vector<Time::Date_time>& datetimes,
                                      const Time::Date_time& start, int interval_seconds,
                                      const std::string& dimension_name, const std::string& standard_name,
                                      const std::string& long_name)
{
    Common::traced("Netcdf_file::write_time_variable", [&] {
        std::vector<double> stored;
        datetimes_to_stored(datetimes, start, interval_seconds, stored);
        int dimid = -1;
        // The dimension is created even for no dates, and then nothing else is written: no
        // variable and no attributes.
        create_dimension(dimension_name, datetimes.size(), dimid);
        if (datetimes.empty()) return;
        int varid = -1;
        // The variable takes the dimension's name, not the unused first argument; the whole-number
        // step counts are put as doubles into an NC_INT variable, netCDF converting them and
        // reporting values out of its range as a failure.
        create_variable(dimension_name, NC_INT, 1, &dimid, varid);
        data_mode();
        const std::size_t first = 0;
        const std::size_t count = stored.size();
        const int status = nc_put_vara_double(ncid, varid, &first, &count, stored.data());
        if (status != NC_NOERR) throw netcdf_failure(status);
        // Values are written in data mode and the file returns to define mode for the attributes,
        // leaving it in define mode as it was.
        define_mode();
        put_attribute(varid, "standard_name", standard_name);
        put_attribute(varid, "long_name", long_name);
        // An interval of 3600 gives "hours since <start> UTC", the form read_time_variable splits
        // again at " since ".
        put_attribute(varid, "units", time_interval_from_seconds(interval_seconds) + " since " + start.to_string() +
                                          " UTC");
    });
}

void Netcdf_file::write_time_bounds(const std::string& time_variable_name, const std::string& time_dimension_name,
                                    const std::string& bounds_variable_name,
                                    const std::vector<Time::Date_time>& bounds, const Time::Date_time& start,
                                    int interval_seconds)
{
    Common::traced("Netcdf_file::write_time_bounds", [&] {
        // Empty bounds write nothing, not even the bounds attribute on the time variable.
        if (bounds.empty()) return;
        std::vector<double> stored;
        datetimes_to_stored(bounds, start, interval_seconds, stored);
        // Integer halving: 6 bounds give 3 pairs; check_datetimes_bounds is the check that keeps
        // the count at twice the number of times.
        const std::size_t pairs = bounds.size() / 2;
        int dimids[2] = {-1, -1};
        create_dimension("nv", 2, dimids[1]);
        create_dimension(time_dimension_name, pairs, dimids[0]);
        // The time variable must already exist; its bounds attribute names the variable created
        // next.
        put_attribute(get_variable_id(time_variable_name), "bounds", bounds_variable_name);
        int varid = -1;
        create_variable(bounds_variable_name, NC_INT, 2, dimids, varid);
        data_mode();
        // One value gives 0 pairs, and the put is then skipped.
        if (pairs > 0) {
            const std::size_t first[2] = {0, 0};
            const std::size_t count[2] = {pairs, 2};
            const int status = nc_put_vara_double(ncid, varid, first, count, stored.data());
            if (status != NC_NOERR) throw netcdf_failure(status);
        }
        define_mode();
    });
}

void Netcdf_file::check_datetimes_bounds(const std::vector<Time::Date_time>& bounds, int number_of_times)
{
    // Three times need exactly 6 bounds or none at all; 4 bounds throw.
    if (!bounds.empty() && bounds.size() != 2 * static_cast<std::size_t>(number_of_times))
        throw Error_message("The bounding datetime array is not empty or double the size of the datetime array");
}
