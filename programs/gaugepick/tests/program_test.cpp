// Runs the gaugepick executable on a small fixture with the real ncks.
#include "test_support/program_test_support.h"
#include "test_support/system_calls.h"
#include "test_support/tmpfs_mount.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using test_support::quote;

namespace {

const std::string testdata = std::string(TOLVA_SOURCE_DIR) + "/programs/gaugepick/tests/testdata";

struct Extract {
    std::vector<std::string> variables;  // sorted by name
    std::vector<std::string> data_dimensions;
    std::vector<int> ids;
    std::vector<float> values;
    std::string id_long_name;  // as stored, NUL included
    std::map<std::string, std::string> texts;
    float fill = 0;
    nc_type fill_type = NC_NAT;
    size_t feature_length = 0;
};

Extract read_extract(const std::string& path, const std::string& variable)
{
    const test_support::Netcdf_contents contents = test_support::read_netcdf(path);
    Extract extract;
    extract.variables = contents.variable_names();
    extract.feature_length = contents.dimension("feature_id").length;
    extract.ids = contents.variable("feature_id").as<int>();
    extract.id_long_name = contents.variable("feature_id").attribute("long_name").text;

    const test_support::Netcdf_variable& data = contents.variable(variable);
    extract.data_dimensions = data.dimension_names();
    extract.values.assign(data.values.begin(), data.values.end());
    for (const char* name : {"units", "long_name", "coordinates", "grid_mapping"})
        extract.texts[name] = data.attribute(name).text;
    extract.fill_type = data.attribute("_FillValue").type;
    extract.fill = static_cast<float>(data.attribute("_FillValue").number());
    return extract;
}

class Gaugepick : public testing::Test {
protected:
    void SetUp() override
    {
        test_support::ncgen(testdata + "/input.cdl", root / "input.nc");
        fs::create_directories(root / "out");
    }

    // From the test's directory; with_tools puts its bin directory first on
    // the PATH.
    test_support::Command_result run(const std::string& operands, bool with_tools = false)
    {
        test_support::Run_settings settings;
        settings.directory = root.path();
        if (with_tools) settings.environment = {{"PATH", root / "bin" + ":" + std::getenv("PATH")}};
        return test_support::run_program(GAUGEPICK_EXE, operands, settings);
    }

    std::vector<std::string> output_directory() const { return test_support::listing(root / "out"); }

    test_support::Scratch_directory root;
};

}  // namespace

TEST_F(Gaugepick, PicksListedStationsInListOrder)
{
    // 12 is twice in the input: its first series counts. 99 is missing.
    test_support::write_file(root / "list.csv", "HBQLink\n13\n12\n99\n13\nHBQLink\n11\n15\n12\n");
    const auto result = run("-v streamflow input.nc list.csv out/extract.nc");
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output,
              "Module:   gaugepick\nRequested feature with id 99 was not found in the timeseries file. Please "
              "check the list of requested ids.\n\n");
    EXPECT_EQ(output_directory(), std::vector<std::string>{"extract.nc"});

    const Extract extract = read_extract(root / "out/extract.nc", "streamflow");
    EXPECT_EQ(extract.variables,
              (std::vector<std::string>{"crs", "feature_id", "reference_time", "streamflow", "time"}));
    EXPECT_EQ(extract.feature_length, 7u);
    EXPECT_EQ(extract.ids, (std::vector<int>{13, 12, 99, 13, 11, 15, 12}));
    EXPECT_EQ(extract.data_dimensions, (std::vector<std::string>{"feature_id", "time"}));
    const float m = -9999.0f;
    EXPECT_EQ(extract.values, (std::vector<float>{3.5f, 3.25f, 3.125f, 2.5f, 2.25f, 2.125f, m, m, m,
                                                  3.5f, 3.25f, 3.125f, 1.5f, 1.25f, 1.125f, 5.5f, 5.25f, 5.125f,
                                                  2.5f, 2.25f, 2.125f}));
    EXPECT_EQ(extract.id_long_name, std::string("Station id\0", 11));
    EXPECT_EQ(extract.texts, (std::map<std::string, std::string>{{"units", "m3 s-1"},
                                                                 {"long_name", "River Flow"},
                                                                 {"coordinates", "latitude longitude"},
                                                                 {"grid_mapping", "crs"}}));
    EXPECT_EQ(extract.fill, -9999.0f);
    EXPECT_EQ(extract.fill_type, NC_FLOAT);
}

// A list saved by a spreadsheet: a byte-order mark in front, lines ending
// in CR LF.
TEST_F(Gaugepick, AListSavedByASpreadsheetIsRead)
{
    test_support::write_file(root / "list.csv", "\xEF\xBB\xBFHBQLink\r\n13\r\n11\r\n");
    const auto result = run("streamflow input.nc list.csv out/extract.nc");
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(read_extract(root / "out/extract.nc", "streamflow").ids, (std::vector<int>{13, 11}));
}

TEST_F(Gaugepick, TimeMajorInputAndListsLongerThanTheInput)
{
    test_support::write_file(root / "list.csv", "15\n11\n15\n13\n12\n11\n15\n88\n");
    const auto result = run("velocity input.nc list.csv out/extract.nc");
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "");
    const Extract extract = read_extract(root / "out/extract.nc", "velocity");
    EXPECT_EQ(extract.feature_length, 8u);
    EXPECT_EQ(extract.data_dimensions, (std::vector<std::string>{"feature_id", "time"}));
    const float m = -9999.0f;
    EXPECT_EQ(extract.values, (std::vector<float>{50, 51, 52, 10, 11, 12, 50, 51, 52, 30, 31, 32, 20, 21, 22,
                                                  10, 11, 12, 50, 51, 52, m, m, m}));
}

// Values are extracted for what they mean: packed ones unpacked, and those
// that the variable marks as missing as -9999, as for an id the input lacks.
TEST_F(Gaugepick, PackedAndMarkedValuesAreExtractedForWhatTheyMean)
{
    test_support::ncgen(testdata + "/packed.cdl", root / "packed.nc");
    test_support::write_file(root / "list.csv", "15\n13\n88\n11\n");
    const float m = -9999.0f;
    const std::pair<const char*, std::vector<float>> cases[] = {
        // The floats nearest the unpacked values, each within half a packing
        // step of input.cdl's; 16777217, which a float cannot hold, gives
        // the float nearest 167772.17.
        {"streamflow", {600.16f, 5.25f, 167772.17f, 3.5f, m, 3.12f, m, m, m, 1.5f, 1.25f, 1.12f}},
        {"velocity", {14, 14.5f, 50, 12, 12.5f, 30, m, m, m, 10, 10.5f, m}},
        // An unmarked -9999 is -9999 all the same.
        {"gauged", {5.5f, 5.25f, -9999, m, m, m, m, m, m, 1.5f, m, 1.125f}},
        // A value never written, in a variable without _FillValue, holds
        // the library's default fill: -21474836.47 packed, 9.96921e+36 as
        // a float, both missing.
        {"packed_unfilled", {600.16f, 5.25f, 167772.17f, 3.5f, m, 3.12f, m, m, m, 1.5f, 1.25f, 1.12f}},
        {"unfilled", {5.5f, 5.25f, 5.125f, 3.5f, m, 3.125f, m, m, m, 1.5f, 1.25f, 1.125f}},
    };
    for (const auto& [variable, values] : cases) {
        const auto result = run(std::string(variable) + " packed.nc list.csv out/extract.nc");
        ASSERT_EQ(result.status, 0) << variable << "\n" << result.output;
        const Extract extract = read_extract(root / "out/extract.nc", variable);
        EXPECT_EQ(extract.ids, (std::vector<int>{15, 13, 88, 11}));
        EXPECT_EQ(extract.values, values) << variable;
        EXPECT_EQ(extract.fill, m);
    }
}

TEST_F(Gaugepick, ListWithoutIdsGivesAnEmptyExtract)
{
    test_support::write_file(root / "list.csv", "HBQLink\nHBQLink\n");
    const auto result = run("-v streamflow input.nc list.csv out/extract.nc");
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "");
    const Extract extract = read_extract(root / "out/extract.nc", "streamflow");
    EXPECT_EQ(extract.feature_length, 0u);
    EXPECT_EQ(extract.data_dimensions, (std::vector<std::string>{"feature_id", "time"}));
}

TEST_F(Gaugepick, FailedRunsLeaveTheOldOutputAsItWas)
{
    test_support::write_file(root / "list.csv", "11\n12\n");
    test_support::write_file(root / "bad.csv", "11\nHBQlink\n");
    // Leaves the file of its own that ncks leaves beside its output when it
    // fails.
    test_support::write_file(root / "bin/ncks", "#!/bin/sh\nfor last; do :; done\n: > \"$last.pid$$.ncks.tmp\"\n"
                                                "echo 'ncks: ERROR no space left' >&2\nexit 3\n");
    fs::permissions(root / "bin/ncks", fs::perms::owner_all);
    struct Case {
        std::string operands;
        bool fake_ncks;
        std::string text;
    };
    const Case cases[] = {
        {"streamflow input.nc absent.csv out/old.nc", false, "Could not open the file at absent.csv"},
        {"streamflow input.nc bad.csv out/old.nc", false, "Unable to cast \"HBQlink\""},
        {"absent input.nc list.csv out/old.nc", false, "NetCDF: Variable not found"},
        {"flat input.nc list.csv out/old.nc", false, "expected (feature_id, time) or (time, feature_id)"},
        {"streamflow absent.nc list.csv out/old.nc", false, "No such file or directory"},
        {"streamflow input.nc list.csv out/old.nc", true,
         "failed with exit status 3:\nncks: ERROR no space left"},
        // A read that fails inside the threaded region.
        {"overflow input.nc list.csv out/old.nc", false, "NetCDF: Numeric conversion not representable"},
        {"streamflow input.nc list.csv", false, "Usage: ./gaugepick [options] <output variable>"},
        {"streamflow input.nc list.csv out/old.nc extra", false, "  -s <log facility> Send messages to the"},
    };
    for (const Case& c : cases) {
        test_support::write_file(root / "out/old.nc", "an older extract");
        const auto result = run(c.operands, c.fake_ncks);
        EXPECT_EQ(result.status, 1) << c.operands;
        EXPECT_NE(result.output.find(c.text), std::string::npos) << c.operands << "\n" << result.output;
        EXPECT_EQ(result.output.rfind("Module:   gaugepick\nFunction: main\n", 0), 0u) << result.output;
        EXPECT_EQ(test_support::read_file(root / "out/old.nc"), "an older extract") << c.operands;
        EXPECT_EQ(output_directory(), std::vector<std::string>{"old.nc"}) << c.operands;
    }
}

// An input that cannot be used is named after the library's text, with the
// variable or dimension concerned: the run takes two inputs. A refusal that
// names the file already is left as it is.
TEST_F(Gaugepick, AnInputThatCannotBeUsedIsNamed)
{
    test_support::write_file(root / "list.csv", "11\n12\n");
    test_support::write_file(root / "text.nc", "not a NetCDF file\n");
    // A scalar "time" for the skeleton, but no dimension "time".
    const std::string no_time = "netcdf no_time {\ndimensions:\n feature_id = 2 ;\n reference_time = 1 ;\n"
                                "variables:\n int time ;\n int reference_time(reference_time) ;\n int crs ;\n"
                                " int feature_id(feature_id) ;\n float streamflow(feature_id) ;\n}\n";
    test_support::write_file(root / "no_time.cdl", no_time);
    test_support::ncgen(root / "no_time.cdl", root / "no_time.nc");
    test_support::ncgen(root / "no_time.cdl", root / "classic.nc", "classic");
    test_support::write_file(root / "damaged.nc", test_support::read_file(root / "classic.nc").substr(0, 100));
    test_support::ncgen(testdata + "/packed.cdl", root / "packed.nc");
    const std::string head = "Module:   gaugepick\nFunction: main\n";
    const std::pair<std::string, std::string> cases[] = {
        {"streamflow absent.nc", "No such file or directory\nFile \"absent.nc\""},
        {"streamflow text.nc", "NetCDF: Unknown file format\nFile \"text.nc\""},
        {"absent input.nc", "NetCDF: Variable not found\nVariable \"absent\" of file \"input.nc\""},
        {"streamflow no_time.nc", "NetCDF: Invalid dimension ID or name\nDimension \"time\" of file \"no_time.nc\""},
        // Read inside the threaded region.
        {"overflow input.nc", "NetCDF: Numeric conversion not representable\nVariable \"overflow\" of file \"input.nc\""},
        // Attributes that say nothing usable about the values.
        {"zero_scale packed.nc",
         "Variable \"zero_scale\" of file \"packed.nc\" cannot be unpacked: its scale_factor is 0"},
        {"text_fill packed.nc",
         "Variable \"text_fill\" of file \"packed.nc\" cannot be read: its missing_value is text, not a number"},
    };
    for (const auto& [operands, body] : cases) {
        const auto result = run(operands + " list.csv out/extract.nc");
        EXPECT_EQ(result.status, 1) << operands;
        EXPECT_EQ(result.output, head + body + "\n\n") << operands;
        EXPECT_EQ(output_directory(), std::vector<std::string>{}) << operands;
    }
    // One line of body: the file is not named twice.
    const auto damaged = run("streamflow damaged.nc list.csv out/extract.nc");
    EXPECT_EQ(damaged.status, 1);
    EXPECT_EQ(damaged.output.rfind(head + "NetCDF file \"damaged.nc\" is damaged: ", 0), 0u) << damaged.output;
    EXPECT_EQ(std::count(damaged.output.begin(), damaged.output.end(), '\n'), 4) << damaged.output;
}

// The output's disk full: the system's reason where gaugepick writes; where
// ncks fails, its own words (they used to be lost to the same full disk) and
// whether the output's file system is full, which ncks itself tells as
// "Permission denied". What a failed ncks run leaves goes at once.
TEST_F(Gaugepick, FullOutputDiskIsReportedWithItsReason)
{
    std::string many;
    for (int id = 100000; id <= 130000; ++id) many += std::to_string(id) + "\n";
    test_support::write_file(root / "many.csv", many);
    test_support::write_file(root / "list.csv", "11\n12\n");
    test_support::write_file(root / "bin/ncks", "#!/bin/sh\nfor last; do :; done\n: > \"$last.pid$$.ncks.tmp\"\n"
                                                "echo 'ncks: ERROR the disk is full' >&2\nexit 1\n");
    fs::permissions(root / "bin/ncks", fs::perms::owner_all);
    const std::string full_line = "\nThe file system of the output \"full/old.nc\" is full (No space left on device)\n\n";
    struct Case {
        std::string operands;
        const char* size;
        bool fake_ncks;
        bool filled;  // not a byte left before the run
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"streamflow input.nc many.csv full/old.nc", "16k", false, false,
         {"Module:   gaugepick\nFunction: main\n          main::write_output_file\n"
          "NetCDF: HDF error (No space left on device)" + full_line}},
        {"streamflow input.nc list.csv full/old.nc", "16k", true, true,
         {"failed with exit status 1:\nncks: ERROR the disk is full" + full_line}},
        // ncks's words alone where the disk is not full.
        {"streamflow input.nc list.csv full/old.nc", "16k", true, false,
         {"failed with exit status 1:\nncks: ERROR the disk is full\n\n"}},
        // The skeleton cannot be created; the skeleton and the extract fit,
        // ncks's deflated copy of them does not.
        {"streamflow input.nc list.csv full/old.nc", "16k", false, true, {"Permission denied", full_line}},
        {"streamflow input.nc list.csv full/old.nc", "20k", false, false, {"'-L' '1'", full_line}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operands + " " + c.size + (c.fake_ncks ? " fake ncks" : "") + (c.filled ? " filled" : ""));
        test_support::Tmpfs_mount full(root / "full", std::string("size=") + c.size);
        if (!full.mounted()) GTEST_SKIP() << "no tmpfs: " << full.refusal();
        test_support::write_file(root / "full/old.nc", "an older extract");
        if (c.filled) {
            std::ofstream filler(root / "full/filler", std::ios::binary);
            const std::string block(1024, 'x');
            while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
            }
        }
        const auto result = run(c.operands, c.fake_ncks);
        EXPECT_EQ(result.status, 1) << result.output;
        for (const std::string& text : c.texts) EXPECT_NE(result.output.find(text), std::string::npos) << result.output;
        EXPECT_EQ(test_support::read_file(root / "full/old.nc"), "an older extract");
        fs::remove(root / "full/filler");
        EXPECT_EQ(test_support::listing(root / "full"), std::vector<std::string>{"old.nc"});
    }
}

TEST_F(Gaugepick, AFailingRunReportsOneBlockWithItsTrace)
{
    test_support::write_file(root / "bad.csv", "11\nHBQlink\n");
    const auto result = run("streamflow input.nc bad.csv out/extract.nc");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output,
              "Module:   gaugepick\n"
              "Function: main\n"
              "          main::read_feature_file\n"
              "Unable to cast \"HBQlink\"\n"
              "Line 2 of file \"bad.csv\"\n\n");
    EXPECT_EQ(output_directory(), std::vector<std::string>{});
}

// A bad line is quoted readably: a long one in part, and one of a list that
// is no text, a binary file given by mistake say, with its control bytes
// escaped, so that none reaches the terminal.
TEST_F(Gaugepick, BadLinesAreQuotedReadably)
{
    const std::pair<std::string, std::string> cases[] = {
        {std::string(1 << 20, '7') + "x", std::string(200, '7') + "... (cut, 1048577 bytes in all)"},
        {"1\x03" "2", "1\\x032"},
        {"\x1b[2J\x1b[31m12", "\\x1b[2J\\x1b[31m12"},
        {std::string("\x7f" "ELF\x02\x01\x01\0\0", 9) + "\xc3\xa9", "\\x7fELF\\x02\\x01\\x01\\x00\\x00\xc3\xa9"},
        // 0x9B, which some terminals take for "\x1b[", alone (as Latin-1
        // lists hold it) or in UTF-8, and bytes that are no UTF-8.
        {"12\x9b" "2J", "12\\x9b2J"},
        {"\xc2\x9b" "31m12", "\\xc2\\x9b31m12"},
        {"caf\xe9\xff", "caf\\xe9\\xff"},
        // The cut keeps within the limit and never splits an escape.
        {"1" + std::string(100, '\x03'), "1" + [] {
             std::string shown;
             for (int i = 0; i < 49; ++i) shown += "\\x03";
             return shown;
         }() + "... (cut, 101 bytes in all)"},
    };
    for (const auto& [line, shown] : cases) {
        test_support::write_file(root / "bad.csv", "11\n" + line + "\n");
        const auto result = run("streamflow input.nc bad.csv out/extract.nc");
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.output, "Module:   gaugepick\n"
                                 "Function: main\n"
                                 "          main::read_feature_file\n"
                                 "Unable to cast \"" +
                                     shown + "\"\nLine 2 of file \"bad.csv\"\n\n");
        EXPECT_EQ(output_directory(), std::vector<std::string>{});
    }
}

// The blocks name gaugepick's own steps, not the shared helpers under them.
TEST_F(Gaugepick, ErrorBlocksNameOnlyItsOwnSteps)
{
    test_support::write_file(root / "classic.cdl",
                             "netcdf classic {\ndimensions:\n feature_id = 5 ;\nvariables:\n int feature_id(feature_id) ;\n"
                             "data:\n feature_id = 11, 12, 13, 14, 15 ;\n}\n");
    test_support::ncgen(root / "classic.cdl", root / "classic.nc", "classic");
    const std::string classic = test_support::read_file(root / "classic.nc");
    test_support::write_file(root / "damaged.nc", classic.substr(0, classic.size() / 2));
    test_support::write_file(root / "list.csv", "11\n12\n");
    test_support::write_file(root / "bin/ncks", "#!/bin/sh\necho 'ncks: ERROR no space left' >&2\nexit 3\n");
    fs::permissions(root / "bin/ncks", fs::perms::owner_all);
    const std::string head = "Module:   gaugepick\nFunction: main\n";
    const std::tuple<std::string, bool, std::string> cases[] = {
        {"flat input.nc list.csv out/extract.nc", false,
         head + "Variable \"flat\" lies over (feature_id); expected (feature_id, time) or (time, feature_id)\n\n"},
        {"streamflow damaged.nc list.csv out/extract.nc", false, head + "NetCDF file \"damaged.nc\" is damaged: "},
        {"streamflow input.nc list.csv out/extract.nc", true,
         head + "          main:create_output_file\nCommand \"'ncks' '-h' '-O' '-v'"},
    };
    for (const auto& [operands, fake_ncks, block] : cases) {
        const auto result = run(operands, fake_ncks);
        EXPECT_EQ(result.status, 1) << operands;
        EXPECT_EQ(result.output.substr(0, block.size()), block) << operands;
    }
}

// A full output directory when gaugepick writes into the skeleton that ncks
// made: the run ends with status 1 and the system's reason, and keeps the
// older extract.
TEST_F(Gaugepick, FullOutputDiskIsReportedWithTheSystemsReason)
{
    test_support::write_file(root / "list.csv", "11\n12\n13\n");
    // The older extract takes one page; ncks's skeleton fits in what is
    // left, the extract's own definitions and values do not.
    for (const char* size : {"8k", "12k", "16k"}) {
        SCOPED_TRACE(size);
        test_support::Tmpfs_mount full(root / "full", std::string("size=") + size);
        if (!full.mounted()) GTEST_SKIP() << "no tmpfs: " << full.refusal();
        test_support::write_file(root / "full/extract.nc", "an older extract");
        const auto result = run("streamflow input.nc list.csv full/extract.nc");
        EXPECT_EQ(result.status, 1) << result.output;
        EXPECT_EQ(result.output.rfind("Module:   gaugepick\nFunction: main\n          main::write_output_file\n", 0),
                  0u)
            << result.output;
        EXPECT_NE(result.output.find("(No space left on device)\nThe file system of the output \"full/extract.nc\" "
                                     "is full (No space left on device)\n\n"),
                  std::string::npos)
            << result.output;
        EXPECT_EQ(test_support::read_file(root / "full/extract.nc"), "an older extract");
    }
}

// A small sparse file whose "feature_id" declares hundreds of millions of
// entries. The ids are read a piece at a time, and the chunks to read are
// found from the listed stations, so a list is extracted within a small
// memory however many entries or chunks the file declares; a buffer the
// file's sizes ask for that memory cannot hold (a whole time step of ids) is
// refused naming the file and the variable. Run under an address-space
// limit, which the sanitizers' own reservations do not fit in.
TEST_F(Gaugepick, HugeSparseDimensionsStayWithinMemoryOrAreRefusedByName)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address-space limit leaves the sanitizers no room";
#endif
    test_support::write_file(root / "huge.cdl",
                             "netcdf huge {\ndimensions:\n feature_id = 300000000 ;\n time = 3 ;\n reference_time = 1 ;\n"
                             "variables:\n int time(time) ;\n int reference_time(reference_time) ;\n int crs ;\n"
                             " int feature_id(feature_id) ;\n float streamflow(feature_id, time) ;\n"
                             " float velocity(time, feature_id) ;\n"
                             "data:\n time = 100, 160, 220 ;\n reference_time = 40 ;\n crs = 0 ;\n}\n");
    test_support::ncgen(root / "huge.cdl", root / "huge.nc");
    // 300 million ids take 1.2 GB, more than the limit allows.
    const std::string limited = "cd " + quote(root.path()) + " && ulimit -v 1000000 && exec " + quote(GAUGEPICK_EXE);

    test_support::write_file(root / "list.csv", "11\n12\n");
    const auto missing = test_support::run_command(limited + " streamflow huge.nc list.csv out/extract.nc");
    ASSERT_EQ(missing.status, 0) << missing.output;
    const Extract extract = read_extract(root / "out/extract.nc", "streamflow");
    EXPECT_EQ(extract.ids, (std::vector<int>{11, 12}));
    EXPECT_EQ(extract.values, std::vector<float>(6, -9999.0f));

    // Every id of the file is the fill value: listed, it is found at once,
    // and the time-major variable would be read a whole time step of 300
    // million values at a time.
    test_support::write_file(root / "list.csv", std::to_string(NC_FILL_INT) + "\n");
    const auto refused = test_support::run_command(limited + " velocity huge.nc list.csv out/extract.nc");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.output,
              "Module:   gaugepick\nFunction: main\nNot enough memory for variable \"velocity\" of file \"huge.nc\"\n\n");

    // Chunks one value wide along three billion ids, in both orders: the
    // chunks to read are found from the listed stations' positions, not
    // marked among all the chunks the file declares, so the run fits in the
    // limit and reads three chunks. Nothing is written, so they hold the
    // fill, which is missing: the library's default, or a _FillValue.
    test_support::write_file(root / "narrow.cdl",
                             "netcdf narrow {\ndimensions:\n feature_id = 3000000000 ;\n time = 3 ;\n"
                             " reference_time = 1 ;\nvariables:\n int time(time) ;\n int reference_time(reference_time) ;\n"
                             " int crs ;\n int feature_id(feature_id) ;\n float velocity(time, feature_id) ;\n"
                             " velocity:_ChunkSizes = 1, 1 ;\n"
                             " float streamflow(feature_id, time) ;\n streamflow:_ChunkSizes = 1, 1 ;\n"
                             " streamflow:_FillValue = 2.5f ;\n"
                             "data:\n time = 100, 160, 220 ;\n reference_time = 40 ;\n crs = 0 ;\n}\n");
    test_support::ncgen(root / "narrow.cdl", root / "narrow.nc", "nc4");
    for (const std::string variable : {"velocity", "streamflow"}) {
        const auto narrow =
            test_support::run_command(limited + " " + variable + " narrow.nc list.csv out/extract.nc");
        ASSERT_EQ(narrow.status, 0) << variable << "\n" << narrow.output;
        EXPECT_EQ(narrow.output, "");
        const Extract picked = read_extract(root / "out/extract.nc", variable);
        EXPECT_EQ(picked.ids, std::vector<int>{NC_FILL_INT});
        EXPECT_EQ(picked.values, std::vector<float>(3, -9999.0f)) << variable;
    }
}

// The extract gets what a file newly created at its path would, whatever the
// file it replaces had, as it always has (ncks makes the file anew); and a
// power cut after the run leaves the older extract or the whole new one: the
// file is flushed before it is renamed into place, the directory after.
TEST_F(Gaugepick, TheExtractGetsANewFilesPermissionsAndIsFlushedAroundItsRename)
{
    const std::string refusal = test_support::system_call_tracing_refusal();
    if (!refusal.empty()) GTEST_SKIP() << refusal;
    test_support::write_file(root / "list.csv", "11\n12\n");
    const std::string output = root / "out/extract.nc";
    struct Case {
        mode_t mask;
        mode_t older;  // 0: no older extract
        mode_t expected;
    };
    for (const Case c : {Case{027, 0, 0640}, Case{002, 0600, 0664}}) {
        SCOPED_TRACE(c.mask);
        fs::remove(output);
        if (c.older != 0) {
            test_support::write_file(output, "an older extract");
            fs::permissions(output, static_cast<fs::perms>(c.older));
        }
        const test_support::Umask mask(c.mask);
        test_support::Run_settings settings;
        settings.directory = root.path();
        const auto traced =
            test_support::run_program_traced(GAUGEPICK_EXE, "streamflow input.nc list.csv " + quote(output), settings);
        ASSERT_EQ(traced.result.status, 0) << traced.result.output;
        EXPECT_EQ(test_support::permissions(output), c.expected);
        EXPECT_EQ(read_extract(output, "streamflow").ids, (std::vector<int>{11, 12}));
        EXPECT_EQ(output_directory(), std::vector<std::string>{"extract.nc"});
        const auto put = test_support::how_put_in_place(traced.calls, output);
        EXPECT_TRUE(put.renamed);
        EXPECT_TRUE(put.flushed_before);
        EXPECT_TRUE(put.directory_flushed_after);
    }
}
