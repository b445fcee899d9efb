// A national channel file: its rows follow the identifier list of the
// national station file named by "STATION_FILE_NAME" (section "Setting") in
// the PP_SUPPORT directory, which it owns and always opens read-only.
#pragma once

#include "streamflow/channel_base.h"
#include "streamflow/configuration_properties.h"
#include "streamflow/station_datafile.h"

class CONUS_flow : public Channel_base {
public:
    CONUS_flow(const std::string& path, std::shared_ptr<Log_manager> log, Environment_interface environment,
               std::shared_ptr<Configuration_properties> properties, bool read_only);

    void loadstationdata() override;
    // Those of the station file, which holds the national station ids.
    std::string loadstationdata_problem() const override;
    std::int64_t getstationidx(const int& id) override;

protected:
    std::shared_ptr<Station_datafile> stationfile;
};
