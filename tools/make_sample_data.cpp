// Writes sample model output on one of the model's built-in Lambert conformal
// conic grids, twelve region masks on the same grid, a regioncut
// configuration for them and two rasterwarp configurations (Mercator and
// latitude-longitude).
//
//     make_sample_data DIRECTORY [--national]
//
// Without --national the grid is the small 390 x 590 one (1 km); with it the
// national 3840 x 4608 grid used by the benchmarks. The files carry no
// grid-mapping variable, as the model's own land files do: readers recognise
// the grid by its size. Values are a smooth deterministic field, so runs are
// repeatable byte for byte.
#include "tools/sample_common.h"

#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Sample;

namespace {

struct Axes {
    int time_dim, y_dim, x_dim;
};

// Dimensions, coordinate variables and, when wanted, the time axes.
Axes define_axes(int ncid, const Grid_definition& grid, bool with_time)
{
    Axes axes{-1, -1, -1};
    if (with_time) {
        check(nc_def_dim(ncid, "time", 1, &axes.time_dim), "time dimension");
        int reference_dim = -1;
        check(nc_def_dim(ncid, "reference_time", 1, &reference_dim), "reference_time dimension");
        int time_var = -1, reference_var = -1;
        check(nc_def_var(ncid, "time", NC_INT, 1, &axes.time_dim, &time_var), "time variable");
        put_text(ncid, time_var, "standard_name", "time");
        put_text(ncid, time_var, "long_name", "valid output time");
        put_text(ncid, time_var, "units", "hours since 2026-12-14 06:00:00 UTC");
        check(nc_def_var(ncid, "reference_time", NC_INT, 1, &reference_dim, &reference_var), "reference_time variable");
        put_text(ncid, reference_var, "standard_name", "forecast_reference_time");
        put_text(ncid, reference_var, "long_name", "forecast reference time");
        put_text(ncid, reference_var, "units", "hours since 2026-12-14 06:00:00 UTC");
    }
    check(nc_def_dim(ncid, "y", grid.rows, &axes.y_dim), "y dimension");
    check(nc_def_dim(ncid, "x", grid.columns, &axes.x_dim), "x dimension");
    int y_var = -1, x_var = -1;
    check(nc_def_var(ncid, "y", NC_DOUBLE, 1, &axes.y_dim, &y_var), "y variable");
    put_text(ncid, y_var, "standard_name", "projection_y_coordinate");
    put_text(ncid, y_var, "units", "m");
    check(nc_def_var(ncid, "x", NC_DOUBLE, 1, &axes.x_dim, &x_var), "x variable");
    put_text(ncid, x_var, "standard_name", "projection_x_coordinate");
    put_text(ncid, x_var, "units", "m");
    return axes;
}

void write_axes(int ncid, const Grid_definition& grid, bool with_time)
{
    std::vector<double> y(grid.rows), x(grid.columns);
    for (size_t r = 0; r < grid.rows; ++r) y[r] = grid.benchmark_y + static_cast<double>(r) * grid.resolution;
    for (size_t c = 0; c < grid.columns; ++c) x[c] = grid.benchmark_x + static_cast<double>(c) * grid.resolution;
    int varid = -1;
    check(nc_inq_varid(ncid, "y", &varid), "y");
    check(nc_put_var_double(ncid, varid, y.data()), "y values");
    check(nc_inq_varid(ncid, "x", &varid), "x");
    check(nc_put_var_double(ncid, varid, x.data()), "x values");
    if (with_time) {
        const int lead = 3, reference = 0;
        check(nc_inq_varid(ncid, "time", &varid), "time");
        check(nc_put_var_int(ncid, varid, &lead), "time values");
        check(nc_inq_varid(ncid, "reference_time", &varid), "reference_time");
        check(nc_put_var_int(ncid, varid, &reference), "reference_time values");
    }
}

void write_model_output(const std::string& path, const Grid_definition& grid)
{
    int ncid = -1;
    check(nc_create(path.c_str(), NC_NETCDF4 | NC_CLASSIC_MODEL | NC_NOCLOBBER, &ncid), path);
    const Axes axes = define_axes(ncid, grid, true);
    const int dims[3] = {axes.time_dim, axes.y_dim, axes.x_dim};
    const size_t chunks[3] = {1, std::min<size_t>(grid.rows, 256), std::min<size_t>(grid.columns, 256)};

    int saturation = -1, snow = -1;
    check(nc_def_var(ncid, "SOIL_SAT", NC_FLOAT, 3, dims, &saturation), "SOIL_SAT");
    check(nc_def_var_chunking(ncid, saturation, NC_CHUNKED, chunks), "SOIL_SAT chunking");
    check(nc_def_var_deflate(ncid, saturation, 1, 1, 1), "SOIL_SAT deflate");
    const float float_fill = -9999.0f;
    check(nc_put_att_float(ncid, saturation, "_FillValue", NC_FLOAT, 1, &float_fill), "SOIL_SAT fill");
    check(nc_put_att_float(ncid, saturation, "missing_value", NC_FLOAT, 1, &float_fill), "SOIL_SAT missing");
    put_text(ncid, saturation, "long_name", "Soil saturation of the top layer");
    put_text(ncid, saturation, "units", "1");

    // Packed as the model packs most of its land fields.
    check(nc_def_var(ncid, "SNOW_DEPTH", NC_INT, 3, dims, &snow), "SNOW_DEPTH");
    check(nc_def_var_chunking(ncid, snow, NC_CHUNKED, chunks), "SNOW_DEPTH chunking");
    check(nc_def_var_deflate(ncid, snow, 1, 1, 1), "SNOW_DEPTH deflate");
    const int int_fill = -999900;
    const double scale = 0.001, offset = 0.0;
    check(nc_put_att_int(ncid, snow, "_FillValue", NC_INT, 1, &int_fill), "SNOW_DEPTH fill");
    check(nc_put_att_int(ncid, snow, "missing_value", NC_INT, 1, &int_fill), "SNOW_DEPTH missing");
    check(nc_put_att_double(ncid, snow, "scale_factor", NC_DOUBLE, 1, &scale), "SNOW_DEPTH scale");
    check(nc_put_att_double(ncid, snow, "add_offset", NC_DOUBLE, 1, &offset), "SNOW_DEPTH offset");
    put_text(ncid, snow, "long_name", "Snow depth");
    put_text(ncid, snow, "units", "m");
    put_text(ncid, NC_GLOBAL, "title", "Sample land output of the streamflow model");
    check(nc_enddef(ncid), "enddef");
    write_axes(ncid, grid, true);

    std::vector<float> saturation_row(grid.columns);
    std::vector<int> snow_row(grid.columns);
    for (size_t r = 0; r < grid.rows; ++r) {
        for (size_t c = 0; c < grid.columns; ++c) {
            const double u = static_cast<double>(c) / static_cast<double>(grid.columns);
            const double v = static_cast<double>(r) / static_cast<double>(grid.rows);
            // Water bodies and the ocean corner carry no data.
            const bool water = (u - 0.7) * (u - 0.7) + (v - 0.3) * (v - 0.3) < 0.004 || u + v < 0.08;
            saturation_row[c] = water ? float_fill : static_cast<float>(0.5 + 0.4 * std::sin(9 * u) * std::cos(7 * v));
            const double depth = std::max(0.0, 1.5 * v * v - 0.4 + 0.2 * std::sin(23 * u));
            snow_row[c] = water ? int_fill : static_cast<int>(std::lround(depth / scale));
        }
        const size_t start[3] = {0, r, 0};
        const size_t count[3] = {1, 1, grid.columns};
        check(nc_put_vara_float(ncid, saturation, start, count, saturation_row.data()), "SOIL_SAT row");
        check(nc_put_vara_int(ncid, snow, start, count, snow_row.data()), "SNOW_DEPTH row");
    }
    check(nc_close(ncid), path);
}

void write_mask(const std::string& path, size_t region, const Grid_definition& grid)
{
    int ncid = -1;
    check(nc_create(path.c_str(), NC_NETCDF4 | NC_CLASSIC_MODEL | NC_NOCLOBBER, &ncid), path);
    const Axes axes = define_axes(ncid, grid, false);
    const int dims[2] = {axes.y_dim, axes.x_dim};
    int mask = -1;
    check(nc_def_var(ncid, "mask", NC_BYTE, 2, dims, &mask), "mask");
    const size_t chunks[2] = {1, grid.columns};
    check(nc_def_var_chunking(ncid, mask, NC_CHUNKED, chunks), "mask chunking");
    check(nc_def_var_deflate(ncid, mask, 1, 1, 1), "mask deflate");
    const signed char fill = -1;
    check(nc_put_att_schar(ncid, mask, "_FillValue", NC_BYTE, 1, &fill), "mask fill");
    check(nc_put_att_schar(ncid, mask, "missing_value", NC_BYTE, 1, &fill), "mask missing");
    put_text(ncid, mask, "long_name", std::string("Region mask ") + region_labels[region]);
    put_text(ncid, mask, "units", "1");
    check(nc_enddef(ncid), "enddef");
    write_axes(ncid, grid, false);
    std::vector<signed char> row(grid.columns);
    for (size_t r = 0; r < grid.rows; ++r) {
        for (size_t c = 0; c < grid.columns; ++c) row[c] = in_region(region, r, c, grid) ? 1 : 0;
        const size_t start[2] = {r, 0};
        const size_t count[2] = {1, grid.columns};
        check(nc_put_vara_schar(ncid, mask, start, count, row.data()), "mask row");
    }
    check(nc_close(ncid), path);
}

void write_configuration(const std::string& directory)
{
    std::ofstream file(directory + "/regioncut.conf");
    file << "# Cuts the sample land output into the twelve regions.\n"
         << "# Paths are relative to the directory named by $TOLVA_SAMPLE_ROOT.\n"
         << "env_directory_prefix = TOLVA_SAMPLE_ROOT\n"
         << "mask_labels =";
    for (const char* label : region_labels) file << ' ' << label;
    file << "\nmask_files =";
    for (const char* label : region_labels) file << " \\\n    /masks/mask_" << label << ".nc";
    file << "\nmask_variable = mask\n"
         << "input_variables = SOIL_SAT SNOW_DEPTH\n"
         << "output_variables = \"\" snow_depth\n"
         << "output_directories =";
    for (const char* label : region_labels) file << " \\\n    /regions/" << label;
    file << "\nbusy_file = /regioncut.busy\n"
         << "stale_hours = 6\n"
         << "force_write = true\n"
         << "combine_variables = false\n"
         << "chunk_rows = 64\n"
         << "input_file = /input/model.20261214/land/model.t06z.land.f003.conus.nc\n";
    if (!file) throw std::runtime_error("Unable to write " + directory + "/regioncut.conf");
}

// rasterwarp takes its input path as written (no prefix), so it is written
// out in full; everything else lies under $TOLVA_SAMPLE_ROOT.
void write_rasterwarp_configuration(const std::string& directory, const std::string& projection,
                                    const std::string& name, bool nearest)
{
    const std::string root = std::filesystem::canonical(directory).string();
    const std::string path = directory + "/rasterwarp_" + name + ".conf";
    std::ofstream file(path);
    file << "# Reprojects the sample soil saturation to " << projection << ".\n"
         << "# Paths but the input are relative to the directory named by $TOLVA_SAMPLE_ROOT.\n"
         << "env_directory_prefix = TOLVA_SAMPLE_ROOT\n"
         << "input_variable = SOIL_SAT\n"
         << "template_x_file = /templates/" << name << "_columns.nc\n"
         << "template_y_file = /templates/" << name << "_rows.nc\n"
         << "output_directory = /reprojected\n"
         << "output_suffix = _" << name << "\n"
         << "output_projection = " << projection << "\n"
         << "cached_rows = 64\n"
         << "chunk_rows = 64\n"
         << "nearest_neighbor = " << (nearest ? "true" : "false") << "\n"
         << "force_write = true\n"
         << "input_file = " << root << "/input/model.20261214/land/model.t06z.land.f003.conus.nc\n";
    if (!file) throw std::runtime_error("Unable to write " + path);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3 || (argc == 3 && std::string(argv[2]) != "--national")) {
        std::fprintf(stderr, "usage: %s DIRECTORY [--national]\n", argv[0]);
        return 1;
    }
    try {
        const std::string directory = argv[1];
        const Grid_definition& grid = argc == 3 ? national_grid : small_grid;
        std::filesystem::create_directories(directory + "/input/model.20261214/land");
        std::filesystem::create_directories(directory + "/masks");
        const std::string input = directory + "/input/model.20261214/land/model.t06z.land.f003.conus.nc";
        std::remove(input.c_str());
        write_model_output(input, grid);
        for (size_t region = 0; region < 12; ++region) {
            const std::string path = directory + "/masks/mask_" + region_labels[region] + ".nc";
            std::remove(path.c_str());
            write_mask(path, region, grid);
            std::filesystem::create_directories(directory + "/regions/" + region_labels[region]);
        }
        write_configuration(directory);
        std::filesystem::create_directories(directory + "/reprojected");
        std::filesystem::create_directories(directory + "/templates");
        write_rasterwarp_configuration(directory, "mercator", "mercator", false);
        write_rasterwarp_configuration(directory, "latitude_longitude", "latlon", true);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_sample_data: %s\n", error.what());
        return 1;
    }
    return 0;
}
