/*
 * Opens a national channel file together with the national station file, and passes station
 * loading and id lookup on to that station file.
 */
#include "streamflow/conus_flow.h"

CONUS_flow::CONUS_flow(const std::string& path, std::shared_ptr<Log_manager> log,
                       Environment_interface program_environment, std::shared_ptr<Configuration_properties> properties,
                       bool read_only)
    : Channel_base(path, log, program_environment)
{
    openfile(read_only);
    const std::string station_path = program_environment.getvalue(EnvironVar::PP_SUPPORT) + "/" +
                                     properties->get_string_value("Setting", "STATION_FILE_NAME");
    // The final true opens the station file read-only whatever read_only says.
    stationfile =
        std::make_shared<Station_datafile>(station_path, std::move(log), program_environment, properties, true);
}

void CONUS_flow::loadstationdata() { stationfile->loadstationdata(); }

std::string CONUS_flow::loadstationdata_problem() const { return stationfile->loadstationdata_problem(); }

std::int64_t CONUS_flow::getstationidx(const int& id) { return stationfile->getstationidx(id); }
