/*
 * Builds the channel object that suits a file kind and forwards attribute reads to it. The handle
 * holds that object through a shared pointer, so copies of the handle share one open file.
 */
#include "streamflow/channel_interface.h"

#include "streamflow/conus_flow.h"
#include "streamflow/rfc_flow.h"

Channel_interface::Channel_interface(const std::string& path, std::shared_ptr<Log_manager> log,
                                     Environment_interface environment,
                                     std::shared_ptr<Configuration_properties> properties, bool read_only,
                                     const Filetypes::ENUM& kind)
{
    // CONUS gets a national channel; RFC and both assimilation kinds share RFC_flow.
    switch (kind) {
    case Filetypes::CONUS:
        channel = std::make_shared<CONUS_flow>(path, std::move(log), std::move(environment), std::move(properties),
                                               read_only);
        break;
    case Filetypes::RFC:
    case Filetypes::CONUS_ASSIM:
    case Filetypes::RFC_ASSIM:
        channel = std::make_shared<RFC_flow>(path, std::move(log), std::move(environment), std::move(properties),
                                             read_only);
        break;
    // Any other value, UNKNOWN included, throws before any file is opened.
    default:
        throw Error_message("Unable to determine input file type (CONUS, RFC, CONUS_ASSIM, RFC_ASSIM");
    }
}

Channel_interface::Channel_interface(std::shared_ptr<Channel_base> held) : channel(std::move(held)) {}

template <typename T>
T Channel_interface::get_attrib_val_numeric(std::string variable, std::string attribute)
{
    return channel->get_attrib_val_numeric<T>(std::move(variable), std::move(attribute));
}

// float is the only instance, so other types fail to link.
template float Channel_interface::get_attrib_val_numeric<float>(std::string, std::string);
