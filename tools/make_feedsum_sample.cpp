// Writes the inputs of feedsum: a national channel file (the "from" file)
// with its station-id file, one regional channel file cut from it (the "to"
// file), the upstream station lists of the region and the properties file.
//
//     make_feedsum_sample DIRECTORY [--national]
//
// Everything goes under DIRECTORY/feedsum: config/feedsum.config (PP_CONFIG),
// logs/ (PP_LOGS), support/ (PP_SUPPORT: the station-id file and
// rfc_upstream_station_ids/) and input/ (the two channel files). Without
// --national the national file has 20000 reaches; with it 2.7 million, the
// region a tenth of them and a dozen gauges 100000 upstream reaches each, as
// the benchmark uses. Flows (up to 200 m3 s-1, so that the sums of the
// largest basins still fit) are packed like the model's (scale 0.01, fill
// -999900) with some missing values, and about one upstream id in a hundred
// names no reach. Values follow a fixed sequence, so runs are repeatable byte
// for byte.
#include "tools/sample_common.h"

#include <netcdf.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Sample;

namespace {

constexpr int fill = -999900;
constexpr std::size_t times = 3;

struct Size {
    std::size_t reaches;       // national
    std::size_t region_every;  // every n-th national reach lies in the region
    std::size_t gauges;        // gauges with an ordinary upstream list
    std::size_t longest;       // their most upstream reaches
    std::size_t large_gauges;  // gauges with large_upstream reaches
    std::size_t large_upstream;
};

const Size sample_size{20000, 10, 40, 400, 2, 5000};
const Size national_size{2700000, 10, 3000, 2000, 12, 100000};

// A small deterministic generator (splitmix64), the same on every platform.
class Sequence {
public:
    std::uint64_t next()
    {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    std::size_t below(std::size_t limit) { return static_cast<std::size_t>(next() % limit); }

private:
    std::uint64_t state = 20261214;
};

// Station ids: distinct, not in position order.
int reach_id(std::size_t position, std::size_t reaches)
{
    return static_cast<int>(1000003 + ((position * 7919) % reaches) * 3);
}

int raw_flow(std::size_t position, std::size_t time)
{
    if (time == 1 && position % 199 == 0) return fill;
    return static_cast<int>((position * 37 + time * 1013) % 20000);
}

void put_packing(int ncid, int varid)
{
    put_text(ncid, varid, "long_name", "River Flow");
    put_text(ncid, varid, "units", "m3 s-1");
    check(nc_put_att_int(ncid, varid, "_FillValue", NC_INT, 1, &fill), "_FillValue");
    const float scale = 0.01f, offset = 0.0f;
    check(nc_put_att_float(ncid, varid, "scale_factor", NC_FLOAT, 1, &scale), "scale_factor");
    check(nc_put_att_float(ncid, varid, "add_offset", NC_FLOAT, 1, &offset), "add_offset");
    const int range[2] = {0, 5000000};
    check(nc_put_att_int(ncid, varid, "valid_range", NC_INT, 2, range), "valid_range");
}

// A channel file over the reaches at the given national positions; the
// national file carries no ids of its own.
void write_channel(const std::string& path, const std::vector<std::size_t>& positions, std::size_t reaches,
                   bool with_ids)
{
    int ncid = -1;
    check(nc_create(path.c_str(), NC_CLOBBER | NC_NETCDF4 | NC_CLASSIC_MODEL, &ncid), path);
    int dims[2] = {-1, -1};
    check(nc_def_dim(ncid, "feature_id", positions.size(), &dims[0]), "feature_id dimension");
    check(nc_def_dim(ncid, "time", times, &dims[1]), "time dimension");
    int id_var = -1, flow_var = -1;
    if (with_ids) {
        check(nc_def_var(ncid, "feature_id", NC_INT, 1, dims, &id_var), "feature_id variable");
        put_text(ncid, id_var, "long_name", "Reach ID");
    }
    check(nc_def_var(ncid, "streamflow", NC_INT, 2, dims, &flow_var), "streamflow variable");
    put_packing(ncid, flow_var);
    put_text(ncid, NC_GLOBAL, "model_output_valid_time", "2026-12-14_09:00:00");
    check(nc_enddef(ncid), "enddef");
    std::vector<int> values;
    values.reserve(positions.size() * times);
    for (const auto position : positions)
        for (std::size_t time = 0; time < times; ++time) values.push_back(raw_flow(position, time));
    check(nc_put_var_int(ncid, flow_var, values.data()), "streamflow values");
    if (with_ids) {
        std::vector<int> ids;
        ids.reserve(positions.size());
        for (const auto position : positions) ids.push_back(reach_id(position, reaches));
        check(nc_put_var_int(ncid, id_var, ids.data()), "feature_id values");
    }
    check(nc_close(ncid), path);
}

void write_station_file(const std::string& path, std::size_t reaches)
{
    int ncid = -1, dim = -1, var = -1;
    check(nc_create(path.c_str(), NC_CLOBBER | NC_NETCDF4 | NC_CLASSIC_MODEL, &ncid), path);
    check(nc_def_dim(ncid, "feature_id", reaches, &dim), "feature_id dimension");
    check(nc_def_var(ncid, "feature_id", NC_INT, 1, &dim, &var), "feature_id variable");
    check(nc_enddef(ncid), "enddef");
    std::vector<int> ids(reaches);
    for (std::size_t position = 0; position < reaches; ++position) ids[position] = reach_id(position, reaches);
    check(nc_put_var_int(ncid, var, ids.data()), "feature_id values");
    check(nc_close(ncid), path);
}

// One list line a gauge: a row number, the gauge's id, then its upstream
// reaches (about one in a hundred an id of no reach).
void write_list(const std::string& path, const std::vector<int>& gauges, std::size_t shortest, std::size_t longest,
                std::size_t reaches, Sequence& sequence)
{
    std::ofstream list(path);
    list << "row,gauge_id,upstream_ids\n";
    std::size_t row = 0;
    for (const int gauge : gauges) {
        list << ++row << ',' << gauge;
        const std::size_t count = shortest + sequence.below(longest - shortest + 1);
        for (std::size_t k = 0; k < count; ++k) {
            if (sequence.below(100) == 0) list << ',' << 900000000 + static_cast<int>(sequence.below(1000000));
            else list << ',' << reach_id(sequence.below(reaches), reaches);
        }
        list << '\n';
    }
    if (!list.flush()) throw std::runtime_error("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3 || (argc == 3 && std::string(argv[2]) != "--national")) {
        std::fprintf(stderr, "usage: %s DIRECTORY [--national]\n", argv[0]);
        return 2;
    }
    try {
        const Size& size = argc == 3 ? national_size : sample_size;
        const std::filesystem::path root = std::filesystem::path(argv[1]) / "feedsum";
        for (const char* directory : {"config", "logs", "input", "support/rfc_upstream_station_ids"})
            std::filesystem::create_directories(root / directory);

        std::ofstream properties(root / "config/feedsum.config");
        properties << "Setting/STREAMFLOW_VAR_NAME streamflow\n"
                      "Setting/FEEDSUM_VAR_NAME upstream_streamflow\n"
                      "Setting/STATION_VAR_NAME feature_id\n"
                      "Setting/STATION_FILE_NAME national_station_ids.nc\n";
        if (!properties.flush()) throw std::runtime_error("cannot write the properties file");

        std::vector<std::size_t> national(size.reaches), region;
        for (std::size_t position = 0; position < size.reaches; ++position) {
            national[position] = position;
            if (position % size.region_every == 3) region.push_back(position);
        }
        write_station_file((root / "support/national_station_ids.nc").string(), size.reaches);
        write_channel((root / "input/model.t06z.channel_rt.f003.conus.nc").string(), national, size.reaches, false);
        write_channel((root / "input/model.t06z.channel_rt.f003.abrfc.nc").string(), region, size.reaches, true);

        // Gauges spread over the region; the large ones listed apart.
        Sequence sequence;
        std::vector<int> gauges, large;
        const std::size_t step = region.size() / (size.gauges + size.large_gauges);
        for (std::size_t k = 0; k < size.gauges + size.large_gauges; ++k) {
            const int id = reach_id(region[k * step], size.reaches);
            (k % ((size.gauges + size.large_gauges) / size.large_gauges) == 0 && large.size() < size.large_gauges
                 ? large
                 : gauges)
                .push_back(id);
        }
        const std::string lists = (root / "support/rfc_upstream_station_ids").string();
        write_list(lists + "/upstream_abrfc_gauges.csv", gauges, 1, size.longest, size.reaches, sequence);
        write_list(lists + "/upstream_abrfc_large_basins.csv", large, size.large_upstream, size.large_upstream,
                   size.reaches, sequence);
        // Another region's list, which a run on the ab region does not read.
        write_list(lists + "/upstream_cbrfc.csv", {reach_id(1, size.reaches)}, 3, 3, size.reaches, sequence);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_feedsum_sample: %s\n", error.what());
        return 1;
    }
    return 0;
}
