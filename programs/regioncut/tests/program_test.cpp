// Runs the regioncut executable on small fixtures as an operator would.
#include "test_support/program_test_support.h"
#include "test_support/tmpfs_mount.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <cmath>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using test_support::quote;

namespace {

// Fixtures are generated from text descriptions kept in this directory; SetUp and several tests
// run ncgen on them into each test's own root.
const std::string testdata = std::string(TOLVA_SOURCE_DIR) + "/programs/regioncut/tests/testdata";
// The input sits at this path under root, and the configuration names it as "/" plus this path so
// that the directory prefix resolves it there; the region file names expected below carry parts of
// this path, such as "t06z" and "f003".
const std::string input_relative = "input/model.20261214/land/model.t06z.land.f003.conus.nc";
// The soil output of region ab, relative to root, as written with the default configuration: the
// variable's output name soil_out appears in the file name.
const std::string soil_ab = "regions/ab/model.t2026121406z.land.f003.conus_soil_out.ab.nc";

// The cells of one variable with packing undone, and its _FillValue as stored, which unpacking
// leaves untouched.
struct Values {
    std::vector<double> data;
    double fill = 0;
};

// The first time step of a variable, unpacked, and its fill value.
Values read_values(const std::string& path, const std::string& variable)
{
    // The cell count multiplies every dimension except a leading one when there are three, so a
    // time, y, x variable of 1 by 3 by 4 gives 12 cells, and only the first time step is copied
    // from the front of the values.
    const test_support::Netcdf_variable stored = test_support::read_netcdf_variable(path, variable);
    // An absent attribute takes the given default: no _FillValue gives 0, no scale_factor 1 and no
    // add_offset 0, so an unpacked variable comes back unchanged.
    const auto number = [&](const char* name, double otherwise) {
        return stored.has_attribute(name) ? stored.attribute(name).number() : otherwise;
    };
    std::size_t cells = 1;
    for (std::size_t d = stored.dimensions.size() == 3 ? 1 : 0; d < stored.dimensions.size(); ++d)
        cells *= stored.dimensions[d].length;
    Values values;
    values.fill = number("_FillValue", 0);
    // This needs at least cells values to have been read; a variable of several time steps keeps
    // only the first.
    values.data.assign(stored.values.begin(), stored.values.begin() + static_cast<std::ptrdiff_t>(cells));
    const double scale = number("scale_factor", 1), offset = number("add_offset", 0);
    for (double& v : values.data)
        if (v != values.fill) v = v * scale + offset;
    return values;
}

// A numeric attribute of a variable, as a double.
double attribute(const std::string& path, const std::string& variable, const std::string& name)
{
    // Reads the whole variable again just for one attribute, which the small fixtures allow.
    return test_support::read_netcdf_variable(path, variable).attribute(name).number();
}

// Each test gets a scratch root of its own, and SetUp writes a fresh input, two masks and the
// output and scratch directories into it, so tests share no files.
class Regioncut : public testing::Test {
protected:
    void SetUp() override
    {
        // The input is placed where the default configuration's input_file points once the prefix
        // is added.
        test_support::ncgen(testdata + "/input.cdl", root / input_relative);
        test_support::ncgen(testdata + "/mask_ab.cdl", root / "masks/mask_ab.nc");
        test_support::ncgen(testdata + "/mask_cd.cdl", root / "masks/mask_cd.nc");
        fs::create_directories(root / "regions/ab");
        fs::create_directories(root / "regions/cd");
        // This directory is given to the program as TOLVA_SCRATCH_PATH, where its temporary
        // outputs go; tests expect it empty after a run, whether the run succeeded or failed.
        fs::create_directories(root / "scratch");
    }

    // A configuration with the keys given replacing the defaults.
    void configure(std::map<std::string, std::string> changes = {})
    {
        // The defaults cut two variables by two masks: soil is written as soil_out, while the
        // quoted empty name makes snow keep its own name. env_directory_prefix names the
        // environment variable that run sets to root, so paths such as /masks/mask_ab.nc resolve
        // inside the scratch root. chunk_rows 2 splits the three fixture rows into bands of two
        // and one.
        std::map<std::string, std::string> keys = {
            {"env_directory_prefix", "REGIONCUT_TEST_ROOT"},
            {"mask_labels", "ab cd"},
            {"mask_files", "/masks/mask_ab.nc /masks/mask_cd.nc"},
            {"mask_variable", "mask"},
            {"input_variables", "soil snow"},
            {"output_variables", "soil_out \"\""},
            {"output_directories", "/regions/ab /regions/cd"},
            {"busy_file", "/busy"},
            {"stale_hours", "6"},
            {"force_write", "false"},
            {"combine_variables", "false"},
            {"chunk_rows", "2"},
            {"input_file", "/" + input_relative},
        };
        // Changes replace defaults key by key; the value "<absent>" drops the key from the file,
        // which lets a test check a missing key.
        for (const auto& [key, value] : changes) keys[key] = value;
        std::string text;
        for (const auto& [key, value] : keys)
            if (value != "<absent>") text += key + " = " + value + "\n";
        // The file is rewritten on each call, so a loop can reconfigure between runs without
        // leftovers from the previous case.
        test_support::write_file(root / "regioncut.conf", text);
    }

    test_support::Command_result run(const std::string& options = "")
    {
        // The executable is run as an operator would, with the prefix and scratch path set in its
        // environment; options such as "-v" or "-m path" follow the configuration file.
        return test_support::run_command("env REGIONCUT_TEST_ROOT=" + quote(root.path()) +
                                         " TOLVA_SCRATCH_PATH=" + quote(root / "scratch") + " " + REGIONCUT_EXE +
                                         " -c " + quote(root / "regioncut.conf") + " " + options);
    }

    std::vector<std::string> outputs_in(const std::string& directory)
    {
        // Sorted names, so that a comparison does not depend on the order the directory lists its
        // entries.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(root / directory)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    test_support::Scratch_directory root;
};

}  // namespace

TEST_F(Regioncut, CutsEachVariableByEachMask)
{
    // Every key keeps its default, so this run checks the plain two-region, two-variable layout.
    configure();
    const auto result = run();
    ASSERT_EQ(result.status, 0) << result.output;
    // Without "-v" a successful run prints nothing.
    EXPECT_EQ(result.output, "");
    // Separate files per variable: soil's file name carries its output name, while snow, keeping
    // the input's name, gets none.
    EXPECT_EQ(outputs_in("regions/ab"), (std::vector<std::string>{"model.t2026121406z.land.f003.ab.nc",
                                                                   "model.t2026121406z.land.f003.conus_soil_out.ab.nc"}));
    // Each temporary output was moved into place, so scratch is left empty.
    EXPECT_EQ(outputs_in("scratch"), std::vector<std::string>{});

    // Mask ab: 1 1 0 nodata / 1 1 1 1 / 0 0 2 1; input soil: 1 2 3 4 / 5 nodata NaN 8 / 9 10 11 12.
    const Values soil = read_values(root / soil_ab, "soil_out");
    const double f = soil.fill;
    ASSERT_EQ(soil.data.size(), 12u);
    // Traced by the rule: row 0 keeps 1 and 2, while mask 0 and mask no-data give f; row 1, all
    // marked, keeps 5, gives f for the input's no-data, and lets the NaN through, since it is not
    // the input's no-data value; row 2 gives f for marks 0 and keeps 11 and 12, since the mark 2
    // counts like 1.
    const std::vector<double> expected = {1, 2, f, f, 5, f, NAN, 8, f, f, 11, 12};
    for (size_t i = 0; i < expected.size(); ++i) {
        if (std::isnan(expected[i]))
            EXPECT_TRUE(std::isnan(soil.data[i])) << i;
        else
            EXPECT_EQ(soil.data[i], expected[i]) << i;
    }
    // The NaN replaced both extremes and was replaced by the 8 after it.
    EXPECT_EQ(attribute(root / soil_ab, "soil_out", "minimum_data_value"), 8);
    EXPECT_EQ(attribute(root / soil_ab, "soil_out", "maximum_data_value"), 12);
    // The packed variable (stored 2, 4, 6 ... at scale 0.5) keeps the input's name without a suffix.
    const std::string snow_cd = root / "regions/cd/model.t2026121406z.land.f003.cd.nc";
    const Values snow = read_values(snow_cd, "snow");
    const double g = snow.fill;
    // Stored 2 (k + 1) at scale 0.5 unpacks to k + 1, so the kept cells 2, 3 and 8 of region cd
    // read 3, 4 and 9, and every other cell is the output's no-data value.
    EXPECT_EQ(snow.data, (std::vector<double>{g, g, 3, 4, g, g, g, g, 9, g, g, g}));
    // The extremes are those of the kept cells only.
    EXPECT_EQ(attribute(snow_cd, "snow", "minimum_data_value"), 3);
    EXPECT_EQ(attribute(snow_cd, "snow", "maximum_data_value"), 9);
}

// A mask of any stored type marks the cells whose values, unpacked, are
// neither its no-data value nor 0.
TEST_F(Regioncut, MasksOfEveryTypeMarkByTheirUnpackedValues)
{
    // One mask stored another way, with the soil cut it must give.
    struct Mask_case {
        const char* name;
        const char* declaration;
        const char* values;
        std::vector<double> soil;  // NaN: NaN; -1: the output's no-data value
    };
    const double n = NAN;
    // The cut of the default byte mask, with -1 standing for the output's fill value.
    const std::vector<double> as_byte_mask = {1, 2, -1, -1, 5, -1, n, 8, -1, -1, 11, 12};
    // The short mask holds the byte mask's values, so it must cut alike. For the packed byte, row
    // 2's stored 1, 1, 3, 0 unpack to 0, 0, 1, -0.5, so the last two cells mark, as in the byte
    // mask. In the float case the 0.5 of row 2 marks too.
    const Mask_case cases[] = {
        {"short", "short mask(y, x) ;\n\t\tmask:_FillValue = -1s ;", "1, 1, 0, -1, 1, 1, 1, 1, 0, 0, 2, 1",
         as_byte_mask},
        // Stored 1 unpacks to 0 and stored 0 to -0.5.
        {"packed byte", "byte mask(y, x) ;\n\t\tmask:_FillValue = -1b ;\n\t\tmask:scale_factor = 0.5 ;"
                        "\n\t\tmask:add_offset = -0.5 ;",
         "2, 2, 1, -1, 2, 2, 2, 2, 1, 1, 3, 0", as_byte_mask},
        // A NaN no-data value equals nothing, not even a NaN cell.
        {"float, NaN no-data", "float mask(y, x) ;\n\t\tmask:_FillValue = NaNf ;",
         "1, 1, 0, NaN, 1, 1, 1, 1, 0, 0, 0.5, 1", {1, 2, -1, 4, 5, -1, n, 8, -1, -1, 11, 12}},
    };
    // Each case edits the byte mask's description: first its declaration, then its data.
    const std::string byte_mask = test_support::read_file(testdata + "/mask_ab.cdl");
    for (const Mask_case& mask : cases) {
        SCOPED_TRACE(mask.name);
        std::string cdl = byte_mask;
        const std::string declaration = "byte mask(y, x) ;\n\t\tmask:_FillValue = -1b ;";
        // If the fixture text no longer holds this declaration, find gives npos and replace throws
        // std::out_of_range, which ends the test.
        cdl.replace(cdl.find(declaration), declaration.size(), mask.declaration);
        const size_t data = cdl.find(" mask = ");
        // Replaces the data from " mask = " through its closing semicolon.
        cdl.replace(data, cdl.find(';', data) + 1 - data, std::string(" mask = ") + mask.values + " ;");
        test_support::write_file(root / "mask.cdl", cdl);
        // Only mask ab changes; mask cd keeps its fixture values.
        test_support::ncgen(root / "mask.cdl", root / "masks/mask_ab.nc");
        // force_write is needed because every case after the first runs over the outputs of the
        // case before.
        configure({{"force_write", "true"}});
        const auto result = run();
        ASSERT_EQ(result.status, 0) << result.output;
        const Values soil = read_values(root / soil_ab, "soil_out");
        ASSERT_EQ(soil.data.size(), mask.soil.size());
        for (size_t i = 0; i < mask.soil.size(); ++i) {
            if (std::isnan(mask.soil[i]))
                EXPECT_TRUE(std::isnan(soil.data[i])) << i;
            else
                EXPECT_EQ(soil.data[i], mask.soil[i] == -1 ? soil.fill : mask.soil[i]) << i;
        }
    }
}

TEST_F(Regioncut, CombinesVariablesIntoOneFilePerRegion)
{
    // Combined, each region gets one file named without any variable suffix, holding both
    // variables.
    configure({{"combine_variables", "true"}});
    const auto result = run();
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(outputs_in("regions/ab"), std::vector<std::string>{"model.t2026121406z.land.f003.ab.nc"});
    const std::string path = root / "regions/ab/model.t2026121406z.land.f003.ab.nc";
    EXPECT_EQ(read_values(path, "soil_out").data.size(), 12u);
    EXPECT_EQ(read_values(path, "snow").data.size(), 12u);
}

// The first run creates the outputs, so any later run whose force_write is not exactly "true"
// finds them and exits with status 1.
TEST_F(Regioncut, ForceWriteOnlyForExactlyTrue)
{
    configure();
    ASSERT_EQ(run().status, 0);
    for (const char* token : {"TRUE", "yes", "false"}) {
        configure({{"force_write", token}});
        const auto refused = run();
        EXPECT_EQ(refused.status, 1) << token;
        EXPECT_NE(refused.output.find("already exists"), std::string::npos) << refused.output;
    }
    configure({{"force_write", "true"}});
    // With "-v" the program reports that it removed the earlier data file.
    const auto replaced = run("-v");
    EXPECT_EQ(replaced.status, 0) << replaced.output;
    EXPECT_NE(replaced.output.find("Removed existing data file"), std::string::npos) << replaced.output;
}

TEST_F(Regioncut, ManualInputFileTakesNoPrefix)
{
    // With the key dropped and no -m the run fails on the missing key; with -m the absolute path
    // is used as given, without the root prefix.
    configure({{"input_file", "<absent>"}});
    const auto missing = run();
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.output.find("No argument named \"input_file\""), std::string::npos) << missing.output;
    const auto given = run("-m " + quote(root / input_relative));
    EXPECT_EQ(given.status, 0) << given.output;
    EXPECT_TRUE(fs::exists(root / soil_ab));
}

TEST_F(Regioncut, ConfigurationChecksFailWithTheirTexts)
{
    struct Case {
        std::map<std::string, std::string> changes;
        std::string message;
    };
    // configure starts from the defaults each time, so every case changes only its own keys.
    const std::vector<Case> cases = {
        {{{"mask_labels", "ab"}}, "Number of mask labels and files do not match"},
        {{{"output_directories", "/regions/ab"}},
         "The number of output directories does not match the number of regional masks."},
        {{{"input_variables", ""}, {"output_variables", ""}}, "No input variables specified"},
        {{{"output_variables", "a"}}, "Number of input and output variables do not match"},
        {{{"output_directories", "/regions/ab /regions/none"}},
         "Output directory '" + (root / "regions/none") + "' does not exist"},
        {{{"output_variables", "same same"}}, "would be written to the same output files"},
        // Combined, the second variable of a name would be defined again in
        // each region's open file.
        {{{"combine_variables", "true"}, {"output_variables", "same same"}},
         "Input variables \"soil\" and \"snow\" would both be written as variable \"same\" of each output file"},
        {{{"combine_variables", "true"}, {"input_variables", "soil soil"}, {"output_variables", "\"\" \"\""}},
         "Input variables \"soil\" and \"soil\" would both be written as variable \"soil\" of each output file"},
        {{{"combine_variables", "true"}, {"output_variables", "snow \"\""}},
         "Input variables \"soil\" and \"snow\" would both be written as variable \"snow\" of each output file"},
        // The value's refusal, then the key and the file to correct.
        {{{"stale_hours", "six"}},
         "Unable to cast \"six\"\nKey \"stale_hours\" of file \"" + root / "regioncut.conf" + "\"\n\n"},
    };
    // Every check fails before the busy file is made, so none is left behind, and the message
    // shows under "Function: main".
    for (const auto& c : cases) {
        configure(c.changes);
        const auto result = run();
        EXPECT_EQ(result.status, 1) << c.message;
        EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
        EXPECT_NE(result.output.find("Function: main\n"), std::string::npos) << result.output;
        EXPECT_FALSE(fs::exists(root / "busy"));
    }
}

TEST_F(Regioncut, RegionsWithTheSameOutputPathAreRefused)
{
    // Same directory (also when spelt differently) and labels that give the
    // same name: the second region's file would replace the first one's.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ab ab", "/regions/ab /regions/ab"},
        {"ab ab", "/regions/ab /regions/ab/"},
        {"a-b \"a b\"", "/regions/ab /regions/ab"},
    };
    // The check runs while outputs are set up, before any file is written, so neither regions/ab
    // nor scratch gets a file.
    for (const auto& [labels, directories] : cases) {
        configure({{"mask_labels", labels}, {"output_directories", directories}});
        const auto result = run();
        EXPECT_EQ(result.status, 1) << labels << " in " << directories;
        EXPECT_NE(result.output.find("Masks \"" + (root / "masks/mask_ab.nc") + "\" and \"" +
                                     (root / "masks/mask_cd.nc") + "\" would be written to the same output file"),
                  std::string::npos)
            << result.output;
        EXPECT_EQ(outputs_in("regions/ab"), std::vector<std::string>{});
        EXPECT_EQ(outputs_in("scratch"), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(root / "busy"));
    }
}

TEST_F(Regioncut, MisalignedMaskLeavesNothingBehind)
{
    // Generated under another name and renamed, so mask_cd.nc is replaced whole by a grid shifted
    // from the input's.
    test_support::ncgen(testdata + "/mask_shifted.cdl", root / "masks/mask_cd.nc.shifted");
    fs::rename(root / "masks/mask_cd.nc.shifted", root / "masks/mask_cd.nc");
    configure();
    const auto result = run();
    EXPECT_EQ(result.status, 1);
    // The whole block an operator reads, word for word.
    EXPECT_EQ(result.output, "Module:   regioncut\n"
                             "Function: main\n"
                             "          regioncut\n"
                             "          setup_output_file\n"
                             "          Netcdf_raster_file::check_grids_align\n"
                             "Input file " + (root / input_relative) +
                                 " benchmark x-axis coordinate of 0 and " + (root / "masks/mask_cd.nc") +
                                 " benchmark x-axis coordinate of 500 do not match\n"
                                 "\n");
    // The misaligned region gets no output and no temporary file, and the busy file is removed on
    // the failure.
    EXPECT_EQ(outputs_in("regions/cd"), std::vector<std::string>{});
    EXPECT_EQ(outputs_in("scratch"), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(root / "busy"));
}

TEST_F(Regioncut, LiveBusyFileEndsTheRunQuietly)
{
    configure();
    // A busy file just written is younger than stale_hours 6, so it is taken as another run's.
    test_support::write_file(root / "busy", "1\n");
    const auto quiet = run();
    // Another run being busy is no error: status 0 and no output unless "-v".
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.output, "");
    const auto verbose = run("-v");
    EXPECT_EQ(verbose.status, 0);
    EXPECT_NE(verbose.output.find("Lock file \"" + (root / "busy") + "\" has been busy since "), std::string::npos)
        << verbose.output;
    EXPECT_EQ(outputs_in("regions/ab"), std::vector<std::string>{});
    // The other run's busy file is neither removed nor overwritten.
    EXPECT_EQ(test_support::read_file(root / "busy"), "1\n");
}

TEST_F(Regioncut, InputWithoutTimesTakesThemFromItsPath)
{
    test_support::ncgen(testdata + "/input_no_times.cdl", root / "input/model.20261214/land/model.t06z.land.f003.conus.nc.new");
    fs::rename(root / "input/model.20261214/land/model.t06z.land.f003.conus.nc.new", root / input_relative);
    // Only soil is cut, because only this input's times are under test.
    configure({{"input_variables", "soil"}, {"output_variables", "soil_out"}});
    const auto result = run();
    ASSERT_EQ(result.status, 0) << result.output;
    const auto dump = test_support::run_command("ncdump -t -v time,reference_time " + quote(root / soil_ab));
    // The reference hour comes from "t06z", and the valid time adds the three hours of "f003": 06
    // plus 3 gives 09.
    EXPECT_NE(dump.output.find("time = \"2026-12-14 09\""), std::string::npos) << dump.output;
    EXPECT_NE(dump.output.find("reference_time = \"2026-12-14 06\""), std::string::npos) << dump.output;
}

TEST_F(Regioncut, ChunkRowsBeyondTheRasterReadItWhole)
{
    // "-1" reads as the largest unsigned count; neither it nor a height
    // beyond the raster may change what is cut.
    for (const char* rows : {"-1", "1000"}) {
        // force_write lets the second value run over the first one's outputs.
        configure({{"chunk_rows", rows}, {"force_write", "true"}});
        const auto result = run();
        ASSERT_EQ(result.status, 0) << rows << "\n" << result.output;
        const Values soil = read_values(root / soil_ab, "soil_out");
        // Cells 0 and 11 are the first and last of the raster, both marked by mask ab and kept.
        EXPECT_EQ(soil.data[0], 1) << rows;
        EXPECT_EQ(soil.data[11], 12) << rows;
    }
}

// On a grid wide enough to be passed over in steps of many cells, marks at
// either edge, alone, in pairs far apart or absent from a row, in bands cut
// across by the rows read at a time, cut every cell as the rule says, in
// the float variable written as stored and in the packed one alike.
TEST_F(Regioncut, WideMasksCutEveryCellByTheRule)
{
    // 75 columns exceed twice the 32-cell step, so a row is passed over both a whole step at a
    // time and one cell at a time, from either end.
    constexpr int rows = 9;
    constexpr int columns = 75;
    const auto list = [](int count, const std::function<std::string(int)>& item) {
        std::string text;
        for (int k = 0; k < count; ++k) text += (k ? ", " : "") + item(k);
        return text;
    };
    // Marked columns of each row; every other cell is 0, but a no-data
    // cell in the last row.
    const std::vector<std::vector<int>> marked = {{},           {0},          {74},       {0, 74},      {31, 32, 33},
                                                  {32, 64, 65}, {1, 2, 3, 40}, {71, 72, 73}, {5, 20, 70}};
    // Row 4 straddles the boundary between the first two steps at column 32, and row 0 has no
    // mark, so its span is empty.
    std::vector<int> mask(rows * columns, 0);
    for (int r = 0; r < rows; ++r)
        for (const int c : marked[static_cast<size_t>(r)]) mask[static_cast<size_t>(r * columns + c)] = 1;
    // -1 is mask ab's _FillValue, set on an unmarked cell of the last row.
    mask[static_cast<size_t>(8 * columns + 6)] = -1;
    // Soil c + 100 r + 1, no-data at a marked and at an unmarked cell;
    // snow the same, stored doubled.
    std::vector<double> soil(rows * columns);
    // Cell (r, c) holds c + 100 r + 1; for example, row 5, column 64 would be 565.
    for (int k = 0; k < rows * columns; ++k) soil[static_cast<size_t>(k)] = k % columns + 100 * (k / columns) + 1;
    // This no-data cell is marked by row 5's mask, so the output must drop it too; the one at row
    // 2, column 10 is unmarked.
    soil[static_cast<size_t>(5 * columns + 64)] = -9999;
    soil[static_cast<size_t>(2 * columns + 10)] = -9999;

    const auto widen = [&](std::string cdl) {
        const auto replace = [&cdl](const std::string& from, const std::string& to) {
            const size_t at = cdl.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            cdl.replace(at, from.size(), to);
        };
        replace("y = 3 ;", "y = " + std::to_string(rows) + " ;");
        replace("x = 4 ;", "x = " + std::to_string(columns) + " ;");
        // Coordinates are 1000 apart from 0 in both input and mask, so their grids still align
        // after widening.
        replace(" y = 0, 1000, 2000 ;", " y = " + list(rows, [](int k) { return std::to_string(1000 * k); }) + " ;");
        replace(" x = 0, 1000, 2000, 3000 ;",
                " x = " + list(columns, [](int k) { return std::to_string(1000 * k); }) + " ;");
        return cdl;
    };
    std::string input = widen(test_support::read_file(testdata + "/input.cdl"));
    const auto replace_data = [](std::string& cdl, const std::string& name, const std::string& values) {
        // The search starts after "data:" so that it finds the data and not the variable's
        // declaration.
        const size_t data = cdl.find(" " + name + " = ", cdl.find("data:"));
        cdl.replace(data, cdl.find(';', data) + 1 - data, " " + name + " = " + values + " ;");
    };
    const auto whole = [](double value) { return std::to_string(static_cast<int>(value)); };
    replace_data(input, "soil", list(rows * columns, [&](int k) { return whole(soil[size_t(k)]); }));
    replace_data(input, "snow", list(rows * columns, [&](int k) {
                     // Snow is written doubled so that it unpacks at scale 0.5 to soil's values,
                     // and -999 where soil is -9999.
                     return soil[size_t(k)] == -9999 ? std::string("-999") : whole(2 * soil[size_t(k)]);
                 }));
    std::string mask_cdl = widen(test_support::read_file(testdata + "/mask_ab.cdl"));
    replace_data(mask_cdl, "mask", list(rows * columns, [&](int k) { return std::to_string(mask[size_t(k)]); }));
    test_support::write_file(root / "input.cdl", input);
    test_support::write_file(root / "mask.cdl", mask_cdl);
    test_support::ncgen(root / "input.cdl", root / input_relative);
    test_support::ncgen(root / "mask.cdl", root / "masks/mask_ab.nc");
    test_support::ncgen(root / "mask.cdl", root / "masks/mask_cd.nc");

    // chunk_rows 4 reads the nine rows in bands of 4, 4 and 1.
    configure({{"chunk_rows", "4"}});
    const auto result = run();
    ASSERT_EQ(result.status, 0) << result.output;
    const Values soil_out = read_values(root / soil_ab, "soil_out");
    const Values snow_out = read_values(root / "regions/ab/model.t2026121406z.land.f003.ab.nc", "snow");
    ASSERT_EQ(soil_out.data.size(), soil.size());
    ASSERT_EQ(snow_out.data.size(), soil.size());
    double minimum = INFINITY, maximum = -INFINITY;
    for (size_t k = 0; k < soil.size(); ++k) {
        // The expected rule: marked and not the input's no-data value.
        const bool kept = mask[k] == 1 && soil[k] != -9999;
        EXPECT_EQ(soil_out.data[k], kept ? soil[k] : soil_out.fill) << "cell " << k;
        EXPECT_EQ(snow_out.data[k], kept ? soil[k] : snow_out.fill) << "cell " << k;
        if (kept) minimum = std::min(minimum, soil[k]), maximum = std::max(maximum, soil[k]);
    }
    // The smallest kept value is row 1, column 0: 0 + 100 + 1 = 101; the largest is row 8, column
    // 70: 70 + 800 + 1 = 871.
    EXPECT_EQ(minimum, 101);
    EXPECT_EQ(maximum, 871);
    const std::vector<std::pair<std::string, std::string>> outputs = {
        {root / soil_ab, "soil_out"}, {root / "regions/ab/model.t2026121406z.land.f003.ab.nc", "snow"}};
    for (const auto& [path, variable] : outputs) {
        EXPECT_EQ(attribute(path, variable, "minimum_data_value"), minimum) << variable;
        EXPECT_EQ(attribute(path, variable, "maximum_data_value"), maximum) << variable;
    }
}

TEST_F(Regioncut, DamagedClassicInputIsRefused)
{
    const std::string input = root / input_relative;
    // A classic-format copy of the fixture, which the cases below truncate or replace.
    ASSERT_EQ(test_support::run_command("ncgen -k classic -o " + quote(input) + " " + quote(testdata + "/input.cdl"))
                  .status,
              0);
    const auto size = fs::file_size(input);
    // The run must refuse without reading: under a memory limit where the
    // sanitizers allow one, so that a header the library believed would
    // end the run instead of the machine.
#if defined(__SANITIZE_ADDRESS__)
    const std::string limit;
#else
    // The limit is in kilobytes and applies only to the run it precedes in the same shell.
    const std::string limit = "ulimit -v 2000000; ";
#endif
    const struct {
        const char* label;
        std::string bytes;
    } cases[] = {
        {"cut at half", test_support::read_file(input).substr(0, size / 2)},
        {"cut by one byte", test_support::read_file(input).substr(0, size - 1)},
        {"thirteen bytes", std::string("CDF\x01\0\0\0\x01\0\0\0\x0a\x40", 13)},
    };
    configure();
    for (const auto& damaged : cases) {
        SCOPED_TRACE(damaged.label);
        // Each case overwrites the input; the configuration stays the same.
        test_support::write_file(input, damaged.bytes);
        const auto result = test_support::run_command(limit + "env REGIONCUT_TEST_ROOT=" + quote(root.path()) +
                                                      " TOLVA_SCRATCH_PATH=" + quote(root / "scratch") + " " +
                                                      REGIONCUT_EXE + " -c " + quote(root / "regioncut.conf"));
        EXPECT_EQ(result.status, 1) << result.output;
        EXPECT_NE(result.output.find("NetCDF file \"" + input + "\" is damaged: "), std::string::npos) << result.output;
        // A refused input leaves no output and no busy file.
        EXPECT_EQ(outputs_in("regions/ab"), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(root / "busy"));
    }
}

// A scratch file system that fills up at several points of the run (creating
// the outputs, writing rows, finishing them): the run ends with status 1 and
// the system's reason, not with a crash, leaves nothing behind and keeps the
// outputs of the run before, force_write or not.
TEST_F(Regioncut, FullScratchFileSystemEndsTheRunWithStatusOne)
{
    // The first run fills regions/ab with real outputs, and their bytes are kept to compare after
    // each failed run.
    configure({{"force_write", "true"}});
    ASSERT_EQ(run().status, 0);
    const auto before = outputs_in("regions/ab");
    ASSERT_EQ(before.size(), 2u);
    std::map<std::string, std::string> contents;
    for (const auto& name : before) contents[name] = test_support::read_file(root / ("regions/ab/" + name));
    for (const char* size : {"16k", "32k", "48k"}) {
        SCOPED_TRACE(size);
        // A tmpfs of this size, mounted under root as scratch, is unmounted at the end of each
        // pass; the test is skipped where it cannot be mounted.
        test_support::Tmpfs_mount full(root / "full", std::string("size=") + size);
        if (!full.mounted()) GTEST_SKIP() << "no tmpfs: " << full.refusal();
        const auto result = test_support::run_command("env REGIONCUT_TEST_ROOT=" + quote(root.path()) +
                                                      " TOLVA_SCRATCH_PATH=" + quote(root / "full") + " " +
                                                      REGIONCUT_EXE + " -c " + quote(root / "regioncut.conf"));
        EXPECT_EQ(result.status, 1) << result.output;
        EXPECT_NE(result.output.find("(No space left on device)"), std::string::npos) << result.output;
        EXPECT_EQ(outputs_in("full"), std::vector<std::string>{});
        // Even with force_write true, a run that fails leaves the earlier outputs as they were,
        // byte for byte.
        EXPECT_EQ(outputs_in("regions/ab"), before);
        for (const auto& [name, content] : contents)
            EXPECT_EQ(test_support::read_file(root / ("regions/ab/" + name)), content) << name;
        EXPECT_FALSE(fs::exists(root / "busy"));
    }
}

TEST_F(Regioncut, ReadOnlyScratchIsReportedWithTheSystemsReason)
{
    configure();
    // A read-only scratch makes the first temporary output fail when it is created.
    test_support::Tmpfs_mount read_only(root / "read_only", "size=64k", true);
    if (!read_only.mounted()) GTEST_SKIP() << "no tmpfs: " << read_only.refusal();
    const auto result = test_support::run_command("env REGIONCUT_TEST_ROOT=" + quote(root.path()) +
                                                  " TOLVA_SCRATCH_PATH=" + quote(root / "read_only") + " " +
                                                  REGIONCUT_EXE + " -c " + quote(root / "regioncut.conf"));
    // The report must begin with the whole block of functions under which the temporary file was
    // created.
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_NE(result.output.find("Unable to create file \"" + (root / "read_only/")), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("\nRead-only file system\n"), std::string::npos) << result.output;
    // Under the operations that made the output, as the creation of its
    // temporary file.
    EXPECT_EQ(result.output.rfind("Module:   regioncut\n"
                                  "Function: main\n"
                                  "          regioncut\n"
                                  "          Netcdf_file::work_on_temporary_output_file\n"
                                  "          Common::make_unique\n"
                                  "          Common::Temporary_file::Temporary_file\n"
                                  "          Common::Temporary_file::create_file\n"
                                  "Unable to create file ",
                                  0),
              0u)
        << result.output;
}
