// The national station-identifier file in the support directory: its
// identifier list gives the row order of the national channel files.
#pragma once

#include "streamflow/configuration_properties.h"
#include "streamflow/station_base.h"

class Station_datafile : public Station_base {
public:
    Station_datafile(const std::string& path, std::shared_ptr<Log_manager> log, Environment_interface environment,
                     std::shared_ptr<Configuration_properties> properties, bool read_only);

    void loadstationdata() override;
    std::string loadstationdata_problem() const override;

protected:
    std::shared_ptr<Configuration_properties> properties;
};
