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

void put_flow_attributes(int ncid, int varid)
{
    put_text(ncid, varid, "long_name", "River Flow");
    put_text(ncid, varid, "units", "m3 s-1");
    put_number(ncid, varid, "_FillValue", fill);
    put_packing(ncid, varid, 0.01f, 0.0f);
    const int range[2] = {0, 5000000};
    check(nc_put_att_int(ncid, varid, "valid_range", NC_INT, 2, range), "valid_range");
}

// A channel file over the reaches at the given national positions; the
// national file carries no ids of its own.
void write_channel(const std::string& path, const std::vector<std::size_t>& positions, std::size_t reaches,
                   bool with_ids)
{
    const int ncid = create_file(path);
    const int feature_dim = define_dimension(ncid, "feature_id", positions.size());
    const int time_dim = define_dimension(ncid, "time", times);
    const int id_var = with_ids ? define_reach_ids(ncid, feature_dim) : -1;
    const int flow_var = define_variable(ncid, "streamflow", NC_INT, {feature_dim, time_dim});
    put_flow_attributes(ncid, flow_var);
    put_text(ncid, NC_GLOBAL, "model_output_valid_time", "2026-12-14_09:00:00");
    check(nc_enddef(ncid), "enddef");
    std::vector<int> values;
    values.reserve(positions.size() * times);
    for (const auto position : positions)
        for (std::size_t time = 0; time < times; ++time) values.push_back(raw_flow(position, time));
    write_values(ncid, flow_var, values, "streamflow values");
    if (with_ids) {
        std::vector<int> ids;
        ids.reserve(positions.size());
        for (const auto position : positions) ids.push_back(reach_id(position, reaches));
        write_values(ncid, id_var, ids, "feature_id values");
    }
    close_file(ncid, path);
}

void write_station_file(const std::string& path, std::size_t reaches)
{
    const int ncid = create_file(path);
    const int var = define_variable(ncid, "feature_id", NC_INT, {define_dimension(ncid, "feature_id", reaches)});
    check(nc_enddef(ncid), "enddef");
    std::vector<int> ids(reaches);
    for (std::size_t position = 0; position < reaches; ++position) ids[position] = reach_id(position, reaches);
    write_values(ncid, var, ids, "feature_id values");
    close_file(ncid, path);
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
    const Usage usage{"make_feedsum_sample",
                      "Writes feedsum's inputs under DIRECTORY/feedsum: national and regional channel files,\n"
                      "the station ids, the upstream station lists and the properties file."};
    return generator_main(argc, argv, usage, [](const Command_line& command_line) {
        const std::string& directory = command_line.directory;
        const Size& size = command_line.has(national_option) ? national_size : sample_size;
        const std::filesystem::path root = std::filesystem::path(directory) / "feedsum";
        for (const char* sub : {"config", "logs", "input", "support/rfc_upstream_station_ids"})
            std::filesystem::create_directories(root / sub);

        write_text(root / "config/feedsum.config",
                   "Setting/STREAMFLOW_VAR_NAME streamflow\n"
                   "Setting/FEEDSUM_VAR_NAME upstream_streamflow\n"
                   "Setting/STATION_VAR_NAME feature_id\n"
                   "Setting/STATION_FILE_NAME national_station_ids.nc\n");

        std::vector<std::size_t> national_positions(size.reaches), region;
        for (std::size_t position = 0; position < size.reaches; ++position) {
            national_positions[position] = position;
            if (position % size.region_every == 3) region.push_back(position);
        }
        write_station_file((root / "support/national_station_ids.nc").string(), size.reaches);
        write_channel((root / "input/model.t06z.channel_rt.f003.conus.nc").string(), national_positions, size.reaches, false);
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
    });
}
