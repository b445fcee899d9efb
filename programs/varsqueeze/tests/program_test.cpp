// Runs the varsqueeze executable on small fixtures with the real ncks.
#include "test_support/program_test_support.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <vector>

namespace fs = std::filesystem;
using test_support::quote;

namespace {

const std::string testdata = std::string(TOLVA_SOURCE_DIR) + "/programs/varsqueeze/tests/testdata";

const std::string settings =
    "flow_scale_factor = 0.01\nflow_add_offset = 0\n"
    "ties_scale_factor = 1\nties_add_offset = 0\n"
    "temp_scale_factor = 0\ntemp_add_offset = 273.15\n"
    "unit_scale_factor = 2\nunit_add_offset = 1\n"
    "half_scale_factor = 0.5\nhalf_add_offset = 0\n"
    "velocity_scale_factor = 1\nvelocity_add_offset = 0\n"
    "q.1_scale_factor = 1\nq.1_add_offset = 0\n"
    "c[1]_scale_factor = 1\nc[1]_add_offset = 0\n"
    "feature_id_scale_factor = 1\nfeature_id_add_offset = 0\n"
    "huge_scale_factor = 1\nhuge_add_offset = 0\n"
    "nofill_scale_factor = 1\nnofill_add_offset = 0\n"
    "record_flow_scale_factor = 1\nrecord_flow_add_offset = 0\n";

// One variable as stored, with the attributes the tests look at.
struct Variable {
    nc_type type = NC_NAT;
    std::vector<double> values;
    std::map<std::string, double> numbers;  // numeric attributes, first value
    std::map<std::string, nc_type> attribute_types;
    std::map<std::string, std::string> texts;
    std::vector<size_t> chunks;
    int storage = -1, shuffle = 0, deflate = 0, level = 0;
};

struct File {
    std::map<std::string, Variable> variables;
    std::map<std::string, std::string> global_texts;
};

File read_file(const std::string& path)
{
    File file;
    int ncid = -1, count = 0;
    if (nc_open(path.c_str(), NC_NOWRITE, &ncid) != NC_NOERR) throw std::runtime_error("cannot open " + path);
    int global_count = 0;
    nc_inq_natts(ncid, &global_count);
    for (int a = 0; a < global_count; ++a) {
        char name[NC_MAX_NAME + 1] = {};
        size_t length = 0;
        nc_inq_attname(ncid, NC_GLOBAL, a, name);
        nc_inq_attlen(ncid, NC_GLOBAL, name, &length);
        std::string text(length, '\0');
        nc_get_att_text(ncid, NC_GLOBAL, name, text.data());
        file.global_texts[name] = text;
    }
    nc_inq_varids(ncid, &count, nullptr);
    std::vector<int> ids(static_cast<size_t>(count));
    nc_inq_varids(ncid, &count, ids.data());
    for (const int id : ids) {
        char name[NC_MAX_NAME + 1] = {};
        int ndims = 0, natts = 0;
        Variable variable;
        nc_inq_var(ncid, id, name, &variable.type, &ndims, nullptr, &natts);
        std::vector<int> dims(static_cast<size_t>(ndims));
        nc_inq_vardimid(ncid, id, dims.data());
        size_t size = 1;
        for (const int dim : dims) {
            size_t length = 0;
            nc_inq_dimlen(ncid, dim, &length);
            size *= length;
        }
        variable.values.resize(size);
        if (size > 0) nc_get_var_double(ncid, id, variable.values.data());
        variable.chunks.resize(dims.size());
        nc_inq_var_chunking(ncid, id, &variable.storage, variable.chunks.data());
        nc_inq_var_deflate(ncid, id, &variable.shuffle, &variable.deflate, &variable.level);
        for (int a = 0; a < natts; ++a) {
            char attribute[NC_MAX_NAME + 1] = {};
            nc_type type = NC_NAT;
            size_t length = 0;
            nc_inq_attname(ncid, id, a, attribute);
            nc_inq_att(ncid, id, attribute, &type, &length);
            variable.attribute_types[attribute] = type;
            if (type == NC_CHAR) {
                std::string text(length, '\0');
                nc_get_att_text(ncid, id, attribute, text.data());
                variable.texts[attribute] = text;
            } else {
                std::vector<double> values(length);
                nc_get_att_double(ncid, id, attribute, values.data());
                variable.numbers[attribute] = values.at(0);
            }
        }
        file.variables[name] = variable;
    }
    nc_close(ncid);
    return file;
}

class Varsqueeze : public testing::Test {
protected:
    void SetUp() override
    {
        test_support::ncgen(testdata + "/input.cdl", input);
        fs::create_directories(root / "scratch");
        test_support::write_file(root / "pack.conf", settings);
        original = test_support::read_file(input);
    }

    // From the test's directory, with PP_SCRATCH set to its scratch
    // directory and nothing else the test's own environment may hold.
    test_support::Run_settings run_settings() const
    {
        test_support::Run_settings scratch_only;
        scratch_only.environment = {{"PP_SCRATCH", root / "scratch"}};
        scratch_only.unset = {"PP_SCRATCH"};
        scratch_only.directory = root.path();
        return scratch_only;
    }

    test_support::Command_result run(const std::string& operands) { return run(operands, run_settings()); }

    test_support::Command_result run(const std::string& operands, const test_support::Run_settings& given)
    {
        return test_support::run_program(VARSQUEEZE_EXE, "-c " + quote(root / "pack.conf") + " " + operands, given);
    }

    // The settings with the test's bin directory first on the PATH.
    test_support::Run_settings settings_with_tools() const
    {
        test_support::Run_settings with_tools = run_settings();
        with_tools.environment.emplace_back("PATH", root / "bin" + ":" + std::getenv("PATH"));
        return with_tools;
    }

    std::vector<std::string> scratch_entries() const { return test_support::listing(root / "scratch"); }

    // A failed run changes nothing and leaves nothing behind.
    void expect_untouched(const std::string& context)
    {
        EXPECT_EQ(test_support::read_file(input), original) << context;
        EXPECT_EQ(scratch_entries(), std::vector<std::string>{}) << context;
    }

    test_support::Scratch_directory root;
    const std::string input = root / "input.nc";
    std::string original;
};

}  // namespace

TEST_F(Varsqueeze, PacksListedVariablesInPlace)
{
    const File before = read_file(input);
    const auto result = run("flow,ties,temp,unit,half,velocity input.nc");
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(scratch_entries(), std::vector<std::string>{});

    const File after = read_file(input);
    const Variable& flow = after.variables.at("flow");
    EXPECT_EQ(flow.type, NC_INT);
    const double fill = -999900;
    // -9999.005 lies within 0.01 of the fill value and NaN has no packed form.
    EXPECT_EQ(flow.values, (std::vector<double>{fill, fill, 1234, 250, 350, fill, 0, 10050, -314, 0, 700, fill}));
    EXPECT_EQ(flow.numbers.at("_FillValue"), fill);
    EXPECT_EQ(flow.numbers.at("missing_value"), fill);
    EXPECT_EQ(flow.attribute_types.at("_FillValue"), NC_INT);
    EXPECT_EQ(flow.attribute_types.at("missing_value"), NC_INT);
    EXPECT_EQ(flow.attribute_types.at("scale_factor"), NC_FLOAT);
    EXPECT_EQ(flow.attribute_types.at("add_offset"), NC_FLOAT);
    EXPECT_EQ(flow.numbers.at("scale_factor"), static_cast<double>(0.01f));
    EXPECT_EQ(flow.numbers.at("add_offset"), 0.0);
    EXPECT_EQ(flow.texts.at("units"), "m3 s-1");
    EXPECT_EQ(flow.texts.at("long_name"), "River Flow");
    EXPECT_EQ(flow.storage, NC_CHUNKED);
    EXPECT_EQ(flow.chunks, (std::vector<size_t>{2, 3}));
    EXPECT_EQ(flow.shuffle, 1);
    EXPECT_EQ(flow.deflate, 1);
    EXPECT_EQ(flow.level, 1);

    // Unpacked, every value with data is within half a scale step of the original.
    const std::vector<double>& source = before.variables.at("flow").values;
    for (size_t k = 0; k < source.size(); ++k) {
        if (flow.values[k] == fill) continue;
        EXPECT_NEAR(flow.values[k] * flow.numbers.at("scale_factor"), source[k], 0.005 + 1e-9) << k;
    }

    const std::map<std::string, std::vector<double>> packed = {
        {"ties", {2, 4, -2}},   // ties go to the even neighbour
        {"temp", {0, 27, 2}},   // scale 0 becomes 1, offset 273.15 becomes 273
        {"unit", {2, 2, 2}},    // scale 1 and offset 0 count as not packed yet
        {"half", {3, 5, 7}},    // a scale factor without an offset counts as not packed yet
    };
    for (const auto& [name, values] : packed) {
        EXPECT_EQ(after.variables.at(name).type, NC_INT) << name;
        EXPECT_EQ(after.variables.at(name).values, values) << name;
    }
    EXPECT_EQ(after.variables.at("temp").numbers.at("add_offset"), 273.0);
    EXPECT_EQ(after.variables.at("temp").numbers.at("scale_factor"), 1.0);
    // Already packed: left as it was, without a word.
    EXPECT_EQ(after.variables.at("velocity").type, NC_FLOAT);
    EXPECT_EQ(after.variables.at("velocity").values, before.variables.at("velocity").values);

    for (const char* name : {"feature_id", "qx1", "q.1", "huge", "nofill", "record_flow"}) {
        EXPECT_EQ(after.variables.at(name).type, before.variables.at(name).type) << name;
        EXPECT_EQ(after.variables.at(name).values, before.variables.at(name).values) << name;
    }
    EXPECT_EQ(after.global_texts.count("history"), 0u);
    EXPECT_EQ(after.global_texts.count("NCO"), 0u);
}

TEST_F(Varsqueeze, OutputOperandReplacesThatFileAndLeavesTheInput)
{
    test_support::write_file(root / "out.nc", "an older file");
    const auto result = run("flow input.nc out.nc");
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(test_support::read_file(input), original);
    EXPECT_EQ(read_file(root / "out.nc").variables.at("flow").type, NC_INT);
}

TEST_F(Varsqueeze, ListsThatLeaveNothingToPackChangeNothing)
{
    const std::string done = "All provided variables are not present in the file or are already packed. Done.";
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {",,,", {done}},
        {"velocity", {done}},
        {"missing,velocity", {"The variable missing was not present in the file. It will not be packed.", done}},
        {"flow, velocity", {"The variable  velocity was not present in the file. It will not be packed."}},
    };
    for (const auto& [list, notices] : cases) {
        const bool packs = list.find("flow") != std::string::npos;
        const auto quiet = run(quote(list) + " input.nc out.nc");
        EXPECT_EQ(quiet.status, 0) << list << quiet.output;
        EXPECT_EQ(quiet.output, "") << list;
        const auto verbose = run("-v " + quote(list) + " input.nc out.nc");
        EXPECT_EQ(verbose.status, 0) << list;
        std::string blocks;
        for (const std::string& notice : notices) blocks += "Module:   varsqueeze\n" + notice + "\n\n";
        EXPECT_EQ(verbose.output, blocks) << list;
        EXPECT_EQ(fs::exists(root / "out.nc"), packs) << list;
        fs::remove(root / "out.nc");
        expect_untouched(list);
    }
}

TEST_F(Varsqueeze, NamesWithRegexCharactersTakeOnlyThemselves)
{
    // The input's name begins with "-", so it must not be read as an option.
    fs::rename(input, root / "-input.nc");
    const auto result = run("-- 'q.1,c[1]' -input.nc");
    ASSERT_EQ(result.status, 0) << result.output;
    const File after = read_file(root / "-input.nc");
    EXPECT_EQ(after.variables.at("q.1").type, NC_INT);
    EXPECT_EQ(after.variables.at("c[1]").type, NC_INT);
    EXPECT_EQ(after.variables.at("qx1").type, NC_FLOAT);
    EXPECT_EQ(after.variables.at("qx1").values, (std::vector<double>{4, 5, 6}));
    EXPECT_EQ(after.variables.at("c1").type, NC_FLOAT);
    EXPECT_EQ(after.variables.at("c1").values, (std::vector<double>{10, 11, 12}));
}

TEST_F(Varsqueeze, VariableWithoutElementsStaysAsItWas)
{
    const auto result = run("-v record_flow,flow input.nc");
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "Module:   varsqueeze\nGiven variable has no data to pack/unpack. Skipping.\n\n");
    const File after = read_file(input);
    EXPECT_EQ(after.variables.at("record_flow").type, NC_FLOAT);
    EXPECT_EQ(after.variables.at("flow").type, NC_INT);
}

TEST_F(Varsqueeze, FailingCopyLeavesTheInputAndNoTemporaryFile)
{
    // Tools that make a good copy and still fail, the worst case: a copy
    // that opens would otherwise be packed and moved over the input.
    const std::pair<std::string, std::string> tools[] = {
        {"/usr/bin/ncks \"$@\"\necho 'ncks: ERROR disk quota exceeded' >&2\nexit 2\n",
         "failed with exit status 2:\nncks: ERROR disk quota exceeded"},
        {"/usr/bin/ncks \"$@\"\nkill -9 $$\n", "was ended by a signal"},
    };
    for (const auto& [script, text] : tools) {
        test_support::write_file(root / "bin/ncks", "#!/bin/sh\n" + script);
        fs::permissions(root / "bin/ncks", fs::perms::owner_all);
        const auto result = run("flow input.nc", settings_with_tools());
        EXPECT_EQ(result.status, 1) << script;
        EXPECT_NE(result.output.find(text), std::string::npos) << result.output;
        EXPECT_NE(result.output.find("'ncks' '-O' '--rad' '--no_tmp_fl' '-x' '-v' '^flow$' '--' 'input.nc'"),
                  std::string::npos)
            << result.output;
        expect_untouched(script);
    }

    // The real ncks refuses to leave out a coordinate that other variables
    // use; the report says so in its words.
    const auto coordinate = run("feature_id input.nc");
    EXPECT_EQ(coordinate.status, 1);
    EXPECT_NE(coordinate.output.find("failed with exit status 1:\nncks: ERROR"), std::string::npos)
        << coordinate.output;
    EXPECT_NE(coordinate.output.find("\"feature_id\" is a coordinate"), std::string::npos) << coordinate.output;
    expect_untouched("coordinate");
}

TEST_F(Varsqueeze, WhatAKilledRunLeftInTheScratchDirectoryIsRemovedByTheNextRun)
{
    const std::string run_directory = "Tmp+varsqueeze+";
    bool killed = false;
    for (int attempt = 0; attempt < 20 && !killed; ++attempt)
        killed = test_support::run_killed_when_entry_appears(
            VARSQUEEZE_EXE, "-c " + quote(root / "pack.conf") + " flow input.nc", run_settings(), root / "scratch",
            run_directory);
    ASSERT_TRUE(killed) << "every run ended before it could be killed";
    const std::vector<std::string> left = scratch_entries();
    ASSERT_FALSE(left.empty());
    EXPECT_EQ(left.front().rfind(run_directory, 0), 0u) << left.front();
    EXPECT_EQ(test_support::read_file(input), original);

    const auto result = run("flow input.nc");
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(scratch_entries(), std::vector<std::string>{});
    EXPECT_EQ(read_file(input).variables.at("flow").type, NC_INT);
}

TEST_F(Varsqueeze, RunsThatFailReportWhyAndChangeNothing)
{
    test_support::Run_settings without_scratch = run_settings();
    without_scratch.environment.clear();
    struct Case {
        std::string operands;
        bool scratch;
        std::string text;
    };
    const Case cases[] = {
        {"huge input.nc", true, "Value 999999995904 of variable \"huge\" packs to 999999995904"},
        {"nofill input.nc", true, "NetCDF: Attribute not found"},
        {"flow,flow input.nc", true, "NetCDF: String match to name in use"},
        {"-u flow input.nc", true, "Unpacking (-u) is not supported"},
        {"qx1 input.nc", true, "No argument named \"qx1_scale_factor\" was parsed from the config file"},
        {"flow input.nc", false, "Environment variable \"PP_SCRATCH\" not found"},
        {"flow absent.nc", true, "No such file or directory"},
        {"flow", true, "Usage: ./varsqueeze [options] <variable_list> <input_path> [output_path]"},
        {"flow input.nc out.nc more.nc", true, "  output_path:      The path that will contain the a copy of"},
    };
    for (const Case& c : cases) {
        const auto result = run(c.operands, c.scratch ? run_settings() : without_scratch);
        EXPECT_EQ(result.status, 1) << c.operands;
        EXPECT_NE(result.output.find(c.text), std::string::npos) << c.operands << "\n" << result.output;
        EXPECT_EQ(result.output.rfind("Module:   varsqueeze\nFunction: main\n", 0), 0u) << result.output;
        expect_untouched(c.operands);
    }

    // The whole block of one, with the trace of the packing.
    const auto huge = run("huge input.nc");
    EXPECT_EQ(huge.status, 1);
    EXPECT_EQ(huge.output,
              "Module:   varsqueeze\n"
              "Function: main\n"
              "          main::pack_variables\n"
              "          main::pack\n"
              "Value 999999995904 of variable \"huge\" packs to 999999995904 with scale_factor 1 and add_offset 0, "
              "which a 32-bit integer cannot hold\n\n");
    expect_untouched("huge");

    // A fill value with no packed form is refused before anything is written.
    test_support::write_file(root / "pack.conf", settings + "flow_scale_factor = 1e-6\n");
    const auto result = run("flow input.nc");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find("The fill value -9999 of variable \"flow\""), std::string::npos) << result.output;
    expect_untouched("fill value");
}

TEST_F(Varsqueeze, HelpPrintsTheUsage)
{
    const auto result = test_support::run_program(VARSQUEEZE_EXE, "-h");
    EXPECT_EQ(result.status, 0);
    const std::string usage =
        "Pack or unpack the given variable in the given NetCDF file\n"
        "according to the JOV interpretation of the CF standard,\n"
        "S8.1. In this interpretation, the fill value is packed\n"
        "along with the rest of the data. This interpretation is\n"
        "also the one Arc uses.\n"
        "Usage: ./varsqueeze [options] <variable_list> <input_path> [output_path]\n"
        "Options:\n"
        "  -h                Print this message.\n"
        "  -v                Output non-error messages and progress.\n"
        "  -e <address>      Send messages via email to address.\n"
        "  -l <logfile>      Log messages at the given log path.\n"
        "  -o                Send messages to stdout.\n"
        "  -r                Send messages to stderr.\n"
        "  -s <log facility> Send messages to the specified syslog factility.\n"
        "  -u                Unpack the variable.\n"
        "  -p                Pack the variable (default).\n"
        "  -c                The configuration file that provides packing info.\n"
        "Arguments:\n"
        "  variable_list:    A comma-separated list of variables.\n"
        "  input_path:       The path to the file containing the data\n"
        "                    to pack. May also be the output file if\n"
        "                    none is provided.\n"
        "  output_path:      The path that will contain the a copy of\n"
        "                    the input file, but with packed output.\n";
    EXPECT_EQ(result.output, std::string("Usage: ") + VARSQUEEZE_EXE + " [options]\n\n" + usage + "\n");
}
