/*
 * Opens a channel file as soon as it is built and reads its station identifiers from the variable
 * named by STATION_VAR_NAME in section Setting. A missing variable is reported as invalid, and a
 * variable without dimensions also gets the dimension-count report.
 */
#include "streamflow/rfc_flow.h"

RFC_flow::RFC_flow(const std::string& path, std::shared_ptr<Log_manager> log, Environment_interface program_environment,
                   std::shared_ptr<Configuration_properties> shared_properties, bool read_only)
    : Channel_base(path, std::move(log), std::move(program_environment)), properties(std::move(shared_properties))
{
    openfile(read_only);
}

void RFC_flow::loadstationdata()
{
    read_station_variable(properties->get_string_value("Setting", "STATION_VAR_NAME"),
                          {.function_name = "RFC_flow::loadstationdata",
                           .missing_variable_as_invalid = true,
                           .report_missing_dimensions = true});
}

std::string RFC_flow::loadstationdata_problem() const
{
    // An empty name from the properties comes back as its own problem text, without a look at the
    // file.
    return station_variable_problem(properties->get_string_value("Setting", "STATION_VAR_NAME"));
}
