// A channel file that carries its own station-identifier variable: a
// regional file, or a national assimilation file. The variable is named by
// "STATION_VAR_NAME" in section "Setting" of the program's properties.
#pragma once

#include "streamflow/channel_base.h"
#include "streamflow/configuration_properties.h"

class RFC_flow : public Channel_base {
public:
    // Opens the file at once: read-only, or for writing when read_only is false.
    RFC_flow(const std::string& path, std::shared_ptr<Log_manager> log, Environment_interface environment,
             std::shared_ptr<Configuration_properties> properties, bool read_only);

    void loadstationdata() override;
    std::string loadstationdata_problem() const override;

protected:
    std::shared_ptr<Configuration_properties> properties;
};
