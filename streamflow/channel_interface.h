// The handle through which the streamflow programs open a channel file of a
// given kind; copies share the one open file, closed with the last of them.
#pragma once

#include "streamflow/channel_base.h"
#include "streamflow/configuration_properties.h"

#include <memory>

namespace Filetypes {
// A fixed underlying type: a kind read from elsewhere may hold any int.
enum ENUM : int { CONUS = 0, RFC = 1, CONUS_ASSIM = 2, RFC_ASSIM = 3, UNKNOWN = 4 };
}  // namespace Filetypes

class Channel_interface {
public:
    // CONUS opens a national file; RFC, CONUS_ASSIM and RFC_ASSIM carry their
    // own station variable; any other kind is refused before anything opens.
    Channel_interface(const std::string& path, std::shared_ptr<Log_manager> log, Environment_interface environment,
                      std::shared_ptr<Configuration_properties> properties, bool read_only,
                      const Filetypes::ENUM& kind);

    // The first value of an attribute of the held file, read as T (float);
    // a missing attribute is reported and gives 0.
    template <typename T>
    T get_attrib_val_numeric(std::string variable, std::string attribute);

    std::shared_ptr<Channel_base> channel;

protected:
    // For handles that open their file themselves and hold it here too.
    explicit Channel_interface(std::shared_ptr<Channel_base> held);
};
