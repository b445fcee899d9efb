// What the channel and the land comparison share: the log manager with its
// processed-files list, the standard directories, the properties, and the
// regional files found identical in this run.
#pragma once

#include "streamflow/configuration_properties.h"
#include "streamflow/environment.h"
#include "streamflow/log_manager.h"

#include <memory>
#include <string>
#include <vector>

class Base_manager {
public:
    Base_manager(std::shared_ptr<Log_manager> log_manager, Environment_interface environment,
                 std::shared_ptr<Configuration_properties> properties);
    virtual ~Base_manager() = default;

    // Compares the regional files, taken from the back of the list, with the
    // national files they were cut from; fraction of the values (or cells)
    // of each file is tested, at most max_tests of them where the comparison
    // applies a maximum.
    virtual void process(std::vector<std::string> rfc_files, std::vector<std::string> conus_files, double fraction,
                         unsigned long max_tests) = 0;

    const std::vector<std::string>& validated() const { return validated_files; }

protected:
    // Notes the regional file as identical and records it, so later runs
    // pass it over.
    void record_validated(const std::string& rfc_path);

    std::shared_ptr<Log_manager> log_manager;
    Environment_interface environment;
    std::vector<std::string> validated_files;
    std::shared_ptr<Configuration_properties> properties;
};
