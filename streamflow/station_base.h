// A NetCDF file whose variables have one row per station (river feature).
//
// The station list gives each station's row: the position of its identifier.
// Concrete files fill it their own way; look-ups go through a hash index
// built with the list, since a national list holds millions of identifiers
// and a comparison asks for one station after another.
#pragma once

#include "streamflow/netcdf_base.h"
#include "foundation/station_index.h"

#include <cstdint>

class Station_base : public Netcdf_base {
public:
    Station_base(const std::string& path, std::shared_ptr<Log_manager> log, Environment_interface environment);

    virtual void loadstationdata() = 0;
    // The position of the first identifier equal to id, or -1.
    virtual std::int64_t getstationidx(const int& id);
    // Why loadstationdata would leave the station list as it is, as one
    // sentence naming the variable and the file; empty when the list can be
    // read. Reports nothing.
    virtual std::string loadstationdata_problem() const = 0;
    std::vector<int> getstationdata() const { return stationids; }

protected:
    // How a file reports the two problems whose texts differ between files.
    struct Station_read_reports {
        std::string function_name;
        bool missing_variable_as_invalid;  // "Invalid variable name" or "Unknown variable name"
        bool report_missing_dimensions;    // whether a variable without dimensions gets the count report too
    };

    // Reads the integer variable name into the station list and indexes it.
    // Problems are reported and leave the list as it was.
    void read_station_variable(const std::string& name, const Station_read_reports& reports);
    // Why read_station_variable would leave the list as it is, for the
    // variable named by "STATION_VAR_NAME"; empty when it reads it.
    std::string station_variable_problem(const std::string& name) const;

    std::vector<int> stationids;

private:
    Common::Station_index station_positions;
};
