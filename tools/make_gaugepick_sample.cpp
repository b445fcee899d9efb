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
#include <iostream>
#include <vector>

namespace {

void write_channel_file(const std::string& path, size_t reaches, size_t steps)
{
    int ncid = -1, feature = -1, time = -1, reference = -1;
    int ids = -1, times = -1, reference_time = -1, crs = -1, flow = -1;
    Sample::check(nc_create(path.c_str(), NC_CLOBBER | NC_NETCDF4 | NC_CLASSIC_MODEL, &ncid), path);
    Sample::check(nc_def_dim(ncid, "time", steps, &time), "time");
    Sample::check(nc_def_dim(ncid, "reference_time", 1, &reference), "reference_time");
    Sample::check(nc_def_dim(ncid, "feature_id", reaches, &feature), "feature_id");
    Sample::check(nc_def_var(ncid, "time", NC_INT, 1, &time, &times), "time");
    Sample::put_text(ncid, times, "units", "minutes since 1970-01-01 00:00:00 UTC");
    Sample::check(nc_def_var(ncid, "reference_time", NC_INT, 1, &reference, &reference_time), "reference_time");
    Sample::put_text(ncid, reference_time, "units", "minutes since 1970-01-01 00:00:00 UTC");
    Sample::check(nc_def_var(ncid, "crs", NC_CHAR, 0, nullptr, &crs), "crs");
    Sample::put_text(ncid, crs, "grid_mapping_name", "latitude_longitude");
    Sample::check(nc_def_var(ncid, "feature_id", NC_INT, 1, &feature, &ids), "feature_id");
    Sample::put_text(ncid, ids, "long_name", "Reach ID");
    const int dimensions[2] = {time, feature};
    Sample::check(nc_def_var(ncid, "streamflow", NC_FLOAT, 2, dimensions, &flow), "streamflow");
    const size_t steps_per_chunk = std::min<size_t>(steps, 24);
    const size_t chunks[2] = {steps_per_chunk, std::min<size_t>(reaches, 135000)};
    Sample::check(nc_def_var_chunking(ncid, flow, NC_CHUNKED, chunks), "streamflow");
    Sample::check(nc_def_var_deflate(ncid, flow, 1, 1, 1), "streamflow");
    const float fill = -9999.0f;
    Sample::check(nc_def_var_fill(ncid, flow, 0, &fill), "streamflow");
    Sample::put_text(ncid, flow, "units", "m3 s-1");
    Sample::check(nc_enddef(ncid), "enddef");

    std::vector<int32_t> id(reaches), hours(steps);
    std::vector<float> base(reaches), phase(reaches);
    uint32_t state = 2718281u;
    for (size_t k = 0; k < reaches; ++k) {
        state = state * 1664525u + 1013904223u;
        id[k] = static_cast<int32_t>(2000 + 5 * k);
        base[k] = static_cast<float>(std::pow(10.0, (state >> 8) % 5000 / 1000.0 - 1));
        phase[k] = static_cast<float>(state % 628) / 100.0f;
    }
    for (size_t t = 0; t < steps; ++t) hours[t] = static_cast<int32_t>(29400000 + 60 * t);
    const int32_t issued = 29400000 - 60;
    Sample::check(nc_put_var_int(ncid, ids, id.data()), "feature_id");
    Sample::check(nc_put_var_int(ncid, times, hours.data()), "time");
    Sample::check(nc_put_var_int(ncid, reference_time, &issued), "reference_time");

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
        Sample::check(nc_put_vara_float(ncid, flow, start, count, block.data()), "streamflow");
    }
    Sample::check(nc_close(ncid), path);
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
    if (argc < 2 || argc > 3 || (argc == 3 && std::string(argv[2]) != "--national")) {
        std::cerr << "Usage: " << argv[0] << " DIR [--national]\n";
        return 1;
    }
    try {
        const bool national = argc == 3;
        const std::filesystem::path directory = std::filesystem::path(argv[1]) / "gaugepick";
        std::filesystem::create_directories(directory);
        const size_t reaches = national ? 2700000 : 5000;
        write_channel_file(directory / "channel.nc", reaches, national ? 240 : 24);
        write_station_list(directory / "stations.csv", reaches, national ? 9997 : 47);
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
    return 0;
}
