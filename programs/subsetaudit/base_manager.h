// What the channel and the land comparison share: the log manager with its
// processed-files list, the standard directories, the properties, and the
// regional files found identical in this run.
#pragma once

#include "streamflow/configuration_properties.h"
#include "streamflow/environment.h"
#include "streamflow/log_manager.h"

#include <cstddef>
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
    // The regional files of this run that stopped with an error (a variable
    // or a cache that could not be read, say) rather than with a
    // difference: they were not audited, so the run did not do its work.
    std::size_t unaudited() const { return unaudited_files; }

protected:
    // The end of one regional file's comparison: a file that failed is not
    // recorded, and its error text, when there is one, is reported under
    // function_name and the file counted as unaudited; a file that passed is
    // noted as identical and recorded, so later runs pass it over.
    void report_or_record(const std::string& rfc_path, bool failed, const std::string& error_text,
                          const char* function_name);
    // A regional file that stopped with this error before its comparison.
    void report_unaudited(const std::string& error_text, const char* function_name);

    std::shared_ptr<Log_manager> log_manager;
    Environment_interface environment;
    std::vector<std::string> validated_files;
    std::shared_ptr<Configuration_properties> properties;

private:
    std::size_t unaudited_files = 0;
};
