/*
 * Opens the national station-identifier file as soon as it is built and reads its identifiers from
 * the variable named by STATION_VAR_NAME in section Setting. A missing variable is reported as
 * unknown, and the read stops after the single dimension report.
 */
#include "streamflow/station_datafile.h"

Station_datafile::Station_datafile(const std::string& path, std::shared_ptr<Log_manager> log,
                                   Environment_interface program_environment,
                                   std::shared_ptr<Configuration_properties> shared_properties, bool read_only)
    : Station_base(path, std::move(log), std::move(program_environment)), properties(std::move(shared_properties))
{
    openfile(read_only);
}

void Station_datafile::loadstationdata()
{
    read_station_variable(properties->get_string_value("Setting", "STATION_VAR_NAME"),
                          {.function_name = "Station_datafile::loadstationdata",
                           .missing_variable_as_invalid = false,
                           .report_missing_dimensions = false});
}

std::string Station_datafile::loadstationdata_problem() const
{
    // This is the same check as a regional file; the two differ only in the reports of
    // loadstationdata.
    return station_variable_problem(properties->get_string_value("Setting", "STATION_VAR_NAME"));
}
