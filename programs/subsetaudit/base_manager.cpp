#include "programs/subsetaudit/base_manager.h"

Base_manager::Base_manager(std::shared_ptr<Log_manager> log, Environment_interface environment_interface,
                           std::shared_ptr<Configuration_properties> properties_file)
    : log_manager(std::move(log)), environment(std::move(environment_interface)), properties(std::move(properties_file))
{
}

void Base_manager::record_validated(const std::string& rfc_path)
{
    validated_files.push_back(rfc_path);
    log_manager->write_processed_files(rfc_path);
}
