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
#include <vector>

using namespace Sample;

namespace {

void write_channel_file(const std::string& path, size_t reaches)
{
    const int ncid = create_file(path);
    const int dimension = define_dimension(ncid, "feature_id", reaches);
    const int ids = define_reach_ids(ncid, dimension);
    const float fill = -9999.0f;
    const size_t chunk = std::min<size_t>(reaches, 262144);
    int flow = -1, velocity = -1;
    for (auto [name, varid, units] : {std::tuple{"streamflow", &flow, "m3 s-1"},
                                      std::tuple{"velocity", &velocity, "m s-1"}}) {
        *varid = define_variable(ncid, name, NC_FLOAT, {dimension});
        check(nc_def_var_chunking(ncid, *varid, NC_CHUNKED, &chunk), name);
        check(nc_def_var_deflate(ncid, *varid, 1, 1, 2), name);
        check(nc_def_var_fill(ncid, *varid, 0, &fill), name);
        put_text(ncid, *varid, "units", units);
    }
    put_text(ncid, NC_GLOBAL, "history", "written by make_varsqueeze_sample");
    check(nc_enddef(ncid), "enddef");

    std::vector<int> id(reaches);
    std::vector<float> flows(reaches), speeds(reaches);
    uint32_t state = 12345;
    for (size_t k = 0; k < reaches; ++k) {
        state = state * 1664525u + 1013904223u;
        id[k] = static_cast<int>(1000 + 3 * k);
        // Flows of a few hundredths to a few thousand m3/s, some reaches without data.
        const double magnitude = std::pow(10.0, (state >> 8) % 6000 / 1000.0 - 2);
        flows[k] = state % 97 == 0 ? fill : static_cast<float>(std::round(magnitude * 100) / 100);
        speeds[k] = flows[k] == fill ? fill : static_cast<float>(std::round(std::cbrt(magnitude) * 1000) / 1000);
    }
    write_values(ncid, ids, id, "feature_id");
    write_values(ncid, flow, flows, "streamflow");
    write_values(ncid, velocity, speeds, "velocity");
    close_file(ncid, path);
}

}  // namespace

int main(int argc, char** argv)
{
    const Usage usage{"make_varsqueeze_sample",
                      "Writes varsqueeze's inputs under DIRECTORY/varsqueeze: a channel file of two flow\n"
                      "variables and their packing settings."};
    return generator_main(argc, argv, usage, [](const Command_line& command_line) {
        const bool national = command_line.has(national_option);
        const std::filesystem::path directory = std::filesystem::path(command_line.directory) / "varsqueeze";
        std::filesystem::create_directories(directory);
        write_channel_file(directory / "channel.nc", national ? 2700000 : 5000);
        write_text(directory / "pack.conf",
                   "# Packing of the channel file's flows: scale factor and add offset per variable.\n"
                   "streamflow_scale_factor = 0.01\n"
                   "streamflow_add_offset = 0\n"
                   "velocity_scale_factor = 0.001\n"
                   "velocity_add_offset = 0\n");
    });
}
