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
// repeatable byte for byte. Paths in the configurations are relative to
// DIRECTORY, so that a copied sample reads and writes only its own files;
// the programs run there.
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

// Dimension ids that define_axes returns. time_dim keeps -1 when the file has no time axis, as in
// the masks.
struct Axes {
    int time_dim, y_dim, x_dim;
};

// Dimensions, coordinate variables and, when wanted, the time axes.
Axes define_axes(int ncid, const Grid_definition& grid, bool with_time)
{
    // Starting at -1 marks every dimension as not yet defined. A mask file leaves time_dim at that
    // value and never uses it.
    Axes axes{-1, -1, -1};
    if (with_time) {
        // Both the time and the reference_time dimensions have length 1, so the file holds a
        // single forecast step.
        axes.time_dim = define_dimension(ncid, "time", 1);
        define_time_axes(ncid, axes.time_dim, define_dimension(ncid, "reference_time", 1));
    }
    // y is defined before x and is the slower dimension of every (time, y, x) or (y, x) variable,
    // so one grid row is contiguous in memory and on disk.
    axes.y_dim = define_dimension(ncid, "y", grid.rows);
    axes.x_dim = define_dimension(ncid, "x", grid.columns);
    const int y_var = define_variable(ncid, "y", NC_DOUBLE, {axes.y_dim});
    put_text(ncid, y_var, "standard_name", "projection_y_coordinate");
    put_text(ncid, y_var, "units", "m");
    const int x_var = define_variable(ncid, "x", NC_DOUBLE, {axes.x_dim});
    put_text(ncid, x_var, "standard_name", "projection_x_coordinate");
    put_text(ncid, x_var, "units", "m");
    return axes;
}

// This writes data, so it must run after nc_enddef. The coordinate variables are looked up by name
// because define_axes returns only dimension ids.
void write_axes(int ncid, const Grid_definition& grid, bool with_time)
{
    std::vector<double> y(grid.rows), x(grid.columns);
    // Coordinates grow from the benchmark corner by one resolution per index. Row 2 gets
    // benchmark_y + 2 × resolution, so row 0 is the benchmark_y end of the grid.
    for (size_t r = 0; r < grid.rows; ++r) y[r] = grid.benchmark_y + static_cast<double>(r) * grid.resolution;
    for (size_t c = 0; c < grid.columns; ++c) x[c] = grid.benchmark_x + static_cast<double>(c) * grid.resolution;
    int varid = -1;
    check(nc_inq_varid(ncid, "y", &varid), "y");
    write_values(ncid, varid, y, "y values");
    check(nc_inq_varid(ncid, "x", &varid), "x");
    write_values(ncid, varid, x, "x values");
    // Forecast hour 3 matches the f003 in the input file name that main and the configurations
    // use.
    if (with_time) write_time_axes(ncid, {3});
}

void write_model_output(const std::string& path, const Grid_definition& grid)
{
    const int ncid = create_file(path);
    const Axes axes = define_axes(ncid, grid, true);
    // A chunk holds one time step and at most 256 × 256 cells. A grid narrower than 256 in one
    // direction gets that direction whole.
    const size_t chunks[3] = {1, std::min<size_t>(grid.rows, 256), std::min<size_t>(grid.columns, 256)};

    const int saturation = define_variable(ncid, "SOIL_SAT", NC_FLOAT, {axes.time_dim, axes.y_dim, axes.x_dim});
    check(nc_def_var_chunking(ncid, saturation, NC_CHUNKED, chunks), "SOIL_SAT chunking");
    // Shuffle is on, deflate is on, at level 1.
    check(nc_def_var_deflate(ncid, saturation, 1, 1, 1), "SOIL_SAT deflate");
    const float float_fill = -9999.0f;
    // The same value goes into _FillValue and missing_value, so a reader that honours either one
    // skips the water cells.
    put_number(ncid, saturation, "_FillValue", float_fill);
    put_number(ncid, saturation, "missing_value", float_fill);
    put_text(ncid, saturation, "long_name", "Soil saturation of the top layer");
    put_text(ncid, saturation, "units", "1");

    // Packed as the model packs most of its land fields.
    const int snow = define_variable(ncid, "SNOW_DEPTH", NC_INT, {axes.time_dim, axes.y_dim, axes.x_dim});
    check(nc_def_var_chunking(ncid, snow, NC_CHUNKED, chunks), "SNOW_DEPTH chunking");
    check(nc_def_var_deflate(ncid, snow, 1, 1, 1), "SNOW_DEPTH deflate");
    const int int_fill = -999900;
    const double scale = 0.001;
    put_number(ncid, snow, "_FillValue", int_fill);
    put_number(ncid, snow, "missing_value", int_fill);
    put_number(ncid, snow, "scale_factor", scale);
    // add_offset is written explicitly as 0, so an unpacked value is exactly the stored integer
    // times scale_factor.
    put_number(ncid, snow, "add_offset", 0.0);
    put_text(ncid, snow, "long_name", "Snow depth");
    put_text(ncid, snow, "units", "m");
    put_text(ncid, NC_GLOBAL, "title", "Sample land output of the streamflow model");
    // Leaving define mode is required before any values can be written, including the coordinate
    // axes.
    check(nc_enddef(ncid), "enddef");
    write_axes(ncid, grid, true);

    // One reused buffer per variable holds a single grid row, so memory stays at one row even on
    // the national grid.
    std::vector<float> saturation_row(grid.columns);
    std::vector<int> snow_row(grid.columns);
    for (size_t r = 0; r < grid.rows; ++r) {
        for (size_t c = 0; c < grid.columns; ++c) {
            // u and v are the column and row fractions in [0, 1). Column 295 of 590 gives u = 0.5.
            const double u = static_cast<double>(c) / static_cast<double>(grid.columns);
            const double v = static_cast<double>(r) / static_cast<double>(grid.rows);
            // Water bodies and the ocean corner carry no data.
            const bool water = (u - 0.7) * (u - 0.7) + (v - 0.3) * (v - 0.3) < 0.004 || u + v < 0.08;
            // Because sin·cos lies in [-1, 1], saturation lies in [0.1, 0.9].
            saturation_row[c] = water ? float_fill : static_cast<float>(0.5 + 0.4 * std::sin(9 * u) * std::cos(7 * v));
            // Negative results are clamped to 0. At v = 0 the expression is at most -0.2, so the
            // low rows carry no snow. At v = 1 it lies between 0.9 and 1.3 m.
            const double depth = std::max(0.0, 1.5 * v * v - 0.4 + 0.2 * std::sin(23 * u));
            // The depth is packed as whole thousandths. A depth of 0.4567 m gives lround(456.7) =
            // 457, which unpacks to 0.457 m.
            snow_row[c] = water ? int_fill : static_cast<int>(std::lround(depth / scale));
        }
        // Each row goes to time index 0 and row r and spans all columns.
        const size_t start[3] = {0, r, 0};
        const size_t count[3] = {1, 1, grid.columns};
        check(nc_put_vara_float(ncid, saturation, start, count, saturation_row.data()), "SOIL_SAT row");
        check(nc_put_vara_int(ncid, snow, start, count, snow_row.data()), "SNOW_DEPTH row");
    }
    close_file(ncid, path);
}

// Every cell is written as 1 inside the region and 0 outside, by in_region. region indexes
// region_labels.
void write_mask(const std::string& path, size_t region, const Grid_definition& grid)
{
    const int ncid = create_file(path);
    const Axes axes = define_axes(ncid, grid, false);
    const int mask = define_variable(ncid, "mask", NC_BYTE, {axes.y_dim, axes.x_dim});
    // A chunk is one full row, matching the row-by-row writes below.
    const size_t chunks[2] = {1, grid.columns};
    check(nc_def_var_chunking(ncid, mask, NC_CHUNKED, chunks), "mask chunking");
    check(nc_def_var_deflate(ncid, mask, 1, 1, 1), "mask deflate");
    const signed char fill = -1;
    put_number(ncid, mask, "_FillValue", fill);
    put_number(ncid, mask, "missing_value", fill);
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
    close_file(ncid, path);
}

// The three lists mask_labels, mask_files and output_directories are written in the same
// region_labels order, so the i-th entries of each belong to the same region.
void write_configuration(const std::string& directory)
{
    std::ofstream file(directory + "/regioncut.conf");
    file << "# Cuts the sample land output into the twelve regions.\n"
         << "# Paths are relative to the sample's directory: run regioncut from there.\n"
         << "mask_labels =";
    for (const char* label : region_labels) file << ' ' << label;
    file << "\nmask_files =";
    // Each entry is written as a backslash and a newline followed by an indented path, which
    // continues the key's value on the next line.
    for (const char* label : region_labels) file << " \\\n    masks/mask_" << label << ".nc";
    file << "\nmask_variable = mask\n"
         << "input_variables = SOIL_SAT SNOW_DEPTH\n"
         << "output_variables = \"\" snow_depth\n"
         << "output_directories =";
    for (const char* label : region_labels) file << " \\\n    regions/" << label;
    file << "\nbusy_file = regioncut.busy\n"
         << "stale_hours = 6\n"
         << "force_write = true\n"
         << "combine_variables = false\n"
         << "chunk_rows = 64\n"
         << "input_file = input/model.20261214/land/model.t06z.land.f003.conus.nc\n";
    // A failed insertion sets the stream's failbit and later insertions do nothing, so one check
    // after all writes covers every line.
    if (!file) throw std::runtime_error("Unable to write " + directory + "/regioncut.conf");
}

// projection fills the header and output_projection. name fills the file name, the template paths
// and the suffix: name "latlon" gives rasterwarp_latlon.conf and templates/latlon_columns.nc.
void write_rasterwarp_configuration(const std::string& directory, const std::string& projection,
                                    const std::string& name, bool nearest)
{
    const std::string path = directory + "/rasterwarp_" + name + ".conf";
    std::ofstream file(path);
    file << "# Reprojects the sample soil saturation to " << projection << ".\n"
         << "# Paths are relative to the sample's directory: run rasterwarp from there.\n"
         << "input_variable = SOIL_SAT\n"
         << "template_x_file = templates/" << name << "_columns.nc\n"
         << "template_y_file = templates/" << name << "_rows.nc\n"
         << "output_directory = reprojected\n"
         << "output_suffix = _" << name << "\n"
         << "output_projection = " << projection << "\n"
         << "cached_rows = 64\n"
         << "chunk_rows = 64\n"
         << "nearest_neighbor = " << (nearest ? "true" : "false") << "\n"
         << "force_write = true\n"
         << "input_file = input/model.20261214/land/model.t06z.land.f003.conus.nc\n";
    if (!file) throw std::runtime_error("Unable to write " + path);
}

}  // namespace

int main(int argc, char** argv)
{
    const Usage usage{"make_sample_data",
                      "Writes sample land output of the model, twelve region masks, a regioncut configuration\n"
                      "and two rasterwarp configurations under DIRECTORY. Paths in the configurations are\n"
                      "relative to DIRECTORY: run the programs from there."};
    return generator_main(argc, argv, usage, [](const Command_line& command_line) {
        const std::string& directory = command_line.directory;
        // The option picks between the two built-in grids. Every file below is written on the same
        // grid.
        const Grid_definition& grid = command_line.has(national_option) ? national_grid : small_grid;
        // The directory has to exist before create_file can make the model output inside it.
        std::filesystem::create_directories(directory + "/input/model.20261214/land");
        std::filesystem::create_directories(directory + "/masks");
        const std::string input = directory + "/input/model.20261214/land/model.t06z.land.f003.conus.nc";
        write_model_output(input, grid);
        // There are twelve regions, indexed into region_labels. Each one gets its mask and the
        // output directory that regioncut.conf names for it.
        for (size_t region = 0; region < 12; ++region) {
            const std::string path = directory + "/masks/mask_" + region_labels[region] + ".nc";
            write_mask(path, region, grid);
            std::filesystem::create_directories(directory + "/regions/" + region_labels[region]);
        }
        write_configuration(directory);
        std::filesystem::create_directories(directory + "/reprojected");
        std::filesystem::create_directories(directory + "/templates");
        // The Mercator configuration sets nearest_neighbor false and the latitude-longitude one
        // sets it true.
        write_rasterwarp_configuration(directory, "mercator", "mercator", false);
        write_rasterwarp_configuration(directory, "latitude_longitude", "latlon", true);
    });
}
