// Runs the rasterwarp executable on small fixtures as an operator would, and
// checks the sampled cells against positions computed independently with
// GeographicLib's ConicProj tool.
#include "test_support/program_test_support.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;
using test_support::quote;

namespace {

// Fixture directory under the source tree; its .cdl files are turned into netCDF inputs by ncgen.
const std::string testdata = std::string(TOLVA_SOURCE_DIR) + "/programs/rasterwarp/tests/testdata";
// Relative to the scratch root; the t06z token and the f003 part carry into the output names.
const std::string input_relative = "input/model.t06z.land.f003.conus.nc";
// Expected names: t06z becomes the run's date and hour, 2026-12-14 06, and the suffix goes before
// .nc.
const std::string mercator_name = "model.t2026121406z.land.f003.conus_merc.nc";
const std::string latlon_name = "model.t2026121406z.land.f003.conus_ll.nc";
// Fill value of input and output; the output header shows it as -9999.f.
constexpr double fill = -9999;

// The fixture: rows from south to north, cell (r, c) holding 10 r + c,
// except cell (2, 3) holding no data.
constexpr int input_rows = 8, input_columns = 10;
// Value of a fixture cell, e.g. (3, 4) holds 34; the field is linear, so bilinear interpolation of
// it is exact.
double input_value(int r, int c) { return r == 2 && c == 3 ? fill : 10.0 * r + c; }

// One variable of a file, flattened in storage order, with the coordinate values along x and y and
// the variable's netCDF type.
struct Raster {
    std::vector<double> values;
    std::vector<double> x;
    std::vector<double> y;
    nc_type nc = NC_NAT;  // of the variable
};

Raster read_raster(const std::string& path, const std::string& variable, const std::string& x, const std::string& y)
{
    // Reads the whole file at once; the fixtures are small.
    const test_support::Netcdf_contents contents = test_support::read_netcdf(path);
    Raster raster;
    raster.x = contents.variable(x).values;
    raster.y = contents.variable(y).values;
    raster.values = contents.variable(variable).values;
    raster.nc = contents.variable(variable).type;
    return raster;
}

// The fractional input row and column of each cell of an output grid.
struct Position {
    // Fractional positions: an integer value is a cell centre, so row 3.5 is the boundary between
    // rows 3 and 4.
    double row;
    double column;
};

// Each output cell centre goes through GeographicLib's ConicProj, back to geodetic for Mercator
// output and then forward onto the input's conic, and becomes an input row and column, independent
// of the program's own code.
std::vector<Position> input_positions(const std::string& directory, const Raster& output, bool mercator)
{
    std::ostringstream points;
    points.precision(17);
    // Written y then x with y outer, matching the (time, y, x) order of the single-time values so
    // that position i pairs with value i; 17 digits keep each double exact.
    for (double y : output.y)
        for (double x : output.x) points << y << ' ' << x << '\n';
    const std::string points_path = directory + "/points.txt";
    test_support::write_file(points_path, points.str());
    std::string geodetic = points_path;
    // For lat-lon output the points are already latitude and longitude, the order ConicProj reads.
    if (mercator) {
        // A conic on the equator is the sphere's Mercator projection.
        geodetic = directory + "/geodetic.txt";
        // The reverse ConicProj reads x y, so awk swaps the columns; standard parallel 0, central
        // meridian 0 and a 6378137 m sphere with flattening 0 match the program's Mercator output.
        const auto result = test_support::run_command("awk '{print $2, $1}' " + quote(points_path) +
                                                      " | ConicProj -r -c 0 0 -l 0 -e 6378137 0 -p 12 > " +
                                                      quote(geodetic));
        if (result.status != 0) throw std::runtime_error(result.output);
    }
    // Forward onto the input's conic: parallels 30 and 60, meridian -97, a 6370000 m sphere;
    // ConicProj prints x y per point.
    const auto projected = test_support::run_command("awk '{print $1, $2}' " + quote(geodetic) +
                                                     " | ConicProj -c 30 60 -l -97 -e 6370000 0 -p 12");
    // ConicProj measures from its own origin, so the projection origin at 40N 97W is projected too
    // and subtracted.
    const auto origin = test_support::run_command("echo 40 -97 | ConicProj -c 30 60 -l -97 -e 6370000 0 -p 12");
    if (projected.status != 0 || origin.status != 0) throw std::runtime_error(projected.output + origin.output);
    double x0 = 0, y0 = 0;
    std::istringstream(origin.output) >> x0 >> y0;
    std::istringstream lines(projected.output);
    std::vector<Position> positions;
    std::string line;
    while (std::getline(lines, line)) {
        double x = 0, y = 0;
        std::istringstream(line) >> x >> y;
        // The fixture's 1000 m cells are centred on that origin: 10 columns span −5000 to 5000 m
        // and 8 rows −4000 to 4000 m, so offsets of 4500 and 3500 put cell 0's centre at 0; the
        // origin itself comes out at row 3.5, column 4.5.
        positions.push_back({(y - y0 + 3500) / 1000, (x - x0 + 4500) / 1000});
    }
    // One output line per point is needed for position i to match value i.
    if (positions.size() != output.values.size()) throw std::runtime_error("ConicProj lost points");
    return positions;
}

// Bounds of the 8 by 10 input.
bool inside(int r, int c) { return r >= 0 && r < input_rows && c >= 0 && c < input_columns; }

// Too close to a rounding boundary for two computations to agree on.
bool ambiguous(double position) { return std::abs(position - std::floor(position) - 0.5) < 1e-6; }

// Each case gets a fresh root holding the input at input_relative and empty out and scratch
// directories.
class Rasterwarp : public testing::Test {
protected:
    void SetUp() override
    {
        test_support::ncgen(testdata + "/land.cdl", root / input_relative);
        fs::create_directories(root / "out");
        fs::create_directories(root / "scratch");
    }

    // Writes rasterwarp.conf as key = value lines; entries of changes override the defaults, and
    // the value <absent> leaves the key out so a missing key can be exercised.
    void configure(std::map<std::string, std::string> changes = {})
    {
        std::map<std::string, std::string> keys = {
            {"input_variable", "soil"},
            {"template_x_file", "\"\""},
            {"template_y_file", "\"\""},
            {"output_directory", root / "out"},
            {"output_suffix", "_merc"},
            {"output_projection", "mercator"},
            {"cached_rows", "3"},
            {"chunk_rows", "2"},
            {"nearest_neighbor", "true"},
            {"force_write", "false"},
            {"input_file", root / input_relative},
        };
        // Applied after the defaults, so a change can replace any default key.
        for (const auto& [key, value] : changes) keys[key] = value;
        std::string text;
        for (const auto& [key, value] : keys)
            if (value != "<absent>") text += key + " = " + value + "\n";
        test_support::write_file(root / "rasterwarp.conf", text);
    }

    void configure_latlon(std::map<std::string, std::string> changes = {})
    {
        // emplace leaves a caller's own projection or suffix in place.
        changes.emplace("output_projection", "latitude_longitude");
        changes.emplace("output_suffix", "_ll");
        configure(changes);
    }

    test_support::Command_result run(const std::string& options = "")
    {
        // RASTERWARP_TEST_ROOT is the variable the prefix case names in env_directory_prefix;
        // TOLVA_SCRATCH_PATH sends temporaries to root/scratch, which the verbose 'Reprojecting
        // to' line and the empty-scratch checks rely on.
        return test_support::run_command("env RASTERWARP_TEST_ROOT=" + quote(root.path()) +
                                         " TOLVA_SCRATCH_PATH=" + quote(root / "scratch") + " " + RASTERWARP_EXE +
                                         " -c " + quote(root / "rasterwarp.conf") + " " + options);
    }

    // Header only, enough to search for declarations and attributes.
    std::string dump_header(const std::string& path) { return test_support::run_command("ncdump -h " + quote(path)).output; }

    test_support::Scratch_directory root;
};

// Nearest sampling checked cell by cell, for both output projections.
TEST_F(Rasterwarp, NearestSamplingTakesTheInputCellUnderEachOutputCell)
{
    // Both projections in one case and one root; force_write is off, but the two runs write
    // different file names.
    for (const bool mercator : {true, false}) {
        SCOPED_TRACE(mercator ? "mercator" : "latitude_longitude");
        if (mercator)
            configure();
        else
            configure_latlon();
        const auto result = run();
        ASSERT_EQ(result.status, 0) << result.output;
        // A successful run without -v prints nothing.
        EXPECT_EQ(result.output, "");
        const std::string path = root / ("out/" + (mercator ? mercator_name : latlon_name));
        const Raster output = read_raster(path, "soil", mercator ? "x" : "lon", mercator ? "y" : "lat");
        EXPECT_EQ(output.nc, NC_FLOAT);
        // Positions of this output's cell centres, computed independently of the program.
        const auto positions = input_positions(root.path(), output, mercator);
        int with_data = 0, without_data = 0;
        for (size_t i = 0; i < positions.size(); ++i) {
            const auto [row, column] = positions[i];
            // Positions within 1e-6 of a half are skipped, since two computations may round them
            // differently.
            if (ambiguous(row) || ambiguous(column)) continue;
            // Rounds to the nearest cell, e.g. row 2.7 gives ceil(2.2) = 3 and column 4.2 gives
            // floor(4.7) = 4, which holds 34.
            const int r = static_cast<int>(std::ceil(row - 0.5)), c = static_cast<int>(std::floor(column + 0.5));
            // Outside the input the fill value is expected; inside, cell (2, 3) yields the fill
            // value too.
            const double expected = inside(r, c) ? input_value(r, c) : fill;
            EXPECT_EQ(output.values[i], expected) << "cell " << i << " at input row " << row << " column " << column;
            (expected == fill ? without_data : with_data)++;
        }
        // Lower bounds, so the loop cannot pass on an output with almost no cells of either kind.
        EXPECT_GT(with_data, 40);
        EXPECT_GT(without_data, 0);
        // Only the temporary file's name is new in the scratch directory;
        // nothing is left there.
        EXPECT_TRUE(fs::is_empty(root / "scratch"));
    }
}

TEST_F(Rasterwarp, InterpolationIsBilinearWhereAllFourCellsHoldData)
{
    // Limits wider than the input, so that the output reaches beyond it.
    configure_latlon({{"nearest_neighbor", "false"}, {"limits", "-97.1 -96.9 39.9 40.1"}});
    // ±0.1 degree is about 11 km of latitude, more than the fixture's 8 km by 10 km, so the output
    // grid has cells beyond the input.
    const auto result = run();
    ASSERT_EQ(result.status, 0) << result.output;
    const Raster output = read_raster(root / ("out/" + latlon_name), "soil", "lon", "lat");
    const auto positions = input_positions(root.path(), output, false);
    int interior = 0, outside = 0;
    for (size_t i = 0; i < positions.size(); ++i) {
        const auto [row, column] = positions[i];
        // Floors give the lower corner of the four surrounding cells; if (r0, c0) and (r0 + 1, c0
        // + 1) are inside, so are the other two.
        const int r0 = static_cast<int>(std::floor(row)), c0 = static_cast<int>(std::floor(column));
        const bool all_inside = inside(r0, c0) && inside(r0 + 1, c0 + 1);
        // Any block with a corner at (2, 3) has r0 of 1 or 2 and c0 of 2 or 3; those blocks are
        // left unchecked.
        const bool touches_no_data = (r0 == 2 || r0 == 1) && (c0 == 3 || c0 == 2);
        // E.g. at row 3.25, column 4.5 the cells 34, 35, 44 and 45 blend to 10 × 3.25 + 4.5 = 37;
        // the 1e-4 tolerance allows for float32 storage.
        if (all_inside && !touches_no_data) {
            // The field is linear, so its interpolation is exact.
            EXPECT_NEAR(output.values[i], 10 * row + column, 1e-4) << "cell " << i;
            ++interior;
        } else if (row < -0.5 || column < -0.5 || row > input_rows - 0.5 || column > input_columns - 0.5) {
            // Less than half of the weight on cells of the input.
            EXPECT_EQ(output.values[i], fill) << "cell " << i;
            ++outside;
        }
    }
    // Lower bounds, so both branches were reached.
    EXPECT_GT(interior, 30);
    EXPECT_GT(outside, 0);
}

TEST_F(Rasterwarp, MercatorOutputHeaderAndName)
{
    // Quoted because the suffix holds a blank; '-merc (v2)' becomes '_merc__v2_', the dash, blank
    // and each parenthesis one underscore.
    configure({{"output_suffix", "\"-merc (v2)\""}});
    const auto result = run();
    ASSERT_EQ(result.status, 0) << result.output;
    const std::string path = root / "out/model.t2026121406z.land.f003.conus_merc__v2_.nc";
    ASSERT_TRUE(fs::exists(path)) << result.output;
    const std::string header = dump_header(path);
    // Each text must appear somewhere in the header; the float declaration and the -9999.f fill
    // show 32-bit output.
    for (const char* text :
         {"float soil(time, y, x) ;", "soil:_FillValue = -9999.f ;", "soil:units = \"1\" ;",
          "soil:long_name = \"Soil saturation\" ;", "soil:grid_mapping = \"ProjectionCoordinateSystem\" ;",
          "ProjectionCoordinateSystem:grid_mapping_name = \"mercator\" ;",
          "ProjectionCoordinateSystem:earth_radius = 6378137. ;", "ProjectionCoordinateSystem:standard_parallel = 0. ;",
          "time:units = \"hours since 2026-12-14 06:00:00 UTC\" ;", ":title = \"Land output\" ;",
          "x:standard_name = \"projection_x_coordinate\" ;", "x:long_name = \"x coordinate of projection\" ;",
          "x:units = \"m\" ;", "y:standard_name = \"projection_y_coordinate\" ;", "y:units = \"m\" ;"})
        EXPECT_NE(header.find(text), std::string::npos) << text << "\n" << header;
    // Cell edges on whole multiples of the 1000 m resolution.
    const Raster output = read_raster(path, "soil", "x", "y");
    // A remainder of 500 puts every centre half a cell from a multiple of 1000, e.g. x = -1500
    // gives 500; abs keeps fmod's sign out of it.
    for (double x : output.x) EXPECT_DOUBLE_EQ(std::fmod(std::abs(x), 1000.0), 500.0);
    for (double y : output.y) EXPECT_DOUBLE_EQ(std::fmod(std::abs(y), 1000.0), 500.0);
}

TEST_F(Rasterwarp, LatitudeLongitudeHeader)
{
    configure_latlon();
    ASSERT_EQ(run().status, 0);
    const std::string header = dump_header(root / ("out/" + latlon_name));
    for (const char* text : {"float soil(time, lat, lon) ;", "crs:grid_mapping_name = \"latitude_longitude\" ;",
                             "soil:grid_mapping = \"crs\" ;", "lon:standard_name = \"longitude\" ;",
                             "lon:long_name = \"longitude\" ;", "lon:units = \"degrees_east\" ;",
                             "lat:standard_name = \"latitude\" ;", "lat:long_name = \"latitude\" ;",
                             "lat:units = \"degrees_north\" ;"})
        EXPECT_NE(header.find(text), std::string::npos) << text << "\n" << header;
    // No projected-coordinate names at all in a lat-lon header.
    EXPECT_EQ(header.find("projection_"), std::string::npos) << header;
    const Raster output = read_raster(root / ("out/" + latlon_name), "soil", "lon", "lat");
    ASSERT_GE(output.y.size(), 2u);
    // The input's 1000 m cells become 1/120 degree; y falls from one row to the next, so rows run
    // north to south.
    EXPECT_NEAR(output.y[0] - output.y[1], 1.0 / 120, 1e-12);  // north to south
    EXPECT_NEAR(output.x[1] - output.x[0], 1.0 / 120, 1e-12);
}

// CDO goes by the coordinates' CF labels: a grid it takes for projected
// metres is refused by its lon-lat operators.
TEST_F(Rasterwarp, CdoTakesLatitudeLongitudeOutputForLonlat)
{
    // Skipped rather than failed where cdo is not on the path.
    if (test_support::run_command("command -v cdo").status != 0) GTEST_SKIP() << "cdo is not installed";
    configure_latlon();
    ASSERT_EQ(run().status, 0);
    // sinfon prints the grid type; lonlat and no 'projection' mean cdo took the CF labels as
    // geographic.
    const auto info = test_support::run_command("cdo -s sinfon " + quote(root / ("out/" + latlon_name)));
    ASSERT_EQ(info.status, 0) << info.output;
    EXPECT_NE(info.output.find("lonlat"), std::string::npos) << info.output;
    EXPECT_EQ(info.output.find("projection"), std::string::npos) << info.output;
}

TEST_F(Rasterwarp, RemapGivesInputCellsWithoutDataTheConfiguredValue)
{
    // First run without remapping, kept for comparison.
    configure_latlon();
    ASSERT_EQ(run().status, 0);
    const Raster plain = read_raster(root / ("out/" + latlon_name), "soil", "lon", "lat");
    // Second run over the same output name; force_write lets it replace the first file.
    configure_latlon({{"remap_ndv_value", "-1"}, {"force_write", "true"}});
    ASSERT_EQ(run().status, 0);
    const Raster remapped = read_raster(root / ("out/" + latlon_name), "soil", "lon", "lat");
    // Both runs share one grid, so the first run's positions serve the second.
    const auto positions = input_positions(root.path(), plain, false);
    int remapped_cells = 0;
    for (size_t i = 0; i < positions.size(); ++i) {
        // Same nearest rounding as the nearest-sampling case; sampling defaults to nearest here.
        const int r = static_cast<int>(std::ceil(positions[i].row - 0.5));
        const int c = static_cast<int>(std::floor(positions[i].column + 0.5));
        // Cells that held data are unchanged; remapping touches only fill values.
        if (plain.values[i] != fill) {
            EXPECT_EQ(remapped.values[i], plain.values[i]);
        } else if (inside(r, c)) {
            EXPECT_EQ(remapped.values[i], -1) << "cell " << i;
            ++remapped_cells;
        } else {
            EXPECT_EQ(remapped.values[i], fill) << "cell " << i;  // outside the input: no remap
        }
    }
    EXPECT_GT(remapped_cells, 0);
}

TEST_F(Rasterwarp, RasterWithoutTimeAxisIsItsOwnSingleTimeStep)
{
    // Generated beside the input and renamed over it, replacing the file SetUp made from land.cdl.
    test_support::ncgen(testdata + "/land_no_time_axis.cdl", root / input_relative + ".new");
    fs::rename(root / input_relative + ".new", root / input_relative);
    configure_latlon();
    const auto result = run();
    ASSERT_EQ(result.status, 0) << result.output;
    // Without times the start date is unset, and names the file.
    const Raster output = read_raster(root / "out/model.t1753010100z.land.f003.conus_ll.nc", "soil", "lon", "lat");
    int with_data = 0;
    // Counts cells holding data; the bool adds as 0 or 1.
    for (double v : output.values) with_data += v != fill;
    EXPECT_GT(with_data, 40);
}

// A classic file whose time axis is unlimited and still holds no records:
// every sample lies outside the input, and the output holds no data.
TEST_F(Rasterwarp, RasterWithoutRecordsGivesAnOutputWithoutData)
{
    // Classic format, with the unlimited time axis left at zero records.
    test_support::ncgen(testdata + "/land_no_records.cdl", root / input_relative + ".new", "classic");
    fs::rename(root / input_relative + ".new", root / input_relative);
    // A remap value is set, yet remapping applies only to samples on input cells, so 5 never
    // appears.
    configure_latlon({{"remap_ndv_value", "5"}});
    const auto result = run();
    ASSERT_EQ(result.status, 0) << result.output;
    const Raster output = read_raster(root / ("out/" + latlon_name), "soil", "lon", "lat");
    ASSERT_FALSE(output.values.empty());
    // ASSERT stops at the first cell holding anything but the fill value.
    for (double v : output.values) ASSERT_EQ(v, fill);
}

TEST_F(Rasterwarp, ExistingOutputIsRefusedOrReplacedByForceWrite)
{
    configure();
    const std::string path = root / ("out/" + mercator_name);
    // Not a netCDF file; only its presence and text matter here.
    test_support::write_file(path, "old");
    auto result = run("-v");
    // Refused with status 1 and the path named, before any reprojection starts, with the file left
    // as it was.
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find(path), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("Reprojecting to"), std::string::npos) << result.output;
    EXPECT_EQ(test_support::read_file(path), "old");

    configure({{"force_write", "true"}});
    // With force_write the old file is removed and reported, the row cache size is reported, and
    // output is written through the scratch directory.
    result = run("-v");
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("Removed existing data file \"" + path + "\""), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Calculated row cache of "), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Reprojecting to " + (root / "scratch/")), std::string::npos) << result.output;
    EXPECT_NE(test_support::read_file(path), "old");
}

// Three runs with a template pair: created, then read, then regenerated when
// the output grid changes; paths not ending in ".nc" included.
TEST_F(Rasterwarp, TemplatesAreCreatedReadAndRegenerated)
{
    // Run once for paths ending in .nc and once for another extension.
    for (const std::string extension : {".nc", ".idx"}) {
        SCOPED_TRACE(extension);
        const std::string columns = root / ("templates/columns" + extension);
        const std::string rows = root / ("templates/rows" + extension);
        fs::create_directories(root / "templates");
        // A bystander whose name begins with the column template's; no run may touch it.
        test_support::write_file(root / "templates/columns.nc.keep", "bystander");
        // force_write lets the second run replace the output the first one made.
        std::map<std::string, std::string> keys = {{"template_x_file", columns}, {"template_y_file", rows},
                                                   {"force_write", "true"}};
        configure_latlon(keys);
        auto result = run("-v");
        ASSERT_EQ(result.status, 0) << result.output;
        // The first run creates both templates, reporting each path.
        EXPECT_NE(result.output.find("Creating template data file " + columns), std::string::npos) << result.output;
        EXPECT_NE(result.output.find("Creating template data file " + rows), std::string::npos);
        EXPECT_NE(result.output.find("Creating new template reprojection layers"), std::string::npos);
        ASSERT_TRUE(fs::exists(columns) && fs::exists(rows));
        const std::string header = dump_header(columns);
        for (const char* text :
             {"float projected_column(time, lat, lon) ;", "projected_column:units = \"column index\" ;",
              "projected_column:long_name = \"Projected input file column index\" ;",
              ":title = \"A grid of input file column indices for the output file for projecting from Lambert "
              "Conformal Conic to Latitude/Longitude\" ;"})
            EXPECT_NE(header.find(text), std::string::npos) << text << "\n" << header;
        EXPECT_NE(dump_header(rows).find("projected_row:units = \"row index\" ;"), std::string::npos);
        const Raster first = read_raster(root / ("out/" + latlon_name), "soil", "lon", "lat");
        const auto positions = input_positions(root.path(), first, false);
        const Raster column_indices = read_raster(columns, "projected_column", "lon", "lat");
        const Raster row_indices = read_raster(rows, "projected_row", "lon", "lat");
        ASSERT_EQ(column_indices.values.size(), positions.size());
        for (size_t i = 0; i < positions.size(); ++i) {
            // Template cells hold each output cell's fractional input column and row, matching
            // ConicProj within 1e-5.
            EXPECT_NEAR(column_indices.values[i], positions[i].column, 1e-5);
            EXPECT_NEAR(row_indices.values[i], positions[i].row, 1e-5);
        }

        // Second run reads the templates and gives the same values.
        result = run("-v");
        ASSERT_EQ(result.status, 0) << result.output;
        EXPECT_NE(result.output.find("Using existing template reprojection layers"), std::string::npos);
        EXPECT_EQ(result.output.find("Creating new template"), std::string::npos);
        const Raster second = read_raster(root / ("out/" + latlon_name), "soil", "lon", "lat");
        EXPECT_EQ(second.values, first.values);

        // Other limits, another grid: regenerated even without force write,
        // the error shown without -v.
        keys["force_write"] = "false";
        // New limits give another output grid, so the templates no longer align; the output is
        // removed first because force_write is now off and would refuse it.
        keys["limits"] = "-97.02 -96.97 39.98 40.01";
        configure_latlon(keys);
        fs::remove(root / ("out/" + latlon_name));
        result = run();
        ASSERT_EQ(result.status, 0) << result.output;
        EXPECT_NE(result.output.find("Template files do not align. Regenerating"), std::string::npos)
            << result.output;
        const Raster regenerated = read_raster(columns, "projected_column", "lon", "lat");
        // Column count changed, showing the templates were rewritten for the new grid.
        EXPECT_NE(regenerated.x.size(), column_indices.x.size());
        // Template and output sizes agree again.
        EXPECT_EQ(regenerated.values.size(), read_raster(root / ("out/" + latlon_name), "soil", "lon", "lat").values.size());
        EXPECT_EQ(test_support::read_file(root / "templates/columns.nc.keep"), "bystander");
        // Cleared so the next extension starts without templates or output.
        fs::remove_all(root / "templates");
        fs::remove(root / ("out/" + latlon_name));
    }
}

// The templates hold the positions as 32-bit floats: the run that creates
// them must sample as the runs that read them do, or the output would depend
// on whether the templates were there before. Templates of older runs,
// deflated a row to a chunk, are read alike.
TEST_F(Rasterwarp, OutputIsTheSameWhetherTemplatesAreCreatedOrRead)
{
    // The output name keeps _merc in every pass, as the suffix is not changed.
    const std::string columns = root / "columns.nc", rows = root / "rows.nc";
    const std::string output = root / ("out/" + mercator_name);  // the suffix stays "_merc"
    // Four passes: nearest or bilinear sampling on each projection.
    for (const bool nearest : {false, true}) {
        for (const char* projection : {"mercator", "latitude_longitude"}) {
            SCOPED_TRACE(std::string(projection) + (nearest ? " nearest" : " interpolated"));
            configure({{"output_projection", projection}, {"nearest_neighbor", nearest ? "true" : "false"},
                       {"template_x_file", columns}, {"template_y_file", rows}, {"force_write", "true"}});
            const auto creating = run("-v");
            ASSERT_EQ(creating.status, 0) << creating.output;
            ASSERT_NE(creating.output.find("Creating new template reprojection layers"), std::string::npos);
            // Full text dump of the output from the creating run; the reading run must reproduce
            // it character for character.
            const std::string created = test_support::run_command("ncdump " + quote(output)).output;
            const auto reading = run("-v");
            ASSERT_EQ(reading.status, 0) << reading.output;
            ASSERT_NE(reading.output.find("Using existing template reprojection layers"), std::string::npos);
            EXPECT_EQ(test_support::run_command("ncdump " + quote(output)).output, created);
            // For Mercator, the templates are also rewritten in the older layout and read a third
            // time.
            if (std::string(projection) == "mercator") {
                for (const auto& [path, variable] : {std::pair{columns, "projected_column"}, std::pair{rows, "projected_row"}}) {
                    // Rewritten through CDL with every float digit, as a row
                    // to a chunk, deflated.
                    const std::string cdl = root / "older.cdl";
                    // ncdump -s shows chunking attributes and -p 9,17 prints floats with 9 and
                    // doubles with 17 digits, enough to rebuild the same values; sed turns e.g.
                    // '_ChunkSizes = 1, 40, 60 ;' into '_ChunkSizes = 1, 1, 60 ; _DeflateLevel = 1
                    // ;', and ncgen rebuilds the file in place.
                    const auto copy = test_support::run_command(
                        "ncdump -s -p 9,17 " + quote(path) +
                        " | sed -E 's/(projected_[a-z]+):_ChunkSizes = 1, [0-9]+, ([0-9]+) ;/\\1:_ChunkSizes = 1, 1, "
                        "\\2 ; \\1:_DeflateLevel = 1 ;/' > " +
                        quote(cdl) + " && rm " + quote(path) + " && ncgen -o " + quote(path) + " " + quote(cdl));
                    ASSERT_EQ(copy.status, 0) << copy.output;
                    // The layout is checked so the third run cannot pass on templates left
                    // unchanged.
                    const std::string layout = test_support::run_command("ncdump -hs " + quote(path)).output;
                    ASSERT_NE(layout.find(std::string(variable) + ":_DeflateLevel = 1 ;"), std::string::npos) << layout;
                    ASSERT_NE(layout.find(std::string(variable) + ":_ChunkSizes = 1, 1, "), std::string::npos) << layout;
                }
                const auto older_templates = run("-v");
                ASSERT_EQ(older_templates.status, 0) << older_templates.output;
                ASSERT_NE(older_templates.output.find("Using existing template reprojection layers"), std::string::npos);
                EXPECT_EQ(test_support::run_command("ncdump " + quote(output)).output, created);
            }
            // Removed so the next pass creates its templates anew.
            fs::remove(columns);
            fs::remove(rows);
        }
    }
}

TEST_F(Rasterwarp, TemplatePairNamedInPartOrHalfPresent)
{
    // Only the column path: indices computed; the file there is not touched.
    test_support::write_file(root / "columns.nc", "not a template");
    configure_latlon({{"template_x_file", root / "columns.nc"}});
    auto result = run("-v");
    ASSERT_EQ(result.status, 0) << result.output;
    // No line of the verbose output mentions a template, so the lone path was ignored.
    EXPECT_EQ(result.output.find("template"), std::string::npos) << result.output;
    EXPECT_EQ(test_support::read_file(root / "columns.nc"), "not a template");

    // Both paths, only one file present, as a run killed between the two
    // renames leaves them: the lone template can never be used, so the pair
    // is rebuilt, force write or not, and read by the next run.
    const std::string columns = root / "columns.nc", rows = root / "rows.nc";
    // Each file in turn is the lone one.
    for (const auto& [lone, missing] : {std::pair{columns, rows}, std::pair{rows, columns}}) {
        SCOPED_TRACE(lone);
        // Output removed since force_write is off and an existing file would be refused.
        fs::remove(root / ("out/" + latlon_name));
        fs::remove(missing);
        // Any text will do: the lone file is rebuilt, not read.
        test_support::write_file(lone, "left by a killed run");
        configure_latlon({{"template_x_file", columns}, {"template_y_file", rows}});
        result = run();
        ASSERT_EQ(result.status, 0) << result.output;
        EXPECT_NE(result.output.find("Template file \"" + lone + "\" has no partner \"" + missing +
                                     "\". Regenerating"),
                  std::string::npos)
            << result.output;
        // Both files now hold real templates.
        EXPECT_NE(dump_header(columns).find("projected_column"), std::string::npos);
        EXPECT_NE(dump_header(rows).find("projected_row"), std::string::npos);
        fs::remove(root / ("out/" + latlon_name));
        // The rebuilt pair is read by the following run.
        result = run("-v");
        ASSERT_EQ(result.status, 0) << result.output;
        EXPECT_NE(result.output.find("Using existing template reprojection layers"), std::string::npos);
    }
}

TEST_F(Rasterwarp, ConfiguredLimitsFitTheOutputGrid)
{
    // Cells are 1/120 degree, so -97.02 is 11642.4 cells west; the nearest centre, at 11642.5
    // cells, is -97.0208333, and 40.01 × 120 = 4801.2 goes to 4801.5, i.e. 40.0125.
    configure_latlon({{"limits", "-97.02 -96.97 39.98 40.01"}});
    auto result = run();
    ASSERT_EQ(result.status, 0) << result.output;
    const Raster output = read_raster(root / ("out/" + latlon_name), "soil", "lon", "lat");
    // Cell centres at odd multiples of half a cell, nearest the limits.
    EXPECT_NEAR(output.x.front(), -97.0208333333333, 1e-9);
    EXPECT_NEAR(output.x.back(), -96.9708333333333, 1e-9);
    EXPECT_NEAR(output.y.front(), 40.0125, 1e-9);
    EXPECT_NEAR(output.y.back(), 39.9791666666667, 1e-9);

    // Limits far from the input are refused with status 1, the message giving the computed extent.
    configure_latlon({{"limits", "0 1 0 1"}, {"force_write", "true"}});
    result = run();
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find("Manual limits do not overlap calculated extents of -97.05"), std::string::npos)
        << result.output;
}

TEST_F(Rasterwarp, ConfigurationErrorsEndTheRunWithStatusOne)
{
    // Config changes for one case and the text its error must contain.
    struct Case {
        std::map<std::string, std::string> keys;
        std::string text;
    };
    // The first case also names an input that does not exist, yet the limits error is reported, so
    // limits are checked before the input is opened; the escape character in a projection name is
    // printed escaped, not raw.
    const std::vector<Case> cases = {
        // Checked before the input is opened.
        {{{"limits", "1 2 3"}, {"input_file", "/nowhere.nc"}}, "Limits must be in the format: min_lon max_lon min_lat max_lat"},
        {{{"limits", "1 2 3 4 5"}}, "Limits must be in the format: min_lon max_lon min_lat max_lat"},
        {{{"output_projection", "Mercator"}}, "Unsupported output projection name \"Mercator\""},
        {{{"output_projection", "merc\x1b[2J"}}, "Unsupported output projection name \"merc\\x1b[2J\""},
        {{{"cached_rows", "0"}}, "Number of cached rows must be greater than zero"},
        {{{"chunk_rows", "2x"}}, "Unable to cast \"2x\""},
        {{{"input_variable", "<absent>"}}, "No argument named \"input_variable\" was parsed from the config file"},
        {{{"output_directory", "/missing"}}, "File \"/missing\" does not exist"},
    };
    // Each run must end with status 1, contain its message, begin with the module and function
    // header, and leave out empty.
    for (const auto& c : cases) {
        configure(c.keys);
        const auto result = run();
        EXPECT_EQ(result.status, 1) << c.text;
        EXPECT_NE(result.output.find(c.text), std::string::npos) << result.output;
        // rfind from position 0 tests that the output starts with the header.
        EXPECT_EQ(result.output.rfind("Module:   rasterwarp\nFunction: main\n", 0), 0u) << result.output;
        EXPECT_TRUE(fs::is_empty(root / "out"));
    }
}

TEST_F(Rasterwarp, ErrorBlockWordForWord)
{
    // A missing output directory, caught by the parent-directory check.
    configure({{"output_directory", "/missing"}});
    const auto result = run();
    EXPECT_EQ(result.status, 1);
    // The whole block an operator reads, word for word.
    EXPECT_EQ(result.output, "Module:   rasterwarp\n"
                             "Function: main\n"
                             "          rasterwarp\n"
                             "          Netcdf_file::check_output_files_present\n"
                             "          Common::check_parent_directory_exists\n"
                             "File \"/missing\" does not exist\n"
                             "\n");
}

// An input the run cannot read is refused naming the file and what in it
// failed: a global attribute of several numbers (GDAL writes such files),
// time units of another form.
TEST_F(Rasterwarp, InputsThatCannotBeReadNameTheFileAndWhatFailed)
{
    // Each input is land.cdl with one piece of text replaced.
    const std::string land = test_support::read_file(testdata + "/land.cdl");
    const auto changed = [&](const std::string& from, const std::string& to) {
        std::string text = land;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const std::string input = root / input_relative;
    const std::string opening = "Module:   rasterwarp\nFunction: main\n          rasterwarp\n";
    // First an attribute holding two numbers, then time units 'hour since', which the time parser
    // refuses; each expected block ends naming the attribute and the file.
    const std::pair<std::string, std::string> cases[] = {
        {changed(":title = \"Land output\" ;", ":GDAL = \"GDAL 3.6.2\" ;\n\t\t:levels = 1, 2 ;"),
         opening + "          Netcdf_file::Netcdf_file\n"
                   "          Netcdf_file::open_read_only\n"
                   "          Netcdf_file::open_netcdf_file\n"
                   "          Netcdf_file::read_global_attributes\n"
                   "Unable to handle global array attribute\n"
                   "Attribute \"levels\" of file \"" + input + "\"\n\n"},
        {changed("reference_time:units = \"hours since", "reference_time:units = \"hour since"),
         opening + "          Netcdf_raster_file::Netcdf_raster_file\n"
                   "          Netcdf_raster_file::read_header\n"
                   "          Netcdf_raster_file::read_header\n"
                   "          Netcdf_raster_file::read_times()\n"
                   "          Netcdf_file::read_time_variable\n"
                   "          Netcdf_file::time_interval_to_seconds\n"
                   "Unable to parse time variable units in " + input + "\n"
                   "Attribute \"units\" of variable \"reference_time\" of file \"" + input + "\"\n\n"},
    };
    configure();
    for (const auto& [cdl, block] : cases) {
        test_support::write_file(root / "input.cdl", cdl);
        // Generated beside the input and renamed over it.
        test_support::ncgen(root / "input.cdl", input + ".new");
        fs::rename(input + ".new", input);
        const auto result = run();
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.output, block);
        // The failure comes before any output is written.
        EXPECT_TRUE(fs::is_empty(root / "out"));
    }
}

// However the positions of a row are computed, a failure names the
// operation that computes them, create_template_rows, once.
TEST_F(Rasterwarp, PositionFailuresNameCreateTemplateRows)
{
    // 180.004 is the first output centre east of the antimeridian: 180 + 1/240 = 180.00417,
    // printed with six digits.
    const std::string block = "Module:   rasterwarp\n"
                              "Function: main\n"
                              "          rasterwarp\n"
                              "          create_template_rows\n"
                              "          Geometry::Longitude::Longitude\n"
                              "Longitudes must be between -180.0 and 180.0 degrees, but the input longitude "
                              "\"180.004\" is out of range\n\n";
    // Nearest sampling, bilinear sampling and template creation must each report the same block.
    const std::map<std::string, std::string> modes[] = {
        {{"nearest_neighbor", "true"}},
        {{"nearest_neighbor", "false"}},
        {{"template_x_file", root / "out/x.nc"}, {"template_y_file", root / "out/y.nc"}},
    };
    for (std::map<std::string, std::string> keys : modes) {
        // Output cells east of the antimeridian have no longitude.
        keys["limits"] = "-97.02 180.5 39.98 40.01";
        configure_latlon(keys);
        const auto result = run();
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.output, block);
    }
}

TEST_F(Rasterwarp, ManualInputAndRootPrefix)
{
    // "-m" replaces input_file and gets no prefix; the output directory does.
    fs::create_directories(root / "prefixout");
    fs::create_directories(root / "prefix");
    // RASTERWARP_TEST_ROOT is root/prefix here; output_directory 'out' is joined to it with no
    // separator, giving root/prefixout, and '/columns.nc' gives root/prefix/columns.nc.
    configure({{"env_directory_prefix", "RASTERWARP_TEST_ROOT"},
               {"input_file", "<absent>"},
               {"output_directory", "out"},
               {"template_x_file", "/columns.nc"},
               {"template_y_file", "/rows.nc"}});
    // -m names the input directly, without the prefix; this command does not set
    // TOLVA_SCRATCH_PATH.
    const auto result = test_support::run_command(
        "env RASTERWARP_TEST_ROOT=" + quote(root / "prefix") + " " + RASTERWARP_EXE + " -c " +
        quote(root / "rasterwarp.conf") + " -m " + quote(root / input_relative));
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_TRUE(fs::exists(root / ("prefixout/" + mercator_name)));
    // A template path is prefixed too.
    EXPECT_TRUE(fs::exists(root / "prefix/columns.nc"));
}

}  // namespace
