// Runs the flowranks executable on small fixtures as an operator would.
#include "lookup_fixture.h"
#include "test_support/listed_call.h"
#include "test_support/netcdf_reader.h"
#include "test_support/system_calls.h"
#include "test_support/tmpfs_mount.h"
#include "tests/usage_texts.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <algorithm>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;
using test_support::quote;

namespace {

const std::string testdata = std::string(TOLVA_SOURCE_DIR) + "/programs/flowranks/tests/testdata";

const std::string& usage = usage_texts::flowranks;

// The standard-output block of an error reported by main.
std::string error_block(const std::string& body) { return "Module:   flowranks\nFunction: main\n" + body + "\n\n"; }

class Flowranks : public testing::Test {
protected:
    Flowranks()
    {
        fs::create_directories(root / "logs");
        fs::create_directories(root / "out");
        test_support::write_file(root / "support/channels_hbq_v12_oconus_web_mask.csv", "105\n");
        lookup_fixture::Lookup lookup;
        lookup.ids = {101, 102, 103, 105};
        lookup.packed = [](std::size_t file, std::size_t day, std::size_t column) {
            if (day != 1) return 5;
            return column == 2 ? -999900 : 100 << file;
        };
        lookup_fixture::write(lookup, root / "lookup");
        forecast();
    }

    // The forecast fixture with each text of the first list replaced.
    void forecast(const std::vector<std::pair<std::string, std::string>>& changes = {})
    {
        std::string cdl = test_support::read_file(testdata + "/forecast.cdl");
        for (const auto& [from, to] : changes) {
            const auto at = cdl.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            cdl.replace(at, from.size(), to);
        }
        test_support::write_file(root / "forecast.cdl", cdl);
        test_support::ncgen(root / "forecast.cdl", root / "forecast.nc");
    }

    test_support::Run_settings settings() const
    {
        test_support::Run_settings settings;
        settings.environment = {{"PP_LOGS", root / "logs"}, {"PP_SUPPORT", root / "support"}};
        return settings;
    }

    test_support::Command_result run(const std::string& arguments)
    {
        return test_support::run_program(FLOWRANKS_EXE, arguments, settings());
    }

    std::string default_operands() const
    {
        return quote(root / "forecast.nc") + " " + quote(root / "lookup") + " " + quote(output);
    }

    test_support::Command_result run_default() { return run(default_operands()); }

    std::vector<std::string> output_directory() { return test_support::listing(root / "out"); }

    test_support::Scratch_directory root;
    std::string output = root / "out/anomalies.nc";
};

}  // namespace

TEST_F(Flowranks, WritesOneCategoryPerFeatureInInputOrder)
{
    test_support::write_file(output, "an earlier output");
    const auto result = run_default();
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(output_directory(), std::vector<std::string>{"anomalies.nc"});

    EXPECT_EQ(test_support::ncdump("-h", output),
              "netcdf anomalies {\n"
              "dimensions:\n"
              "\tfeature_id = 6 ;\n"
              "\ttime = UNLIMITED ; // (2 currently)\n"
              "\treference_time = 1 ;\n"
              "variables:\n"
              "\tfloat streamflow_anomaly(feature_id) ;\n"
              "\t\tstreamflow_anomaly:_FillValue = -9999.f ;\n"
              "\t\tstreamflow_anomaly:long_name = \"River Flow Anomaly\" ;\n"
              "\tint time(time) ;\n"
              "\t\ttime:long_name = \"time\" ;\n"
              "\t\ttime:standard_name = \"time\" ;\n"
              "\t\ttime:units = \"minutes since 1970-01-01 00:00:00 UTC\" ;\n"
              "\tint reference_time(reference_time) ;\n"
              "\t\treference_time:long_name = \"forecast reference time\" ;\n"
              "\t\treference_time:standard_name = \"forecast_reference_time\" ;\n"
              "\t\treference_time:units = \"hours since 1970-01-01 00:00:00 UTC\" ;\n"
              "\tchar crs ;\n"
              "\t\tcrs:long_name = \"Coordinate Reference System definition\" ;\n"
              "\t\tcrs:standard_name = \"coordinate_reference_system\" ;\n"
              "}\n");

    const test_support::Netcdf_contents written = test_support::read_netcdf(output);
    EXPECT_EQ(written.format, NC_FORMAT_NETCDF4_CLASSIC);
    // 101 below its first percentile, 102 between its second and third,
    // 103 without percentiles, 105 in the web mask, 999 not in the lookup
    // files, 101 again above its last.
    EXPECT_EQ(written.variable("streamflow_anomaly").as<float>(),
              (std::vector<float>{-5.0f, -1.25f, -9999.0f, -9999.0f, -9999.0f, 3.0f}));
    EXPECT_EQ(written.variable("time").as<int>(), (std::vector<int>{29446560, 29446620}));
    EXPECT_EQ(written.variable("reference_time").as<int>(), std::vector<int>{490776});
    EXPECT_EQ(written.variable("crs").text, std::string(1, NC_FILL_CHAR));
}

// Flows are taken for what they mean: a packed forecast gives the
// categories of the float forecast it was packed from, and a flow that the
// forecast marks as missing is taken as the missing flow -9999. No flow lies
// within half a packing step of a percentile (35.31, 70.63, 141.26, 282.52,
// 565.03 and 1130.07 for 101 and 102 on this day).
TEST_F(Flowranks, PackedAndMarkedFlowsAreTakenForWhatTheyMean)
{
    struct Case {
        const char* what;
        std::string declaration;
        std::string values;
    };
    const std::string flows = "10.25, 50.5, 100.75, 200.125, 400.5, 800.25, 2000.5";
    const Case cases[] = {
        {"floats", "float streamflow(feature_id) ;\n\t\tstreamflow:_FillValue = -9999.f ;", flows + ", -9999"},
        {"packed as varsqueeze packs",
         "int streamflow(feature_id) ;\n\t\tstreamflow:_FillValue = -999900 ;\n\t\tstreamflow:missing_value = "
         "-999900 ;\n\t\tstreamflow:scale_factor = 0.01f ;\n\t\tstreamflow:add_offset = 0.f ;",
         "1025, 5050, 10075, 20012, 40050, 80025, 200050, -999900"},
        {"packed with an offset",
         "short streamflow(feature_id) ;\n\t\tstreamflow:missing_value = -32767s ;\n\t\tstreamflow:scale_factor "
         "= 0.5 ;\n\t\tstreamflow:add_offset = 1000. ;",
         "-1980, -1899, -1798, -1600, -1199, -400, 2001, -32767"},
        {"missing marked by -999", "float streamflow(feature_id) ;\n\t\tstreamflow:_FillValue = -999.f ;",
         flows + ", -999"},
        // A flow never written, in a variable without _FillValue, holds the
        // library's default fill (9.96921e+36 as a float, -21474836.47
        // packed), which is missing.
        {"floats without _FillValue", "float streamflow(feature_id) ;", flows + ", _"},
        {"packed without _FillValue",
         "int streamflow(feature_id) ;\n\t\tstreamflow:scale_factor = 0.01f ;\n\t\tstreamflow:add_offset = 0.f ;",
         "1025, 5050, 10075, 20012, 40050, 80025, 200050, _"},
    };
    for (const Case& c : cases) {
        forecast({{"feature_id = 6 ;", "feature_id = 8 ;"},
                  {"ids = 7 ;", "ids = 8 ;"},
                  {"float streamflow(feature_id) ;", c.declaration},
                  {"101, 102, 103, 105, 999, 101, 555", "101, 102, 101, 102, 101, 102, 101, 102"},
                  {"10, 100, 10, 10, 10, 1e9", c.values}});
        const auto result = run_default();
        ASSERT_EQ(result.status, 0) << c.what << "\n" << result.output;
        EXPECT_EQ(test_support::read_netcdf(output).variable("streamflow_anomaly").as<float>(),
                  (std::vector<float>{-5.0f, -3.0f, -1.25f, 0.0f, 0.5f, 1.5f, 3.0f, -9999.0f}))
            << c.what;
    }
}

TEST_F(Flowranks, TheOutputGetsTheUsualPermissions)
{
    // The temporary file is made for its owner alone; the output gets what
    // a file created in its place would.
    const test_support::Umask mask(027);
    const auto result = run_default();
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(test_support::permissions(output), 0640u);
}

TEST_F(Flowranks, AFailingRunLeavesTheEarlierOutputAndNoTemporaryFile)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> forecast_changes;
        std::string lookup;
        std::string message;
    };
    const Case cases[] = {
        {"lookup files missing", {}, root / "nowhere",
         "No such file or directory\nFile \"" + root / "nowhere/p05.nc" + "\""},
        // Fails once the output exists: a first dimension of length 0 is a
        // second unlimited one.
        {"no features",
         {{"feature_id = 6 ;", "feature_id = UNLIMITED ;"},
          {"time = UNLIMITED ; // (2 currently)", "time = 2 ;"},
          {" streamflow = 10, 100, 10, 10, 10, 1e9 ;", ""}},
         root / "lookup",
         "NetCDF: NC_UNLIMITED size already in use"},
    };
    for (const Case& c : cases) {
        forecast(c.forecast_changes);
        for (const bool earlier : {true, false}) {
            if (earlier) test_support::write_file(output, "an earlier output");
            else fs::remove(output);
            const auto result = run(quote(root / "forecast.nc") + " " + quote(c.lookup) + " " + quote(output));
            EXPECT_EQ(result.status, 1) << c.what;
            EXPECT_EQ(result.output, error_block(c.message)) << c.what;
            if (earlier) {
                EXPECT_EQ(test_support::read_file(output), "an earlier output") << c.what;
                EXPECT_EQ(output_directory(), std::vector<std::string>{"anomalies.nc"}) << c.what;
            } else {
                EXPECT_EQ(output_directory(), std::vector<std::string>{}) << c.what;
            }
        }
    }
}

TEST_F(Flowranks, AMissingOutputDirectoryIsRefused)
{
    const std::string missing = root / "out/missing/anomalies.nc";
    const auto result = run(quote(root / "forecast.nc") + " " + quote(root / "lookup") + " " + quote(missing));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output,
              error_block("Unable to create a temporary output file beside " + missing + "\nNo such file or directory"));
    EXPECT_EQ(output_directory(), std::vector<std::string>{});
}

TEST_F(Flowranks, RefusedForecasts)
{
    // The library's texts name the file, and the variable or attribute.
    const std::string of_file = " of file \"" + root / "forecast.nc" + "\"";
    const std::pair<std::vector<std::pair<std::string, std::string>>, std::string> cases[] = {
        {{{"float streamflow(feature_id)", "float streamflow(feature_id, reference_time)"}},
         "Expecting streamflow variable to be one dimensional\nVariable \"streamflow\"" + of_file},
        {{{"int time(time)", "int time(time, reference_time)"}, {"29446560, 29446620", "1, 2"}},
         "Expecting time variable to be one dimensional\nVariable \"time\"" + of_file},
        {{{"int reference_time(reference_time)", "int reference_time(reference_time, ids)"},
          {"490776", "1, 2, 3, 4, 5, 6, 7"}},
         "Expecting forecast reference time variable to be one dimensional\nVariable \"reference_time\"" + of_file},
        // The read of the ids takes one start and one count.
        {{{"int feature_id(ids)", "int feature_id(ids, reference_time)"}},
         "Expecting feature_id variable to be one dimensional\nVariable \"feature_id\"" + of_file},
        {{{"ids = 7", "ids = 5"}, {"999, 101, 555", "999"}},
         "NetCDF: Start+count exceeds dimension bound\nVariable \"feature_id\"" + of_file},
        {{{":model_initialization_time", ":model_initialisation_time"}},
         "NetCDF: Attribute not found\nAttribute \"model_initialization_time\"" + of_file},
        {{{"time:units", "time:unit"}}, "NetCDF: Attribute not found\nAttribute \"units\" of variable \"time\"" + of_file},
        {{{"int time(time)", "int times(time)"},
          {"\ttime:long_name", "\ttimes:long_name"},
          {"\ttime:units", "\ttimes:units"},
          {" time = ", " times = "}}, "NetCDF: Variable not found\nVariable \"time\"" + of_file},
        {{{"2026-01-02_06", "2026-02-30_06"}}, "Bad date: Day of month is not valid for year"},
        // Packing that leaves nothing to classify.
        {{{"float streamflow(feature_id) ;", "int streamflow(feature_id) ;\n\t\tstreamflow:scale_factor = 0.f ;"}},
         "Variable \"streamflow\"" + of_file + " cannot be unpacked: its scale_factor is 0"},
    };
    for (const auto& [changes, message] : cases) {
        forecast(changes);
        const auto result = run_default();
        EXPECT_EQ(result.status, 1) << message;
        EXPECT_EQ(result.output, error_block(message));
        EXPECT_EQ(output_directory(), std::vector<std::string>{}) << message;
    }

    // A day the lookup files hold no row for: the failing read is listed
    // with its arguments (the file's and the variable's ids), then the file.
    forecast({{"2026-01-02_06", "2026-01-04_06"}});
    const auto result = run_default();
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(test_support::matches_listed_call(
        result.output, error_block(",#,# : NetCDF: Index exceeds dimension bound\nFile \"" + root / "lookup/p95.nc" +
                                   "\"")))
        << result.output;
    EXPECT_EQ(output_directory(), std::vector<std::string>{});
}

// A forecast or lookup file that cannot be used is named after the
// library's text: the run reads a forecast and six lookup files.
TEST_F(Flowranks, AnInputThatCannotBeUsedIsNamed)
{
    test_support::write_file(root / "text.nc", "not a NetCDF file\n");
    fs::copy(root / "lookup", root / "bad_lookup");
    test_support::write_file(root / "bad_lookup/p05.nc", "not a NetCDF file\n");
    const std::string lookup = quote(root / "lookup"), out = quote(output);
    const std::pair<std::string, std::string> cases[] = {
        {quote(root / "absent.nc") + " " + lookup,
         "No such file or directory\nFile \"" + root / "absent.nc" + "\""},
        {quote(root / "text.nc") + " " + lookup, "NetCDF: Unknown file format\nFile \"" + root / "text.nc" + "\""},
        {quote(root / "forecast.nc") + " " + quote(root / "bad_lookup"),
         "NetCDF: Unknown file format\nFile \"" + root / "bad_lookup/p05.nc" + "\""},
    };
    for (const auto& [operands, body] : cases) {
        const auto result = run(operands + " " + out);
        EXPECT_EQ(result.status, 1) << operands;
        EXPECT_EQ(result.output, error_block(body)) << operands;
        EXPECT_EQ(output_directory(), std::vector<std::string>{}) << operands;
    }
}

TEST_F(Flowranks, AWrongOperandCountIsRefusedWithTheUsage)
{
    for (const std::string& operands : {quote(root / "forecast.nc") + " " + quote(root / "lookup"),
                                       quote(root / "forecast.nc") + " a b c"}) {
        const auto result = run(operands);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.output, error_block(usage));
    }
    EXPECT_EQ(output_directory(), std::vector<std::string>{});
}

TEST_F(Flowranks, ErrorsGoToTheChosenLogAsABlock)
{
    test_support::write_file(root / "support/channels_hbq_v12_oconus_web_mask.csv", "105\nx\n");
    const auto result = run("-l " + quote(root / "logs/run.log") + " " + quote(root / "forecast.nc") + " " +
                            quote(root / "lookup") + " " + quote(output));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(test_support::read_file(root / "logs/run.log"),
              error_block("Error loading filter data from " + root / "support/channels_hbq_v12_oconus_web_mask.csv"));
}

// An output directory that fills up at several points of the run (creating
// the output, defining it, writing and closing it): the run ends with
// status 1 and the system's reason, keeps the earlier output and leaves
// nothing of its own.
TEST_F(Flowranks, FullOutputDiskIsReportedWithTheSystemsReason)
{
    const std::string full = root / "full";
    const std::string full_output = full + "/anomalies.nc";
    // The earlier output takes one page: 4k leaves no space at all.
    for (const char* size : {"4k", "8k", "12k", "16k"}) {
        SCOPED_TRACE(size);
        test_support::Tmpfs_mount mount(full, std::string("size=") + size);
        if (!mount.mounted()) GTEST_SKIP() << "no tmpfs: " << mount.refusal();
        test_support::write_file(full_output, "an earlier output");
        const auto result = run(quote(root / "forecast.nc") + " " + quote(root / "lookup") + " " + quote(full_output));
        EXPECT_EQ(result.status, 1) << result.output;
        // A file that cannot be created, or a failed write of the library.
        EXPECT_TRUE(result.output == error_block("No space left on device") ||
                    result.output == error_block("NetCDF: HDF error (No space left on device)"))
            << result.output;
        EXPECT_EQ(test_support::read_file(full_output), "an earlier output");
        EXPECT_EQ(test_support::listing(full), std::vector<std::string>{"anomalies.nc"});
    }
}

// A small sparse file may declare a dimension of a billion entries: reading
// it must end with an error naming the file and the variable, not with a
// bare "std::bad_alloc" (or the machine's memory). Run under an address-space
// limit, which the sanitizers' own reservations do not fit in.
TEST_F(Flowranks, AHugeDimensionIsRefusedNamingTheFileAndTheVariable)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address-space limit leaves the sanitizers no room";
#endif
    const std::string huge = "1000000000";
    struct Case {
        std::vector<std::pair<std::string, std::string>> forecast_changes;
        std::string lookup_cdl;  // replaces the first lookup file when not empty
        std::string variable;
        std::string path;
    };
    const Case cases[] = {
        {{{"feature_id = 6 ;", "feature_id = " + huge + " ;"}, {" streamflow = 10, 100, 10, 10, 10, 1e9 ;", ""}},
         "",
         "streamflow",
         root / "forecast.nc"},
        {{},
         "netcdf p05 {\ndimensions:\n day = 3 ;\n feature_id = " + huge +
             " ;\nvariables:\n int streamflow_0_4(day, feature_id) ;\n  streamflow_0_4:_FillValue = -999900 ;\n"
             "  streamflow_0_4:scale_factor = 0.01f ;\n  streamflow_0_4:add_offset = 0.f ;\n"
             " int feature_id(feature_id) ;\n}\n",
         "feature_id",
         root / "lookup/p05.nc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        forecast(c.forecast_changes);
        if (!c.lookup_cdl.empty()) {
            test_support::write_file(root / "huge.cdl", c.lookup_cdl);
            test_support::ncgen(root / "huge.cdl", root / "lookup/p05.nc");
        }
        const auto result = test_support::run_command(
            "ulimit -v 2000000 && exec env PP_LOGS=" + quote(root / "logs") + " PP_SUPPORT=" + quote(root / "support") +
            " " + quote(FLOWRANKS_EXE) + " " + default_operands());
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.output, error_block("Not enough memory for variable \"" + c.variable + "\" of file \"" +
                                             c.path + "\""));
        EXPECT_EQ(output_directory(), std::vector<std::string>{});
    }
}

// Errors of the shared helpers under the run: the block names "main" alone.
TEST_F(Flowranks, ErrorBlocksNameMainAlone)
{
    const std::string head = "Module:   flowranks\nFunction: main\n";
    test_support::ncgen(testdata + "/forecast.cdl", root / "classic.nc", "classic");
    const std::string classic = test_support::read_file(root / "classic.nc");
    test_support::write_file(root / "forecast.nc", classic.substr(0, classic.size() / 2));
    const auto damaged = run_default();
    EXPECT_EQ(damaged.status, 1);
    EXPECT_EQ(damaged.output.rfind(head + "NetCDF file \"" + root / "forecast.nc" + "\" is damaged: ", 0), 0u)
        << damaged.output;

    forecast();
    test_support::Tmpfs_mount read_only(root / "read_only", "size=64k", true);
    if (!read_only.mounted()) GTEST_SKIP() << "no tmpfs: " << read_only.refusal();
    const auto refused =
        run(quote(root / "forecast.nc") + " " + quote(root / "lookup") + " " + quote(root / "read_only/a.nc"));
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.output.rfind(head + "Unable to create file \"" + root / "read_only/Tmp+flowranks+", 0), 0u)
        << refused.output;
    EXPECT_NE(refused.output.find("\nRead-only file system\n\n"), std::string::npos) << refused.output;
}

// A power cut after the run leaves the earlier output or the whole new one:
// the file is flushed before it is renamed into place, the directory after.
TEST_F(Flowranks, TheOutputIsFlushedBeforeAndAfterItsRename)
{
    const std::string refusal = test_support::system_call_tracing_refusal();
    if (!refusal.empty()) GTEST_SKIP() << refusal;
    test_support::write_file(output, "an earlier output");
    const auto traced = test_support::run_program_traced(FLOWRANKS_EXE, default_operands(), settings());
    ASSERT_EQ(traced.result.status, 0) << traced.result.output;
    const auto put = test_support::how_put_in_place(traced.calls, output);
    EXPECT_TRUE(put.renamed);
    EXPECT_TRUE(put.flushed_before);
    EXPECT_TRUE(put.directory_flushed_after);
}

// flowranks starts no other program: the directory a killed run left beside
// the output is removed within the process, also where no "rm" can be found.
TEST_F(Flowranks, AKilledRunsDirectoryIsRemovedWithoutStartingAnotherProgram)
{
    const std::string orphan = root / ("out/" + test_support::gone_run_directory_name("flowranks"));
    test_support::write_file(orphan + "/TmpAb3dEf", "left by a killed run");
    fs::create_directories(root / "no_tools");
    auto without_tools = settings();
    without_tools.environment.emplace_back("PATH", root / "no_tools");
    const auto result = test_support::run_program(FLOWRANKS_EXE, default_operands(), without_tools);
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(output_directory(), std::vector<std::string>{"anomalies.nc"});
}
