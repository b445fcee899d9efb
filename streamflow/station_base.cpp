/*
 * Fills and searches the station list shared by the station file kinds. read_station_variable
 * checks the named variable's presence, dimension count, integer type and size, reads it as int
 * and rebuilds the hash index. station_variable_problem asks the same questions and answers them
 * as text, reporting nothing.
 */
#include "streamflow/station_base.h"

#include "foundation/string_utilities.h"
#include "netcdf_access/netcdf_type.h"

Station_base::Station_base(const std::string& path, std::shared_ptr<Log_manager> log,
                           Environment_interface program_environment)
    : Netcdf_base(path, std::move(log), std::move(program_environment))
{
}

std::int64_t Station_base::getstationidx(const int& id)
{
    // Answered from the hash index, so it is -1 for every id until a station list has been read.
    return station_positions.find(id);
}

void Station_base::read_station_variable(const std::string& name, const Station_read_reports& reports)
{
    // A missing variable is reported but does not stop the read: positional_diminfo then finds no
    // dimensions and reports again.
    if (!variable_exists(name)) {
        if (reports.missing_variable_as_invalid)
            report("Invalid variable name " + name + "\nin file" + Common::readable_path(filename),
                   reports.function_name);
        else
            report("Unknown variable name " + name + " in file " + Common::readable_path(filename),
                   reports.function_name);
    }
    const auto dimensions = positional_diminfo(name);
    // With report_missing_dimensions false, the read ends after that single dimension report and
    // skips the count report.
    if (dimensions.empty() && !reports.report_missing_dimensions) return;
    if (!loadable_dimension_count(dimensions, name, reports.function_name)) return;
    const int type = getdatatype(name);
    if (!is_netcdf_type_in<Integer_netcdf_types>(type)) {
        report("Invalid data type " + std::to_string(type) + " for station variable " + name + "\nin file" +
                   Common::readable_path(filename) + "\nexpected an integer type",
               reports.function_name);
        return;
    }
    const auto count = loadable_count(dimensions, name, reports.function_name);
    if (!count) return;
    std::vector<int> identifiers(*count, 0);
    read_indexed_extents(nc_get_vara_int, name, getvarid(name), dimensions, identifiers.data());

    // The index is built before either member is replaced, so a throw while building it leaves the
    // old list and index together. Replacing rather than appending makes a second load give the
    // same list.
    Common::Station_index positions(identifiers);
    stationids = std::move(identifiers);
    station_positions = std::move(positions);
}

std::string Station_base::station_variable_problem(const std::string& name) const
{
    if (name.empty())
        return "Station ids of file " + Common::readable_path(filename) +
               " cannot be read: the properties set no STATION_VAR_NAME in section Setting";
    std::string problem = read_problem(name);
    if (!problem.empty()) return problem;
    // read_problem has found the variable, so its type is in the index.
    const int type = datatypes.at(name);
    if (!is_netcdf_type_in<Integer_netcdf_types>(type))
        return "Variable " + name + " in file " + Common::readable_path(filename) +
               " cannot be read: station ids must be integers, not of netCDF type " + std::to_string(type);
    return "";
}
