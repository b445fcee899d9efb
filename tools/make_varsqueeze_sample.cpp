// Writes varsqueeze's sample: a channel file of two flow variables over the
// reaches and the packing settings for them.
//
//     make_varsqueeze_sample DIR [--national]
//
// DIR/varsqueeze/channel.nc holds "streamflow" and "velocity" (floats with
// the fill value -9999) and "feature_id"; DIR/varsqueeze/pack.conf packs
// both at 0.01 m3 s-1 and 0.001 m s-1. --national writes 2.7 million reaches
// in place of 5000.
#include "tools/sample_common.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

namespace {

void write_channel_file(const std::string& path, size_t reaches)
{
    int ncid = -1, dimension = -1, ids = -1, flow = -1, velocity = -1;
    Sample::check(nc_create(path.c_str(), NC_CLOBBER | NC_NETCDF4 | NC_CLASSIC_MODEL, &ncid), path);
    Sample::check(nc_def_dim(ncid, "feature_id", reaches, &dimension), "feature_id");
    Sample::check(nc_def_var(ncid, "feature_id", NC_INT, 1, &dimension, &ids), "feature_id");
    Sample::put_text(ncid, ids, "long_name", "Reach ID");
    const float fill = -9999.0f;
    const size_t chunk = std::min<size_t>(reaches, 262144);
    for (auto [name, varid, units] : {std::tuple{"streamflow", &flow, "m3 s-1"},
                                      std::tuple{"velocity", &velocity, "m s-1"}}) {
        Sample::check(nc_def_var(ncid, name, NC_FLOAT, 1, &dimension, varid), name);
        Sample::check(nc_def_var_chunking(ncid, *varid, NC_CHUNKED, &chunk), name);
        Sample::check(nc_def_var_deflate(ncid, *varid, 1, 1, 2), name);
        Sample::check(nc_def_var_fill(ncid, *varid, 0, &fill), name);
        Sample::put_text(ncid, *varid, "units", units);
    }
    Sample::put_text(ncid, NC_GLOBAL, "history", "written by make_varsqueeze_sample");
    Sample::check(nc_enddef(ncid), "enddef");

    std::vector<int32_t> id(reaches);
    std::vector<float> flows(reaches), speeds(reaches);
    uint32_t state = 12345;
    for (size_t k = 0; k < reaches; ++k) {
        state = state * 1664525u + 1013904223u;
        id[k] = static_cast<int32_t>(1000 + 3 * k);
        // Flows of a few hundredths to a few thousand m3/s, some reaches without data.
        const double magnitude = std::pow(10.0, (state >> 8) % 6000 / 1000.0 - 2);
        flows[k] = state % 97 == 0 ? fill : static_cast<float>(std::round(magnitude * 100) / 100);
        speeds[k] = flows[k] == fill ? fill : static_cast<float>(std::round(std::cbrt(magnitude) * 1000) / 1000);
    }
    Sample::check(nc_put_var_int(ncid, ids, id.data()), "feature_id");
    Sample::check(nc_put_var_float(ncid, flow, flows.data()), "streamflow");
    Sample::check(nc_put_var_float(ncid, velocity, speeds.data()), "velocity");
    Sample::check(nc_close(ncid), path);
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
        const std::filesystem::path directory = std::filesystem::path(argv[1]) / "varsqueeze";
        std::filesystem::create_directories(directory);
        write_channel_file(directory / "channel.nc", national ? 2700000 : 5000);
        std::ofstream settings(directory / "pack.conf");
        settings << "# Packing of the channel file's flows: scale factor and add offset per variable.\n"
                    "streamflow_scale_factor = 0.01\n"
                    "streamflow_add_offset = 0\n"
                    "velocity_scale_factor = 0.001\n"
                    "velocity_add_offset = 0\n";
        if (!settings) throw std::runtime_error("Unable to write " + (directory / "pack.conf").string());
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
    return 0;
}
