// Writes flowranks' inputs: the six percentile lookup files, the web mask
// and a run of hourly forecast channel files, all for one set of river
// reaches.
//
//     make_flowranks_sample DIRECTORY [--national]
//
// Under DIRECTORY/flowranks: lookup/p05.nc to p95.nc, support/ (the
// PP_SUPPORT directory with the web mask), logs/ (PP_LOGS) and forecasts/
// with the files model.t06z.short_range.channel_rt.fNNN.conus.nc,
// initialized on 14 December 2026 (day 348).
//
// The sample has 2000 reaches, every day of the year in its lookup tables
// and three forecast hours. --national writes the benchmark size: 2.7
// million reaches and eighteen hours; its lookup tables hold only the
// forecasts' day, the other 365 rows left unwritten (one row is one storage
// chunk, so they take no space and read as the fill value), which keeps six
// tables of 2.7 million reaches within a few hundred megabytes.
//
// Percentiles follow a per-reach base flow with a seasonal swing; a few
// reaches have missing percentiles, a few are in the web mask, a few
// forecast flows are missing. Values come from a hash of the reach and the
// hour, so runs are repeatable byte for byte.
#include "tools/sample_common.h"

#include <netcdf.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace Sample;

namespace {

const char* const percentile_files[6] = {"p05.nc", "p10.nc", "p25.nc", "p75.nc", "p90.nc", "p95.nc"};
const char* const percentile_variables[6] = {"streamflow_0_4",   "streamflow_5_9",   "streamflow_10_24",
                                             "streamflow_50_75", "streamflow_76_90", "streamflow_91_95"};
// Each percentile as a share of the reach's typical flow of the day.
const double percentile_shares[6] = {0.2, 0.35, 0.6, 1.4, 2.2, 3.0};
constexpr int packed_fill = -999900;
constexpr int forecast_day = 348;  // 14 December 2026
// The one model run the forecasts belong to, 2026-12-14 06:00 UTC, in the
// forecast files' minutes since 1970; its day is forecast_day.
constexpr int initialization_minutes = 29953800;
constexpr float cubic_feet = 35.314667f;

std::uint64_t mix(std::uint64_t value)
{
    value += 0x9E3779B97F4A7C15ull;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
    return value ^ (value >> 31);
}

// A repeatable number in [0, 1).
double uniform(std::uint64_t a, std::uint64_t b = 0)
{
    return static_cast<double>(mix(a * 1000003u + b) >> 11) / 9007199254740992.0;
}

// Ids grow with the reach number, with gaps, as the model's do.
int reach_id(std::size_t reach) { return static_cast<int>(1000 + reach * 37 + mix(reach) % 29); }

// Cubic metres per second, log-uniform between 0.05 and 500.
double base_flow(std::size_t reach) { return 0.05 * std::pow(10.0, 4.0 * uniform(reach, 1)); }

// A time of the run as the model's global attributes give it.
std::string model_time_text(int minutes)
{
    const std::time_t seconds = static_cast<std::time_t>(minutes) * 60;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d_%H:%M:%S", &utc);
    return text;
}

double seasonal(int day) { return 1.0 + 0.5 * std::sin(2 * M_PI * (day - 100) / 366.0); }

bool all_missing(std::size_t reach) { return reach % 503 == 7; }
bool lowest_missing(std::size_t reach) { return reach % 701 == 11; }

int packed_percentile(std::size_t file, std::size_t reach, int day)
{
    if (all_missing(reach) || (file == 0 && lowest_missing(reach))) return packed_fill;
    return static_cast<int>(std::lround(base_flow(reach) * seasonal(day) * percentile_shares[file] / 0.01));
}

void write_lookup_files(const std::string& directory, std::size_t reaches, bool every_day)
{
    std::vector<int> ids(reaches);
    for (std::size_t reach = 0; reach < reaches; ++reach) ids[reach] = reach_id(reach);
    std::vector<int> row(reaches);
    for (std::size_t file = 0; file < 6; ++file) {
        const std::string path = directory + "/" + percentile_files[file];
        const int ncid = create_file(path);
        const int day_dimension = define_dimension(ncid, "day", 366);
        const int feature_dimension = define_dimension(ncid, "feature_id", reaches);
        const char* name = percentile_variables[file];
        const int variable = define_variable(ncid, name, NC_INT, {day_dimension, feature_dimension});
        const size_t chunk[2] = {1, reaches};
        check(nc_def_var_chunking(ncid, variable, NC_CHUNKED, chunk), "chunking");
        if (every_day) check(nc_def_var_deflate(ncid, variable, 1, 1, 1), "deflate");
        check(nc_def_var_fill(ncid, variable, NC_FILL, &packed_fill), "fill value");
        put_packing(ncid, variable, 0.01f, 0.0f);
        put_text(ncid, variable, "units", "m3 s-1");
        const int id_variable = file == 0 ? define_reach_ids(ncid, feature_dimension) : -1;
        check(nc_enddef(ncid), "enddef");
        if (file == 0) write_values(ncid, id_variable, ids, "feature_id values");
        for (int day = 1; day <= 366; ++day) {
            if (!every_day && day != forecast_day) continue;
            for (std::size_t reach = 0; reach < reaches; ++reach) row[reach] = packed_percentile(file, reach, day);
            const size_t start[2] = {static_cast<size_t>(day - 1), 0};
            const size_t count[2] = {1, reaches};
            check(nc_put_vara_int(ncid, variable, start, count, row.data()), name);
        }
        close_file(ncid, path);
    }
}

void write_web_mask(const std::string& path, std::size_t reaches)
{
    std::ofstream file(path);
    for (std::size_t reach = 13; reach < reaches; reach += 97) file << reach_id(reach) << "\n";
    // Ids the lookup files do not hold are passed over.
    file << "42\n-7\n";
    if (!file) throw std::runtime_error("cannot write " + path);
}

void write_forecast(const std::string& path, std::size_t reaches, int hour)
{
    const int ncid = create_file(path);
    const int feature_dim = define_dimension(ncid, "feature_id", reaches);
    const int time_dim = define_dimension(ncid, "time", NC_UNLIMITED);
    const int reference_dim = define_dimension(ncid, "reference_time", 1);
    const int time = define_variable(ncid, "time", NC_INT, {time_dim});
    put_text(ncid, time, "long_name", "valid output time");
    put_text(ncid, time, "standard_name", "time");
    put_text(ncid, time, "units", "minutes since 1970-01-01 00:00:00 UTC");
    const int reference_time = define_variable(ncid, "reference_time", NC_INT, {reference_dim});
    put_text(ncid, reference_time, "long_name", "model initialization time");
    put_text(ncid, reference_time, "standard_name", "forecast_reference_time");
    put_text(ncid, reference_time, "units", "minutes since 1970-01-01 00:00:00 UTC");
    const int feature_id = define_reach_ids(ncid, feature_dim);
    const int streamflow = define_variable(ncid, "streamflow", NC_FLOAT, {feature_dim});
    check(nc_def_var_deflate(ncid, streamflow, 1, 1, 1), "deflate");
    check(nc_def_var_deflate(ncid, feature_id, 1, 1, 1), "deflate");
    const float missing = -9999.0f;
    check(nc_def_var_fill(ncid, streamflow, NC_FILL, &missing), "fill value");
    put_text(ncid, streamflow, "long_name", "River Flow");
    put_text(ncid, streamflow, "units", "ft3 s-1");
    // The valid time is the lead hours after the initialization, in the
    // attributes as in the time variables.
    const int valid_time = initialization_minutes + 60 * hour;
    put_text(ncid, NC_GLOBAL, "model_initialization_time", model_time_text(initialization_minutes));
    put_text(ncid, NC_GLOBAL, "model_output_valid_time", model_time_text(valid_time));
    check(nc_enddef(ncid), "enddef");

    const size_t zero = 0, one = 1;
    check(nc_put_vara_int(ncid, time, &zero, &one, &valid_time), "time values");
    check(nc_put_vara_int(ncid, reference_time, &zero, &one, &initialization_minutes), "reference_time values");
    std::vector<int> ids(reaches);
    std::vector<float> flows(reaches);
    for (std::size_t reach = 0; reach < reaches; ++reach) {
        ids[reach] = reach_id(reach);
        if (mix(reach * 31 + static_cast<std::size_t>(hour)) % 1000 == 0) {
            flows[reach] = missing;
            continue;
        }
        // Around the typical flow of the day, from a tenth to four times it,
        // drifting with the hour.
        const double share = 0.1 * std::pow(40.0, uniform(reach, 2) + 0.02 * hour * (uniform(reach, 3) - 0.5));
        flows[reach] = static_cast<float>(base_flow(reach) * seasonal(forecast_day) * share) * cubic_feet;
    }
    write_values(ncid, feature_id, ids, "feature_id values");
    write_values(ncid, streamflow, flows, "streamflow values");
    close_file(ncid, path);
}

}  // namespace

int main(int argc, char** argv)
{
    const Usage usage{"make_flowranks_sample",
                      "Writes flowranks' inputs under DIRECTORY/flowranks: the six percentile lookup files,\n"
                      "the web mask and one model run's hourly forecast files."};
    return generator_main(argc, argv, usage, [](const Command_line& command_line) {
        const bool national = command_line.has(national_option);
        const std::string root = command_line.directory + "/flowranks";
        const std::size_t reaches = national ? 2700000 : 2000;
        const int hours = national ? 18 : 3;
        for (const char* sub : {"lookup", "support", "logs", "forecasts"})
            std::filesystem::create_directories(root + "/" + sub);
        write_lookup_files(root + "/lookup", reaches, !national);
        write_web_mask(root + "/support/channels_hbq_v12_oconus_web_mask.csv", reaches);
        for (int hour = 1; hour <= hours; ++hour) {
            char name[96];
            std::snprintf(name, sizeof name, "/forecasts/model.t06z.short_range.channel_rt.f%03d.conus.nc", hour);
            write_forecast(root + name, reaches, hour);
        }
        std::printf("flowranks inputs for %zu reaches and %d forecast hours in %s\n", reaches, hours, root.c_str());
    });
}
