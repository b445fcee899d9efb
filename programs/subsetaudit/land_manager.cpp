#include "programs/subsetaudit/land_manager.h"

#include "foundation/string_utilities.h"
#include "netcdf_access/netcdf_type.h"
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
    log_manager->output_error_message("Value mismatch for " + Common::readable_path(rfc_path) + "\n" + "at index " +
                                          "row " + std::to_string(cell.row) + " col " + std::to_string(cell.col) +
                                          "\nrfc_value " + Value_text::written(rfc_value, form) + " conus_value " +
                                          Value_text::written(conus_value, form) + "\n conus file " +
                                          Common::readable_path(conus_path),
                                      "Land_manager::validate");
    return false;
}

namespace {

const char* const process_trace = "Land_manager::process";

// Why the variable cannot be compared at the cells, or empty when it can.
// Without this check a file that could not be loaded answers every cell with
// zero, and a regional file whose sampled cells hold zero passed as
// identical.
std::string comparability_problem(const Land_base& rfc, Land_base& conus, const std::string& variable, int type_code,
                                  const std::string& rfc_path, const std::string& conus_path)
{
    bool rfc_loaded = false, conus_loaded = false;
    with_netcdf_type(type_code, [&](auto tag) {
        using T = decltype(tag);
        rfc_loaded = rfc.holds<T>();
        conus_loaded = conus.holds<T>();
    });
    if (!rfc_loaded)
        return "Unable to load variable " + variable + " from RFC file \n " + Common::readable_path(rfc_path) + "\n";
    if (conus_loaded) return "";
    if (!conus.variable_exists(variable))
        return "Unable to load variable " + variable + " from CONUS file \n " + Common::readable_path(conus_path) +
               "\n";
    const int conus_type = conus.getdatatype(variable);
    if (conus_type != type_code)
        return "Variable " + variable + " has netcdf nc_type " + std::to_string(type_code) + " in RFC file \n " +
               Common::readable_path(rfc_path) + "\n but nc_type " + std::to_string(conus_type) + " in CONUS file \n " +
               Common::readable_path(conus_path) + "\n";
    return "Unable to load variable " + variable + " from CONUS file \n " + Common::readable_path(conus_path) + "\n";
}

}  // namespace

// The pairings of one process call and the national file, kept from one
// regional file to the next while the national path stays the same.
class Land_manager::Land_comparison : public Comparison {
public:
    explicit Land_comparison(Land_manager& owner) : manager(owner), matcher(owner.log_manager) {}

    // Files without a pairing are passed over one by one; no pairing at all
    // is not reported here.
    const Base_resource_matcher* pair(const std::vector<std::string>& rfc_files,
                                      const std::vector<std::string>& conus_files) override
    {
        matcher.map_rfc_conus(rfc_files, conus_files);
        // Worked out once, after the pairing has reported the files it
        // passes over.
        masks_directory = manager.environment.getvalue(EnvironVar::PP_CONFIG) + "/masks";
        return &matcher;
    }

    std::size_t unreadable_names() const override { return matcher.unreadable(); }

    // Every sampled cell is compared: max_tests applies to channel files only.
    std::unique_ptr<Sampled_file> load_and_sample(const RFC_attributes& pairing, double fraction,
                                                  unsigned long) override;

private:
    void load_national(const std::string& path);

    Land_manager& manager;
    Land_matcher matcher;
    std::string masks_directory;
    std::unique_ptr<Land_base> conus;
    std::string conus_path;
};

// A regional land file with its mask cells drawn and its variable loaded,
// compared with the national file held meanwhile. The mask object writes
// the region's cache when released, after the file has been recorded.
class Land_manager::Land_file : public Sampled_file {
public:
    Land_file(Land_manager& owner, std::string path, std::unique_ptr<RFC_mask> region_mask)
        : manager(owner), rfc_path(std::move(path)), mask(std::move(region_mask))
    {
    }

    // A file whose cells cannot be drawn, for this reason: it is neither
    // loaded nor compared.
    void stop(std::string reason) { stopped = std::move(reason); }

    // The drawn cells, the loaded regional file and the national file to
    // compare it with; the variable's type code is taken here.
    void prepare(std::vector<mask_idx> cells, std::unique_ptr<Land_base> regional, Land_base& national,
                 const std::string& national_path)
    {
        sample = std::move(cells);
        rfc = std::move(regional);
        conus = &national;
        conus_path = national_path;
        type_code = rfc->getdatatype(manager.variable_name);
    }

    std::string problem() override
    {
        if (!stopped.empty()) return stopped;
        if (sample.empty()) return "";
        if (type_code < 1 || type_code > 12) return "Unhandled variable netcdf nc_type : " + std::to_string(type_code);
        return comparability_problem(*rfc, *conus, manager.variable_name, type_code, rfc_path, conus_path);
    }

    std::size_t sample_size() const override { return sample.size(); }

    bool agrees(std::size_t k) override
    {
        const mask_idx cell = sample[k];
        bool agreed = true;
        with_netcdf_type(type_code, [&](auto tag) {
            using T = decltype(tag);
            T rfc_value = rfc->querydata<T>(cell);
            T conus_value = conus->querydata<T>(cell);
            agreed = manager.validate<T>(std::move(conus_value), std::move(rfc_value), cell, rfc_path, conus_path);
        });
        return agreed;
    }

private:
    Land_manager& manager;
    const std::string rfc_path;
    std::unique_ptr<RFC_mask> mask;
    std::string stopped;
    std::vector<mask_idx> sample;
    std::unique_ptr<Land_base> rfc;
    Land_base* conus = nullptr;
    std::string conus_path;
    int type_code = 0;
};

std::unique_ptr<Base_manager::Sampled_file> Land_manager::Land_comparison::load_and_sample(
    const RFC_attributes& pairing, double fraction, unsigned long)
{
    auto mask = std::make_unique<RFC_mask>(manager.log_manager, manager.environment);
    RFC_mask& region_mask = *mask;
    auto file = std::make_unique<Land_file>(manager, pairing.rfc_path, std::move(mask));
    RFC_handler handler;
    const auto region = handler.rfc_enum_val(pairing.rfc_code);
    std::vector<mask_idx> sample;
    try {
        sample = region_mask.get_random_subset_mask_indices(region, masks_directory, fraction);
    } catch (const Duplicate_mask_cache& duplicate) {
        // Left alone, the two caches would end every run here until one is
        // removed; the region waits, the others are audited.
        file->stop(duplicate.what());
        return file;
    }
    // Rebuilt from the mask, the region is audited all the same.
    for (const auto& damage : region_mask.take_damaged_caches())
        manager.log_manager->output_error_message(damage, process_trace);

    auto rfc = std::make_unique<Land_base>(pairing.rfc_path, manager.log_manager, manager.environment);
    rfc->loaddata(manager.variable_name);
    load_national(pairing.conus_path);
    file->prepare(std::move(sample), std::move(rfc), *conus, conus_path);
    return file;
}

void Land_manager::Land_comparison::load_national(const std::string& path)
{
    if (path == conus_path) return;
    conus.reset();
    conus_path.clear();
    conus = std::make_unique<Land_base>(path, manager.log_manager, manager.environment);
    conus->loaddata(manager.variable_name);
    conus_path = path;
}

void Land_manager::process(std::vector<std::string> rfc_files, std::vector<std::string> conus_files, double fraction,
                           unsigned long max_tests)
{
    Land_comparison comparison(*this);
    audit(comparison, std::move(rfc_files), conus_files, fraction, max_tests, process_trace);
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
