#include "programs/subsetaudit/land_manager.h"

#include "programs/subsetaudit/land_base.h"
#include "programs/subsetaudit/resource_matcher.h"
#include "programs/subsetaudit/rfc_mask.h"
#include "programs/subsetaudit/value_text.h"

#include <memory>

Land_manager::Land_manager(std::string variable, std::shared_ptr<Log_manager> log,
                           Environment_interface environment_interface,
                           std::shared_ptr<Configuration_properties> properties_file)
    : Base_manager(std::move(log), std::move(environment_interface), std::move(properties_file)),
      variable_name(std::move(variable))
{
}

template <typename T>
bool Land_manager::validate(T conus_value, T rfc_value, mask_idx cell, const std::string& rfc_path,
                            const std::string& conus_path)
{
    if (Value_text::equal(conus_value, rfc_value)) return true;
    const auto form = Value_text::Floating_form::fifteen_digits;
    log_manager->output_error_message("Value mismatch for " + rfc_path + "\n" + "at index " + "row " +
                                          std::to_string(cell.row) + " col " + std::to_string(cell.col) +
                                          "\nrfc_value " + Value_text::written(rfc_value, form) + " conus_value " +
                                          Value_text::written(conus_value, form) + "\n conus file " + conus_path,
                                      "Land_manager::validate");
    return false;
}

namespace {

// Why the variable cannot be compared at the cells, or empty when it can.
// Without this check a file that could not be loaded answers every cell with
// zero, and a regional file whose sampled cells hold zero passed as
// identical.
std::string comparability_problem(const Land_base& rfc, Land_base& conus, const std::string& variable, int type_code,
                                  const std::string& rfc_path, const std::string& conus_path)
{
    bool rfc_loaded = false, conus_loaded = false;
    Value_text::with_element_type(type_code, [&](auto tag) {
        using T = decltype(tag);
        rfc_loaded = rfc.holds<T>();
        conus_loaded = conus.holds<T>();
    });
    if (!rfc_loaded) return "Unable to load variable " + variable + " from RFC file \n " + rfc_path + "\n";
    if (conus_loaded) return "";
    if (!conus.variable_exists(variable))
        return "Unable to load variable " + variable + " from CONUS file \n " + conus_path + "\n";
    const int conus_type = conus.getdatatype(variable);
    if (conus_type != type_code)
        return "Variable " + variable + " has netcdf nc_type " + std::to_string(type_code) + " in RFC file \n " +
               rfc_path + "\n but nc_type " + std::to_string(conus_type) + " in CONUS file \n " + conus_path + "\n";
    return "Unable to load variable " + variable + " from CONUS file \n " + conus_path + "\n";
}

}  // namespace

void Land_manager::process(std::vector<std::string> rfc_files, std::vector<std::string> conus_files, double fraction,
                           unsigned long)
{
    Land_matcher matcher(log_manager);
    matcher.map_rfc_conus(rfc_files, conus_files);
    std::unique_ptr<Land_base> conus;
    std::string conus_path;
    const std::string masks_directory = environment.getvalue(EnvironVar::PP_CONFIG) + "/masks";
    while (!rfc_files.empty()) {
        const std::string path = std::move(rfc_files.back());
        rfc_files.pop_back();
        const RFC_attributes mapping = matcher.get_rfc_map(path);
        if (mapping.rfc_path.empty()) continue;
        if (log_manager->file_processed(mapping.rfc_path)) continue;

        RFC_mask mask(log_manager, environment);
        RFC_handler handler;
        const auto region = handler.rfc_enum_val(mapping.rfc_code);
        std::vector<mask_idx> sample;
        try {
            sample = mask.get_random_subset_mask_indices(region, masks_directory, fraction);
        } catch (const Duplicate_mask_cache& duplicate) {
            // Left alone, the two caches would end every run here until one
            // is removed; the region waits, the others are audited.
            report_unaudited(duplicate.what(), "Land_manager::process");
            continue;
        }
        // Rebuilt from the mask, the region is audited all the same.
        for (const auto& damage : mask.take_damaged_caches())
            log_manager->output_error_message(damage, "Land_manager::process");

        Land_base rfc(mapping.rfc_path, log_manager, environment);
        rfc.loaddata(variable_name);
        if (mapping.conus_path != conus_path) {
            conus.reset();
            conus_path.clear();
            conus = std::make_unique<Land_base>(mapping.conus_path, log_manager, environment);
            conus->loaddata(variable_name);
            conus_path = mapping.conus_path;
        }

        const int type_code = rfc.getdatatype(variable_name);
        std::string error_text;
        bool failed = false;
        if (!sample.empty()) {
            if (type_code < 1 || type_code > 12)
                error_text = "Unhandled variable netcdf nc_type : " + std::to_string(type_code);
            else
                error_text = comparability_problem(rfc, *conus, variable_name, type_code, mapping.rfc_path, conus_path);
            failed = !error_text.empty();
        }
        for (std::size_t k = 0; k < sample.size() && !failed; ++k) {
            const mask_idx cell = sample[k];
            try {
                Value_text::with_element_type(type_code, [&](auto tag) {
                    using T = decltype(tag);
                    T rfc_value = rfc.querydata<T>(cell);
                    T conus_value = conus->querydata<T>(cell);
                    if (!validate<T>(std::move(conus_value), std::move(rfc_value), cell, mapping.rfc_path, conus_path))
                        failed = true;
                });
            } catch (const std::exception& error) {
                error_text += error.what();
                failed = true;
            }
        }
        report_or_record(mapping.rfc_path, failed, error_text, "Land_manager::process");
    }
}

template bool Land_manager::validate<signed char>(signed char, signed char, mask_idx, const std::string&,
                                                  const std::string&);
template bool Land_manager::validate<char>(char, char, mask_idx, const std::string&, const std::string&);
template bool Land_manager::validate<short>(short, short, mask_idx, const std::string&, const std::string&);
template bool Land_manager::validate<int>(int, int, mask_idx, const std::string&, const std::string&);
template bool Land_manager::validate<float>(float, float, mask_idx, const std::string&, const std::string&);
template bool Land_manager::validate<double>(double, double, mask_idx, const std::string&, const std::string&);
template bool Land_manager::validate<unsigned char>(unsigned char, unsigned char, mask_idx, const std::string&,
                                                    const std::string&);
template bool Land_manager::validate<unsigned short>(unsigned short, unsigned short, mask_idx, const std::string&,
                                                     const std::string&);
template bool Land_manager::validate<unsigned int>(unsigned int, unsigned int, mask_idx, const std::string&,
                                                   const std::string&);
template bool Land_manager::validate<long>(long, long, mask_idx, const std::string&, const std::string&);
template bool Land_manager::validate<unsigned long>(unsigned long, unsigned long, mask_idx, const std::string&,
                                                    const std::string&);
template bool Land_manager::validate<std::string>(std::string, std::string, mask_idx, const std::string&,
                                                  const std::string&);
