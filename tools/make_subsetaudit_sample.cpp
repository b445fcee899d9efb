// Writes what subsetaudit audits: national channel and land files, the twelve
// regional files cut from them, the region station lists and masks, the
// national station file and the properties file, laid out as the PP_
// directories of a run.
//
//     make_subsetaudit_sample DIRECTORY [--national]
//
// Under DIRECTORY it makes config/ (subaudit.config and masks/ with one
// "XXRFC_mask.nc" a region), logs/, support/ (national_stations.nc and
// rfc_station_ids/vorn_xxrfc_station_ids.csv), input/hbq.YYYYMMDD/ with the
// national files and output/xx/ with the regional ones. File names carry
// today's date, so the processed-files list keeps what a run records.
//
// Without --national: 24000 reaches and the small 390 x 590 land grid; with
// it about 2.7 million reaches (regions of about 200 thousand) and the
// national 3840 x 4608 grid. Every reach belongs to one region or to none;
// a region's channel file holds its reaches in national order and its
// station list names them in reverse. A land file's regional copy holds the
// national values inside the region's mask and the fill value outside.
// Values are deterministic, so runs repeat byte for byte; with --altered-wg
// the wg files differ from the national ones in every value, so an audit has
// differences to find.
#include "tools/sample_common.h"

#include <netcdf.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

using namespace Sample;

namespace {

namespace fs = std::filesystem;

const char* const channel_variables[] = {"streamflow", "velocity"};
const float land_fill = -9999.0f;

std::string upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Region of reach k, 12 for a reach of no region (about one in thirteen).
std::size_t reach_region(std::size_t k)
{
    std::uint64_t h = k * 0x9E3779B97F4A7C15ULL;
    h ^= h >> 29;
    return static_cast<std::size_t>(h % 13);
}

int reach_id(std::size_t k)
{
    return static_cast<int>(101 + 3 * k);
}

float reach_value(std::size_t k, int variable)
{
    return static_cast<float>(std::fmod(k * 0.37 + variable * 5.0, 97.0)) + 0.125f;
}

float land_value(std::size_t r, std::size_t c)
{
    return static_cast<float>(0.5 + 0.4 * std::sin(r * 0.013) * std::cos(c * 0.007)) +
           static_cast<float>((r * 31 + c * 17) % 100) * 1e-4f;
}

struct Writer {
    int ncid = -1;
    explicit Writer(const std::string& path) : m_path(path)
    {
        fs::create_directories(fs::path(path).parent_path());
        ncid = create_file(path);
    }
    ~Writer()
    {
        if (ncid >= 0) nc_close(ncid);
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    void close()
    {
        close_file(ncid, m_path);
        ncid = -1;
    }

private:
    std::string m_path;
};

void write_channel(const std::string& path, const std::vector<std::size_t>& reaches, bool own_ids, bool altered)
{
    Writer file(path);
    const int feature_dim = define_dimension(file.ncid, "feature_id", reaches.size());
    const int id_var = own_ids ? define_variable(file.ncid, "feature_id", NC_INT, {feature_dim}) : -1;
    int variable_ids[2];
    for (int v = 0; v < 2; ++v) {
        variable_ids[v] = define_variable(file.ncid, channel_variables[v], NC_FLOAT, {feature_dim});
        put_text(file.ncid, variable_ids[v], "units", v == 0 ? "m3 s-1" : "m s-1");
    }
    check(nc_enddef(file.ncid), "enddef");
    if (own_ids) {
        std::vector<int> ids;
        ids.reserve(reaches.size());
        for (const std::size_t k : reaches)
            ids.push_back(reach_id(k));
        write_values(file.ncid, id_var, ids, "feature_id values");
    }
    for (int v = 0; v < 2; ++v) {
        std::vector<float> values;
        values.reserve(reaches.size());
        for (const std::size_t k : reaches)
            values.push_back(reach_value(k, v) + (altered ? 0.5f : 0.0f));
        write_values(file.ncid, variable_ids[v], values, "channel values");
    }
    file.close();
}

void write_stations(const std::string& path, std::size_t count)
{
    Writer file(path);
    const int var = define_variable(file.ncid, "feature_id", NC_INT, {define_dimension(file.ncid, "feature_id", count)});
    check(nc_enddef(file.ncid), "enddef");
    std::vector<int> ids(count);
    for (std::size_t k = 0; k < count; ++k)
        ids[k] = reach_id(k);
    write_values(file.ncid, var, ids, "feature_id values");
    file.close();
}

// A land variable over (time, y, x); region < 12 keeps the values inside
// that region only.
void write_land(const std::string& path, const Grid_definition& grid, std::size_t region, bool altered)
{
    Writer file(path);
    const int time_dim = define_dimension(file.ncid, "time", 1);
    const int y_dim = define_dimension(file.ncid, "y", grid.rows);
    const int x_dim = define_dimension(file.ncid, "x", grid.columns);
    const int var = define_variable(file.ncid, "SOILSAT_TOP", NC_FLOAT, {time_dim, y_dim, x_dim});
    check(nc_def_var_deflate(file.ncid, var, 1, 1, 1), "deflate");
    const size_t chunks[3] = {1, std::min<size_t>(grid.rows, 256), std::min<size_t>(grid.columns, 256)};
    check(nc_def_var_chunking(file.ncid, var, NC_CHUNKED, chunks), "chunking");
    put_number(file.ncid, var, "_FillValue", land_fill);
    put_text(file.ncid, var, "units", "1");
    check(nc_enddef(file.ncid), "enddef");
    std::vector<float> row(grid.columns);
    for (std::size_t r = 0; r < grid.rows; ++r) {
        for (std::size_t c = 0; c < grid.columns; ++c) {
            const bool inside = region >= 12 || in_region(region, r, c, grid);
            row[c] = inside ? land_value(r, c) + (altered ? 0.25f : 0.0f) : land_fill;
        }
        const size_t start[3] = {0, r, 0}, count[3] = {1, 1, grid.columns};
        check(nc_put_vara_float(file.ncid, var, start, count, row.data()), "land row");
    }
    file.close();
}

void write_mask(const std::string& path, const Grid_definition& grid, std::size_t region)
{
    Writer file(path);
    const int y_dim = define_dimension(file.ncid, "y", grid.rows);
    const int x_dim = define_dimension(file.ncid, "x", grid.columns);
    const int var = define_variable(file.ncid, "mask", NC_BYTE, {y_dim, x_dim});
    check(nc_def_var_deflate(file.ncid, var, 1, 1, 1), "deflate");
    check(nc_enddef(file.ncid), "enddef");
    std::vector<signed char> cells(grid.rows * grid.columns);
    for (std::size_t r = 0; r < grid.rows; ++r)
        for (std::size_t c = 0; c < grid.columns; ++c)
            cells[r * grid.columns + c] = in_region(region, r, c, grid) ? 1 : 0;
    write_values(file.ncid, var, cells, "mask values");
    file.close();
}

const Option altered_wg_option{"--altered-wg", "alter every value of the wg files, so an audit has differences to find"};

}  // namespace

int main(int argc, char** argv)
{
    const Usage usage{"make_subsetaudit_sample",
                      "Writes what subsetaudit audits under DIRECTORY: national and regional channel and land\n"
                      "files, region station lists and masks, the national station file and the properties file.",
                      {national_option, altered_wg_option}};
    return generator_main(argc, argv, usage, [](const Command_line& command_line) {
        const bool national = command_line.has(national_option);
        const bool altered_wg = command_line.has(altered_wg_option);
        const std::string root = fs::absolute(command_line.directory).string();
        const std::size_t reach_count = national ? 2700000 : 24000;
        const Grid_definition& grid = national ? national_grid : small_grid;
        const std::string date = today_in_file_names();
        const std::string stem = "hbq.t" + date + "06z.short_range.";
        const std::string input = root + "/input/hbq." + date + "/";

        for (const char* sub : {"config/masks", "logs", "support/rfc_station_ids", "input", "output"})
            fs::create_directories(root + "/" + sub);
        write_text(root + "/config/subaudit.config",
                   "Setting/STATION_VAR_NAME feature_id\nSetting/STATION_FILE_NAME national_stations.nc\n");
        write_stations(root + "/support/national_stations.nc", reach_count);

        std::vector<std::size_t> all(reach_count);
        std::vector<std::vector<std::size_t>> regions(12);
        for (std::size_t k = 0; k < reach_count; ++k) {
            all[k] = k;
            const std::size_t region = reach_region(k);
            if (region < 12) regions[region].push_back(k);
        }
        write_channel(input + stem + "channel_rt.f001.conus.nc", all, false, false);
        write_land(input + "hbq.t06z.short_range.land.f001.conus.nc", grid, 12, false);
        for (std::size_t region = 0; region < 12; ++region) {
            const std::string code = region_labels[region];
            const bool altered = altered_wg && code == "wg";
            write_channel(root + "/output/" + code + "/" + stem + "channel_rt.f001." + code + "rfc.nc", regions[region],
                          true, altered);
            std::string csv = "HBQLink\n";
            for (auto k = regions[region].rbegin(); k != regions[region].rend(); ++k)
                csv += std::to_string(reach_id(*k)) + "\n";
            write_text(root + "/support/rfc_station_ids/vorn_" + code + "rfc_station_ids.csv", csv);
            write_mask(root + "/config/masks/" + upper(code) + "RFC_mask.nc", grid, region);
            write_land(root + "/output/" + code + "/" + stem + "land.f001." + code + "rfc.nc", grid, region, altered);
        }
        std::cout << "subsetaudit sample: " << reach_count << " reaches, land grid " << grid.rows << " x "
                  << grid.columns << ", in " << root << "\n";
    });
}
