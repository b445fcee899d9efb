// Writes gaugepick's sample: a (time, feature_id) channel file of hourly
// flows and a list of gauge stations.
//
//     make_gaugepick_sample DIR [--national]
//
// DIR/gaugepick/channel.nc holds "time", "reference_time", "crs",
// "feature_id" and "streamflow" over (time, feature_id), deflated in chunks
// of 24 steps; DIR/gaugepick/stations.csv lists stations under a "HBQLink"
// header, one of them twice and one the file lacks. The sample has 5000
// reaches, 24 steps and 50 stations; --national 2.7 million reaches, 240
// steps and 10000 stations.
#include "tools/sample_common.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

using namespace Sample;

namespace {

void write_channel_file(const std::string& path, size_t reaches, size_t steps)
{
    const int ncid = create_file(path);
    const int time = define_dimension(ncid, "time", steps);
    const int reference = define_dimension(ncid, "reference_time", 1);
    const int feature = define_dimension(ncid, "feature_id", reaches);
    const int times = define_variable(ncid, "time", NC_INT, {time});
    put_text(ncid, times, "units", "minutes since 1970-01-01 00:00:00 UTC");
    const int reference_time = define_variable(ncid, "reference_time", NC_INT, {reference});
    put_text(ncid, reference_time, "units", "minutes since 1970-01-01 00:00:00 UTC");
    const int crs = define_variable(ncid, "crs", NC_CHAR, {});
    put_text(ncid, crs, "grid_mapping_name", "latitude_longitude");
    const int ids = define_reach_ids(ncid, feature);
    const int flow = define_variable(ncid, "streamflow", NC_FLOAT, {time, feature});
    const size_t steps_per_chunk = std::min<size_t>(steps, 24);
    const size_t chunks[2] = {steps_per_chunk, std::min<size_t>(reaches, 135000)};
    check(nc_def_var_chunking(ncid, flow, NC_CHUNKED, chunks), "streamflow");
    check(nc_def_var_deflate(ncid, flow, 1, 1, 1), "streamflow");
    const float fill = -9999.0f;
    check(nc_def_var_fill(ncid, flow, 0, &fill), "streamflow");
    put_text(ncid, flow, "units", "m3 s-1");
    check(nc_enddef(ncid), "enddef");

    std::vector<int> id(reaches), hours(steps);
    std::vector<float> base(reaches), phase(reaches);
    uint32_t state = 2718281u;
    for (size_t k = 0; k < reaches; ++k) {
        state = state * 1664525u + 1013904223u;
        id[k] = static_cast<int>(2000 + 5 * k);
        base[k] = static_cast<float>(std::pow(10.0, (state >> 8) % 5000 / 1000.0 - 1));
        phase[k] = static_cast<float>(state % 628) / 100.0f;
    }
    for (size_t t = 0; t < steps; ++t) hours[t] = static_cast<int>(29400000 + 60 * t);
    write_values(ncid, ids, id, "feature_id");
    write_values(ncid, times, hours, "time");
    write_values(ncid, reference_time, std::vector<int>{29400000 - 60}, "reference_time");

    // One row of chunks at a time, so the writer never holds the whole variable.
    std::vector<float> block(steps_per_chunk * reaches);
    for (size_t first = 0; first < steps; first += steps_per_chunk) {
        const size_t rows = std::min(steps_per_chunk, steps - first);
        for (size_t t = 0; t < rows; ++t)
            for (size_t k = 0; k < reaches; ++k) {
                const float wave = std::sin(static_cast<float>(first + t) * 0.26f + phase[k]);
                block[t * reaches + k] = std::round(base[k] * (1.0f + 0.3f * wave) * 100.0f) / 100.0f;
            }
        const size_t start[2] = {first, 0};
        const size_t count[2] = {rows, reaches};
        check(nc_put_vara_float(ncid, flow, start, count, block.data()), "streamflow");
    }
    close_file(ncid, path);
}

void write_station_list(const std::string& path, size_t reaches, size_t stations)
{
    std::ofstream list(path);
    list << "HBQLink\n";
    uint32_t state = 31415u;
    for (size_t i = 0; i < stations; ++i) {
        state = state * 1664525u + 1013904223u;
        list << 2000 + 5 * ((state >> 4) % reaches) << "\n";
    }
    // A station listed twice and one the file does not hold.
    list << 2000 << "\n" << 2000 << "\n" << 1999 << "\n";
    if (!list) throw std::runtime_error("Unable to write " + path);
}

}  // namespace

int main(int argc, char** argv)
{
    const Usage usage{"make_gaugepick_sample",
                      "Writes gaugepick's inputs under DIRECTORY/gaugepick: a channel file of hourly flows\n"
                      "and a list of gauge stations."};
    return generator_main(argc, argv, usage, [](const Command_line& command_line) {
        const bool national = command_line.has(national_option);
        const std::filesystem::path directory = std::filesystem::path(command_line.directory) / "gaugepick";
        std::filesystem::create_directories(directory);
        const size_t reaches = national ? 2700000 : 5000;
        write_channel_file(directory / "channel.nc", reaches, national ? 240 : 24);
        write_station_list(directory / "stations.csv", reaches, national ? 9997 : 47);
    });
}
