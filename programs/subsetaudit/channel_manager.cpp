#include "programs/subsetaudit/channel_manager.h"

#include "foundation/string_utilities.h"
#include "netcdf_access/netcdf_type.h"
#include "programs/subsetaudit/resource_matcher.h"
#include "programs/subsetaudit/rfc_station.h"
#include "programs/subsetaudit/subset.h"
#include "programs/subsetaudit/value_text.h"
#include "streamflow/channel_interface.h"
#include "streamflow/conus_flow.h"

#include <algorithm>

Channel_manager::Channel_manager(std::string variable, std::shared_ptr<Log_manager> log,
                                 Environment_interface environment_interface,
                                 std::shared_ptr<Configuration_properties> properties_file)
    : Base_manager(std::move(log), std::move(environment_interface), std::move(properties_file)),
      variable_name(std::move(variable))
{
}

template <typename T>
bool Channel_manager::validate(std::vector<T> conus_values, std::vector<T> rfc_values, int feature_id,
                               const std::string& rfc_path, const std::string& conus_path)
{
    const std::size_t common = std::min(conus_values.size(), rfc_values.size());
    std::size_t index = 0;
    while (index < common && Value_text::equal(conus_values[index], rfc_values[index]))
        ++index;
    if (index == rfc_values.size()) return true;
    std::string text = "Flow mismatch with RFC file \n " + Common::readable_path(rfc_path) + "\n and CONUS file \n" +
                       Common::readable_path(conus_path) + "\n for feature_id " + std::to_string(feature_id) + "\n" +
                       "at index " + std::to_string(index);
    if (index < common)
        text += " ->  conus value : " + Value_text::written(conus_values[index]) +
                " rfc value : " + Value_text::written(rfc_values[index]) + "\n";
    else
        text += " ->  conus series ends after " + std::to_string(conus_values.size()) +
                " values rfc value : " + Value_text::written(rfc_values[index]) + "\n";
    log_manager->output_error_message(text, "Channel_manager::validate<T>");
    return false;
}

namespace {

const char* const process_trace = "Channel_manager::process";

// A national channel file whose station file the audit can ask whether its
// identifiers were read: the national file's rows follow that list.
class National_channel_file : public CONUS_flow {
public:
    using CONUS_flow::CONUS_flow;
    const Station_datafile& station_file() const { return *stationfile; }
};

// The station-identifier variable as a message names it; an empty name
// means the properties do not give one.
std::string station_variable_text(const std::string& name)
{
    return name.empty() ? "\"\" (key STATION_VAR_NAME of section Setting)" : name;
}

// Why the station identifiers of the file at path cannot be used, or empty
// when they can. Without them every sampled feature is "not found", its
// empty series compares as equal, and the file would be recorded as
// identical.
std::string station_problem(bool exists, const Station_base& file, const std::string& station_variable,
                            const std::string& kind, const std::string& path)
{
    // A list that the library could not read is left empty after its own
    // report; an empty list serves no feature either.
    if (exists && !file.getstationdata().empty()) return "";
    return "Unable to load variable " + station_variable_text(station_variable) + " from " + kind + " file \n " +
           Common::readable_path(path) + "\n";
}

// Why a file whose variable is not held by both files as one value type
// cannot be compared, or empty when it can. Without this check a variable
// that could not be loaded gives empty series, which compare as equal, and
// the file would be recorded as identical.
std::string comparability_problem(Channel_base& rfc, Channel_base& conus, const std::string& variable, int type_code,
                                  const std::string& rfc_path, const std::string& conus_path)
{
    if (!rfc.holds_loaded_data())
        return "Unable to load variable " + variable + " from RFC file \n " + Common::readable_path(rfc_path) + "\n";
    if (!conus.variable_exists(variable) || !conus.holds_loaded_data())
        return "Unable to load variable " + variable + " from CONUS file \n " + Common::readable_path(conus_path) +
               "\n";
    const int conus_type = conus.getdatatype(variable);
    if (conus_type != type_code)
        return "Variable " + variable + " has netcdf data_type " + std::to_string(type_code) + " in RFC file \n " +
               Common::readable_path(rfc_path) + "\n but data_type " + std::to_string(conus_type) +
               " in CONUS file \n " + Common::readable_path(conus_path) + "\n";
    return "";
}

// Why a loaded variable whose rows follow a list of station identifiers
// cannot serve every station of the list, or empty when it can. Without this
// check each station beyond the rows gives an empty series, which is passed
// over or compares as equal, and the file would be recorded as identical.
std::string rows_problem(Channel_base& file, std::size_t stations, const std::string& variable,
                         const std::string& kind, const std::string& path)
{
    const auto dimensions = file.getdiminfo(variable);
    const auto first = std::min_element(dimensions.begin(), dimensions.end(),
                                        [](const Diminfo& a, const Diminfo& b) { return a.position < b.position; });
    if (first == dimensions.end() || first->length >= stations) return "";
    return "Variable " + variable + " has " + std::to_string(first->length) + " rows in " + kind + " file \n " +
           Common::readable_path(path) + "\n but " + std::to_string(stations) + " station identifiers\n";
}

}  // namespace

// The pairings of one process call and the national file, kept from one
// regional file to the next while the national path stays the same.
class Channel_manager::Channel_comparison : public Comparison {
public:
    explicit Channel_comparison(Channel_manager& owner)
        : manager(owner),
          matcher(owner.log_manager),
          station_variable(owner.properties->get_string_value("Setting", "STATION_VAR_NAME"))
    {
    }

    const Base_resource_matcher* pair(const std::vector<std::string>& rfc_files,
                                      const std::vector<std::string>& conus_files) override
    {
        matcher.map_rfc_conus(rfc_files, conus_files);
        if (matcher.has_valid_mappings()) return &matcher;
        manager.log_manager->output_error_message(
            "Found no valid matches between CONUS (input) and RFC (output) files \n"
            " tried to match at least one of the files found in the output directory \n"
            " to at least one of the files found in the input directory ",
            process_trace);
        return nullptr;
    }

    std::size_t unreadable_names() const override { return matcher.unreadable(); }

    std::unique_ptr<Sampled_file> load_and_sample(const RFC_attributes& pairing, double fraction,
                                                  unsigned long max_tests) override;

private:
    friend class Channel_manager::Channel_file;

    void load_national(const std::string& path);

    Channel_manager& manager;
    Channel_matcher matcher;
    std::shared_ptr<National_channel_file> conus;
    std::string conus_path;
    std::string conus_station_problem;
    std::string conus_rows_problem;
    const std::string station_variable;
};

// A regional channel file with its variable and station identifiers loaded
// and its features drawn, compared with the national file held meanwhile.
class Channel_manager::Channel_file : public Sampled_file {
public:
    Channel_file(const Channel_comparison& owner, std::string path, Channel_interface file, bool has_stations,
                 std::vector<int> features)
        : comparison(owner),
          rfc_path(std::move(path)),
          rfc_file(std::move(file)),
          rfc(*rfc_file.channel),
          rfc_has_stations(has_stations),
          sample(std::move(features)),
          type_code(rfc.getdatatype(comparison.manager.variable_name))
    {
    }

    std::string problem() override
    {
        if (sample.empty()) return "";
        if (type_code < 1 || type_code > 12)
            return "Unhandled variable Netcdf data_type " + std::to_string(type_code) + "\nin file " +
                   Common::readable_path(rfc_path);
        std::string text = comparability_problem(rfc, *comparison.conus, comparison.manager.variable_name, type_code,
                                                 rfc_path, comparison.conus_path);
        if (text.empty())
            text = station_problem(rfc_has_stations, rfc, comparison.station_variable, "RFC", rfc_path);
        if (text.empty()) text = comparison.conus_station_problem;
        if (text.empty())
            text = rows_problem(rfc, rfc.getstationdata().size(), comparison.manager.variable_name, "RFC", rfc_path);
        if (text.empty()) text = comparison.conus_rows_problem;
        return text;
    }

    std::size_t sample_size() const override { return sample.size(); }

    bool agrees(std::size_t k) override
    {
        Channel_manager& manager = comparison.manager;
        const int feature_id = sample[k];
        bool agreed = true;
        with_netcdf_type(type_code, [&](auto tag) {
            using T = decltype(tag);
            auto rfc_values = rfc.getdata<T>(feature_id, manager.variable_name);
            auto conus_values = comparison.conus->getdata<T>(feature_id, manager.variable_name);
            // A feature the national file lacks has been reported by getdata
            // and is no difference.
            if (conus_values.empty()) return;
            agreed = manager.validate<T>(std::move(conus_values), std::move(rfc_values), feature_id, rfc_path,
                                         comparison.conus_path);
        });
        return agreed;
    }

private:
    const Channel_comparison& comparison;
    const std::string rfc_path;
    Channel_interface rfc_file;
    Channel_base& rfc;
    const bool rfc_has_stations;
    const std::vector<int> sample;
    const int type_code;
};

std::unique_ptr<Base_manager::Sampled_file> Channel_manager::Channel_comparison::load_and_sample(
    const RFC_attributes& pairing, double fraction, unsigned long max_tests)
{
    Channel_interface rfc_file(pairing.rfc_path, manager.log_manager, manager.environment, manager.properties, true,
                               Filetypes::RFC);
    Channel_base& rfc = *rfc_file.channel;
    rfc.loaddata(manager.variable_name);
    // A station variable the file lacks is reported once, with the file's
    // other problems, rather than by the library's three reports.
    const bool rfc_has_stations = rfc.variable_exists(station_variable);
    if (rfc_has_stations) rfc.loadstationdata();

    RFC_station stations(manager.environment);
    const auto region = stations.rfc_enum_val(pairing.rfc_code);
    auto sample = Support::subset<int>(fraction, stations.get_rfc_stationids(region, true));
    if (max_tests < sample.size()) sample.resize(max_tests);

    load_national(pairing.conus_path);
    return std::make_unique<Channel_file>(*this, pairing.rfc_path, std::move(rfc_file), rfc_has_stations,
                                          std::move(sample));
}

void Channel_manager::Channel_comparison::load_national(const std::string& path)
{
    if (path == conus_path) return;
    // The national file is the largest thing held: the old one goes before
    // the new one is read.
    conus.reset();
    conus_path.clear();
    conus = std::make_shared<National_channel_file>(path, manager.log_manager, manager.environment,
                                                    manager.properties, true);
    conus->loaddata(manager.variable_name);
    const bool conus_has_stations = conus->station_file().variable_exists(station_variable);
    if (conus_has_stations) conus->loadstationdata();
    conus_station_problem =
        station_problem(conus_has_stations, conus->station_file(), station_variable, "CONUS station",
                        manager.environment.getvalue(EnvironVar::PP_SUPPORT) + "/" +
                            manager.properties->get_string_value("Setting", "STATION_FILE_NAME"));
    // Worked out once: the station file's list can be millions long.
    conus_rows_problem.clear();
    if (conus->holds_loaded_data())
        conus_rows_problem = rows_problem(*conus, conus->station_file().getstationdata().size(), manager.variable_name,
                                          "CONUS", path);
    conus_path = path;
}

void Channel_manager::process(std::vector<std::string> rfc_files, std::vector<std::string> conus_files, double fraction,
                              unsigned long max_tests)
{
    Channel_comparison comparison(*this);
    audit(comparison, std::move(rfc_files), conus_files, fraction, max_tests, process_trace);
}

template bool Channel_manager::validate<signed char>(std::vector<signed char>, std::vector<signed char>, int,
                                                     const std::string&, const std::string&);
template bool Channel_manager::validate<char>(std::vector<char>, std::vector<char>, int, const std::string&,
                                              const std::string&);
template bool Channel_manager::validate<short>(std::vector<short>, std::vector<short>, int, const std::string&,
                                               const std::string&);
template bool Channel_manager::validate<int>(std::vector<int>, std::vector<int>, int, const std::string&,
                                             const std::string&);
template bool Channel_manager::validate<float>(std::vector<float>, std::vector<float>, int, const std::string&,
                                               const std::string&);
template bool Channel_manager::validate<double>(std::vector<double>, std::vector<double>, int, const std::string&,
                                                const std::string&);
template bool Channel_manager::validate<unsigned char>(std::vector<unsigned char>, std::vector<unsigned char>, int,
                                                       const std::string&, const std::string&);
template bool Channel_manager::validate<unsigned short>(std::vector<unsigned short>, std::vector<unsigned short>, int,
                                                        const std::string&, const std::string&);
template bool Channel_manager::validate<unsigned int>(std::vector<unsigned int>, std::vector<unsigned int>, int,
                                                      const std::string&, const std::string&);
template bool Channel_manager::validate<long>(std::vector<long>, std::vector<long>, int, const std::string&,
                                              const std::string&);
template bool Channel_manager::validate<unsigned long>(std::vector<unsigned long>, std::vector<unsigned long>, int,
                                                       const std::string&, const std::string&);
template bool Channel_manager::validate<std::string>(std::vector<std::string>, std::vector<std::string>, int,
                                                     const std::string&, const std::string&);
