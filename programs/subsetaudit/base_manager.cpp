#include "programs/subsetaudit/base_manager.h"

Base_manager::Base_manager(std::shared_ptr<Log_manager> log, Environment_interface environment_interface,
                           std::shared_ptr<Configuration_properties> properties_file)
    : log_manager(std::move(log)), environment(std::move(environment_interface)), properties(std::move(properties_file))
{
}

void Base_manager::report_or_record(const std::string& rfc_path, bool failed, const std::string& error_text,
                                    const char* function_name)
{
    if (failed) {
        // A difference has been reported by the comparison itself and
        // leaves no error text.
        if (!error_text.empty()) report_unaudited(error_text, function_name);
        return;
    }
    validated_files.push_back(rfc_path);
    log_manager->write_processed_files(rfc_path);
}

void Base_manager::report_unaudited(const std::string& error_text, const char* function_name)
{
    ++unaudited_files;
    log_manager->output_error_message(error_text, function_name);
}
