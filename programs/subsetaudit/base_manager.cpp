/*
 * Audits regional files against the national files they were cut from. A Comparison pairs the two
 * lists; each regional file, taken from the back, is skipped when unpaired or already recorded,
 * then loaded, sampled and checked feature by feature until the first disagreement or error. A
 * file that passes is recorded as identical, while one that stopped with error text is reported
 * and counted as unaudited.
 */
#include "programs/subsetaudit/base_manager.h"

#include <exception>

Base_manager::Base_manager(std::shared_ptr<Log_manager> log, Environment_interface environment_interface,
                           std::shared_ptr<Configuration_properties> properties_file)
    : log_manager(std::move(log)), environment(std::move(environment_interface)), properties(std::move(properties_file))
{
}

void Base_manager::audit(Comparison& comparison, std::vector<std::string> rfc_files,
                         const std::vector<std::string>& conus_files, double fraction, unsigned long max_tests,
                         const char* function_name)
{
    const Base_resource_matcher* const pairings = comparison.pair(rfc_files, conus_files);
    // Unreadable names are counted before the null check, so they count even when nothing can be
    // paired.
    unaudited_files += comparison.unreadable_names();
    if (!pairings) return;
    while (!rfc_files.empty()) {
        // The list is taken by value and consumed, so moving the back element out before popping
        // it is safe.
        const std::string path = std::move(rfc_files.back());
        rfc_files.pop_back();
        const RFC_attributes pairing = pairings->get_rfc_map(path);
        if (pairing.rfc_path.empty()) continue;
        if (log_manager->file_processed(pairing.rfc_path)) continue;

        const auto file = comparison.load_and_sample(pairing, fraction, max_tests);
        std::string error_text = file->problem();
        // The sample is compared only when loading left no problem, so error_text never holds both
        // kinds of text.
        const bool failed = !error_text.empty() || !compare(*file, error_text);
        report_or_record(pairing.rfc_path, failed, error_text, function_name);
    }
}

bool Base_manager::compare(Sampled_file& file, std::string& error_text)
{
    for (std::size_t k = 0; k < file.sample_size(); ++k) {
        try {
            if (!file.agrees(k)) return false;
        } catch (const std::exception& error) {
            error_text += error.what();
            return false;
        }
    }
    return true;
}

void Base_manager::report_or_record(const std::string& rfc_path, bool failed, const std::string& error_text,
                                    const char* function_name)
{
    if (failed) {
        // A difference has been reported by the comparison itself and
        // leaves no error text.
        if (!error_text.empty()) {
            // A plain difference leaves no text, so it is neither counted here nor recorded.
            ++unaudited_files;
            log_manager->output_error_message(error_text, function_name);
        }
        return;
    }
    validated_files.push_back(rfc_path);
    log_manager->write_processed_files(rfc_path);
}
