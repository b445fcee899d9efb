// Runs the subsetaudit executable as cron runs it: directories from the PP_
// variables, five operands, messages on standard output, an exit status.
#include "programs/subsetaudit/subsetaudit.h"

#include "audit_fixture.h"
#include "test_support/system_calls.h"
#include "tests/usage_texts.h"
#include "tools/sample_common.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

using test_support::quote;

namespace {

// Runs the built subsetaudit executable through a shell command and checks three things: its exit
// status, every report it prints, and the processed list it keeps in the logs directory. The
// fixture builds a temporary tree with a station file, an abrfc station-id list and one CONUS
// channel file named with today's date. Each test then adds regional files, masks or config, and
// calls run, which sets the three PP_ directory variables in front of the command. Printed reports
// are compared through message, which rebuilds the module, function and body layout the program
// writes. The later tests cover the locking and flushing of the processed list, mask caches, and
// regional files that cannot be paired or compared.
const std::string& usage = usage_texts::subsetaudit;

// One printed report is a module line, a function line, the body and a blank line. Tests
// concatenate several of these when a run prints more than one report.
std::string message(const std::string& module, const std::string& function, const std::string& body)
{
    return "Module:   " + module + "\nFunction: " + function + "\n" + body + "\n\n";
}

class Subsetaudit_program : public testing::Test {
protected:
    // Every test starts from the same tree: a four-feature station file, an abrfc id list holding
    // 3 and 1 under the header word, and a CONUS channel file with streamflow 1.5, 2.5, 3.5 and
    // 4.5 for features 1 to 4.
    Subsetaudit_program()
    {
        tree.netcdf("support/stations.nc",
                    "netcdf stations {\ndimensions:\n feature_id = 4 ;\nvariables:\n"
                    " int feature_id(feature_id) ;\ndata:\n feature_id = 1, 2, 3, 4 ;\n}\n");
        tree.text("support/rfc_station_ids/vorn_abrfc_station_ids.csv", "HBQLink\n3\n1\n");
        // rfc and conus are kept as absolute paths because reports and the processed list name
        // files that way. tree.netcdf takes a path relative to the root, hence the substr that
        // strips the root and its slash.
        rfc = tree.path("output/hbq.t" + Sample::today_in_file_names() + "06z.short_range.channel_rt.f001.abrfc.nc");
        conus = tree.path("input/hbq.t" + Sample::today_in_file_names() + "06z.short_range.channel_rt.f001.conus.nc");
        tree.netcdf(conus.substr(tree.root.path().size() + 1),
                    "netcdf n {\ndimensions:\n feature_id = 4 ;\nvariables:\n float streamflow(feature_id) ;\n"
                    "data:\n streamflow = 1.5, 2.5, 3.5, 4.5 ;\n}\n");
    }

    // Writes the abrfc output file with feature ids 3 and 1, in that order. Against the CONUS
    // values, "3.5, 1.5" matches (feature 3 is CONUS index 2, feature 1 is index 0), while "3.5,
    // 1.25" differs at feature 1.
    void regional(const std::string& values)
    {
        tree.netcdf(rfc.substr(tree.root.path().size() + 1),
                    "netcdf r {\ndimensions:\n feature_id = 2 ;\nvariables:\n int feature_id(feature_id) ;\n"
                    " float streamflow(feature_id) ;\ndata:\n feature_id = 3, 1 ;\n streamflow = " +
                        values + " ;\n}\n");
    }

    // environment is placed after the three PP_ settings, so a test can add variables or override
    // them. arguments is pasted unquoted, which is why operands quotes the directory paths itself.
    test_support::Command_result run(const std::string& arguments, const std::string& environment = "")
    {
        return test_support::run_command(
            "env PP_CONFIG=" + quote(tree.path("config")) + " PP_LOGS=" + quote(tree.path("logs")) +
            " PP_SUPPORT=" + quote(tree.path("support")) + " " + environment + " " + SUBSETAUDIT_EXE + " " + arguments);
    }

    // Builds the five operands in the order the program reads them: input directory, output
    // directory, range, type and variable. The defaults ask for a short_range channel_rt
    // streamflow audit.
    std::string operands(const std::string& type = "channel_rt", const std::string& range = "short_range",
                         const std::string& variable = "streamflow")
    {
        return quote(tree.path("input")) + " " + quote(tree.path("output")) + " " + range + " " + type + " " + variable;
    }

    Audit_testing::Audit_tree tree;
    std::string rfc, conus;
};

}  // namespace

// Pins the usage text byte for byte, by size and by line count, so any change to the program's
// usage text must be matched in usage_texts.
TEST(Subsetaudit_usage, EighteenLinesOf1071Bytes)
{
    EXPECT_EQ(usage_message(), usage);
    EXPECT_EQ(usage.size(), 1071u);
    EXPECT_EQ(std::count(usage.begin(), usage.end(), '\n'), 18);
}

// Each case fails at start-up: too few or too many operands, an unknown type, a -q value that
// reads as 0.00, and a missing input directory. All are reported under SUBSETAUDIT::main and end
// with status 1.
TEST_F(Subsetaudit_program, StartUpErrorsEndWithStatusOne)
{
    const struct {
        std::string arguments;
        std::string module;
        std::string body;
    } cases[] = {
        {"a b c channel_rt", "Unspecified", usage},
        {operands() + " extra", "Unspecified", usage},
        {operands("bogus"), "Unspecified", "Un-handled file type in user arguments bogus\n"},
        {"-o -q abc " + operands(), "subsetaudit", "invalid value for fraction  0.00 must be between 0 and 1"},
        // The system's reason in words, after the number scripts look for.
        {quote(tree.path("nosuch")) + " " + quote(tree.path("output")) + " short_range channel_rt streamflow",
         "Unspecified",
         "Error(2) opening " + tree.path("nosuch") + "\nUnable to open the directory \"" + tree.path("nosuch") +
             "\": No such file or directory"},
    };
    // A regional file is present so that no case can end at the empty-output-directory report
    // instead of at its own error.
    regional("3.5, 1.5");
    for (const auto& c : cases) {
        const auto result = run(c.arguments);
        EXPECT_EQ(result.status, 1) << c.arguments;
        EXPECT_EQ(result.output, message(c.module, "SUBSETAUDIT::main", c.body)) << c.arguments;
    }
}

// Walks three states of the directories, each ending with status 0. With only the CONUS file, the
// empty output directory is reported. With neither file, nothing is printed. With only the
// regional file, the empty input directory is reported.
TEST_F(Subsetaudit_program, AnEmptyChannelListIsReportedWithStatusZero)
{
    auto result = run(operands());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, message("Unspecified", "SUBSETAUDIT::main",
                                     "No files found in the output directory \n " + tree.path("output") + "\n"));
    std::filesystem::remove(conus);
    result = run(operands());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "");
    regional("3.5, 1.5");
    result = run(operands());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, message("Unspecified", "SUBSETAUDIT::main",
                                     "No files found in the input directory \n " + tree.path("input") + "\n"));
}

// -q 1 sets the sampling fraction to 1. The first run audits the matching pair and records the
// regional path. The second run finds that path in the list, prints nothing and leaves the list as
// it was.
TEST_F(Subsetaudit_program, AuditsRecordsAndPassesOverOnTheNextRun)
{
    regional("3.5, 1.5");
    // Type and range are taken in any letter case.
    auto result = run("-q 1 " + operands("CHANNEL_RT", "Short_Range"));
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(tree.processed_list(), rfc + "\n");
    result = run("-q 1 " + operands());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(tree.processed_list(), rfc + "\n");
}

// With 1.25 at feature 1, the regional value differs from CONUS index 0, which holds 1.5. The
// report names both files and the feature, and the status stays 0.
TEST_F(Subsetaudit_program, ADifferenceIsReportedAndLeftForTheNextRun)
{
    regional("3.5, 1.25");
    const auto result = run("-q 1 " + operands());
    EXPECT_EQ(result.status, 0);
    // Without an output option the reports go to the sink the option parser
    // installs.
    EXPECT_EQ(result.output, message("Unspecified", "Channel_manager::validate<T>",
                                     "Flow mismatch with RFC file \n " + rfc + "\n and CONUS file \n" + conus +
                                         "\n for feature_id 1\nat index 0 ->  conus value : 1.5 rfc value : 1.25\n"));
    // The differing file is not recorded, so the next run audits it again.
    EXPECT_EQ(tree.processed_list(), "");
}

// The configured station variable feature_idx is absent from the regional file, so that file stops
// with a report and status 1 and is not recorded. In the second half, a cbrfc file keeps its ids
// under "station" instead of feature_id; the abrfc file is still audited and recorded while the
// run ends with status 1.
TEST_F(Subsetaudit_program, UnreadableStationIdentifiersStopTheFileAndTheRunEndsWithStatusOne)
{
    // Before, a misspelt name printed a "not found" report for every sampled
    // feature, recorded the file as identical and ended with status 0.
    regional("3.5, 1.25");
    // These Setting lines in subaudit.config choose the variable read from each regional file and
    // the station file name.
    tree.text("config/subaudit.config",
              "Setting/STATION_VAR_NAME feature_idx\nSetting/STATION_FILE_NAME stations.nc\n");
    auto result = run("-q 1 " + operands());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, message("Unspecified", "Channel_manager::process",
                                     "Unable to load variable feature_idx from RFC file \n " + rfc + "\n"));
    EXPECT_EQ(tree.processed_list(), "");

    // The other files are audited all the same: a regional file of another
    // region whose own identifiers are missing stops alone.
    tree.text("config/subaudit.config",
              "Setting/STATION_VAR_NAME feature_id\nSetting/STATION_FILE_NAME stations.nc\n");
    regional("3.5, 1.5");
    // A cbrfc id list holding 2 gives the cbrfc file a region to be audited against.
    tree.text("support/rfc_station_ids/vorn_cbrfc_station_ids.csv", "HBQLink\n2\n");
    const std::string cb = tree.path("output/hbq.t" + Sample::today_in_file_names() + "06z.short_range.channel_rt.f001.cbrfc.nc");
    tree.netcdf(cb.substr(tree.root.path().size() + 1),
                "netcdf r {\ndimensions:\n feature_id = 1 ;\nvariables:\n int station(feature_id) ;\n"
                " float streamflow(feature_id) ;\ndata:\n station = 2 ;\n streamflow = 2.5 ;\n}\n");
    result = run("-q 1 " + operands());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, message("Unspecified", "Channel_manager::process",
                                     "Unable to load variable feature_id from RFC file \n " + cb + "\n"));
    EXPECT_EQ(tree.processed_list(), rfc + "\n");
}

// An entry recorded twice, as two runs at once could before, is kept once.
TEST_F(Subsetaudit_program, TrimsTheProcessedListToTheLastThreeDays)
{
    // Only the entry dated today survives: the one with an old date goes, the line with no date is
    // dropped and the repeated entry is left once. The land operands find no files, so only the
    // start-up trimming touches the list.
    const std::string kept = "/kept/hbq.t" + Sample::today_in_file_names() + "00z.x.nc\n";
    tree.text("logs/subauditing.log", "/old/hbq.t2001010100z.x.nc\n" + kept + "no date here\n" + kept);
    const auto result = run(operands("land"));
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(tree.processed_list(), kept);
}

// A run changes the list only under an exclusive lock on it, and reads it
// again once it holds the lock: a file another run recorded while this one
// waited is neither audited nor recorded again.
TEST_F(Subsetaudit_program, WaitsForAnotherRunsChangeOfTheList)
{
    regional("3.5, 1.5");
    // The test takes the exclusive flock itself, then looks for the run's blocked request on the
    // same file before writing an entry as another run would.
    const std::string list = tree.path("logs/subauditing.log");
    tree.text("logs/subauditing.log", "");
    const int holder = open(list.c_str(), O_RDWR | O_APPEND);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    struct stat status {};
    fstat(holder, &status);
    // /proc/locks names a file as device:inode, so ":<inode> " picks out the lines for this list
    // whatever the device is.
    std::string waiter = ":";
    waiter += std::to_string(status.st_ino) + " ";

    test_support::Command_result result;
    std::thread audit([&] { result = run("-q 1 " + operands()); });
    // The kernel lists a blocked flock with "->".
    bool blocked = false;
    // Polls up to 2000 rounds of 5 ms, about 10 seconds, for the run to appear as a waiter.
    for (int round = 0; round < 2000 && !blocked; ++round) {
        std::ifstream locks("/proc/locks");
        for (std::string line; std::getline(locks, line);)
            if (line.find("-> FLOCK") != std::string::npos && line.find(waiter) != std::string::npos) blocked = true;
        if (!blocked) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(blocked);
    const std::string recorded = rfc + "\n";
    // The entry is appended while the lock is still held, so the run can only see it after its own
    // flock succeeds.
    ASSERT_EQ(write(holder, recorded.data(), recorded.size()), static_cast<ssize_t>(recorded.size()));
    flock(holder, LOCK_UN);
    close(holder);
    audit.join();
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(tree.processed_list(), recorded);
}

// A file recorded as identical stays recorded after a power cut: the list is
// flushed to disk once the entry is appended, not only when trimming
// rewrites it.
TEST_F(Subsetaudit_program, ARecordedFileIsFlushedToDisk)
{
    // The test is skipped where system-call tracing cannot run; the refusal text gives the reason.
    const std::string refusal = test_support::system_call_tracing_refusal();
    if (!refusal.empty()) GTEST_SKIP() << refusal;
    regional("3.5, 1.5");
    test_support::Run_settings settings;
    // The traced runner takes the PP_ variables as settings instead of through env on a command
    // line.
    settings.environment = {
        {"PP_CONFIG", tree.path("config")}, {"PP_LOGS", tree.path("logs")}, {"PP_SUPPORT", tree.path("support")}};
    const auto traced = test_support::run_program_traced(SUBSETAUDIT_EXE, "-q 1 " + operands(), settings);
    ASSERT_EQ(traced.result.status, 0) << traced.result.output;
    EXPECT_EQ(tree.processed_list(), rfc + "\n");
    // The trimming at start-up renames its new list into place; the append
    // comes after it and flushes the list itself.
    const std::string list = std::filesystem::canonical(tree.path("logs/subauditing.log")).string();
    const auto& calls = traced.calls;
    // trimmed starts at calls.size() to mean "not found". The loop keeps the last rename whose
    // target is the list, and ASSERT_LT fails if there was none.
    std::size_t trimmed = calls.size();
    for (std::size_t i = 0; i < calls.size(); ++i)
        if (calls[i].name.starts_with("rename") && calls[i].paths[1] == list) trimmed = i;
    ASSERT_LT(trimmed, calls.size());
    // Only an fsync after that rename counts, so a flush made by the trimming itself cannot
    // satisfy the check.
    EXPECT_TRUE(std::any_of(calls.begin() + static_cast<std::ptrdiff_t>(trimmed) + 1, calls.end(), [&](const auto& call) {
        return call.name == "fsync" && call.paths[0] == list;
    }));
}

TEST_F(Subsetaudit_program, AListThatCannotBeKeptEndsTheRun)
{
    // env -u drops PP_LOGS, and PP_SUPPORT is not set here either, so the log manager has no logs
    // directory to work in.
    const auto result = test_support::run_command("env -u PP_LOGS PP_CONFIG=" + quote(tree.path("config")) + " " +
                                                  SUBSETAUDIT_EXE + " " + operands());
    EXPECT_EQ(result.status, 1);
    // The log manager reports the missing directory and goes on; the list
    // it then cannot rewrite ends the run.
    EXPECT_EQ(result.output, message("SUBSETAUDIT", "Log_manager", "Environment variable \"PP_LOGS\" not found") +
                                 message("SUBSETAUDIT", "SUBSETAUDIT::main", "Couldn't open file "));
}

TEST_F(Subsetaudit_program, AuditsLandFilesAtTheirMaskCells)
{
    const std::string land =
        "netcdf l {\ndimensions:\n time = 1 ;\n y = 2 ;\n x = 2 ;\nvariables:\n"
        " float SOILSAT_TOP(time, y, x) ;\ndata:\n SOILSAT_TOP = ";
    // The CONUS land file sits in a dated hbq.<date> subdirectory of input, while the regional
    // files lie flat in output.
    tree.netcdf("input/hbq." + Sample::today_in_file_names() + "/hbq.t06z.short_range.land.f001.conus.nc", land + "1, 2, 3, 4 ;\n}\n");
    const std::string ab = "output/hbq.t" + Sample::today_in_file_names() + "06z.short_range.land.f001.abrfc.nc";
    const std::string cb = "output/hbq.t" + Sample::today_in_file_names() + "06z.short_range.land.f001.cbrfc.nc";
    tree.netcdf(ab, land + "1, -9, -9, 4 ;\n}\n");
    tree.netcdf(cb, land + "-9, 2, 3.5, -9 ;\n}\n");
    const std::string mask =
        "netcdf m {\ndimensions:\n y = 2 ;\n x = 2 ;\nvariables:\n byte mask(y, x) ;\n"
        "data:\n mask = ";
    tree.netcdf("config/masks/ABRFC_mask.nc", mask + "1, 0, 0, 1 ;\n}\n");
    tree.netcdf("config/masks/CBRFC_mask.nc", mask + "0, 1, 1, 0 ;\n}\n");

    const auto result = run("-q 1 " + operands("land", "short_range", "SOILSAT_TOP"));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output,
              message("Unspecified", "Land_manager::validate",
                      "Value mismatch for " + tree.path(cb) +
                          "\nat index row 1 col 0\nrfc_value 3.5 "
                          "conus_value 3\n conus file " +
                          tree.path("input/hbq." + Sample::today_in_file_names() + "/hbq.t06z.short_range.land.f001.conus.nc")));
    EXPECT_EQ(tree.processed_list(), tree.path(ab) + "\n");
    // Each region's cells are cached as one "row col time" line each, in row order.
    EXPECT_EQ(test_support::read_file(tree.path("config/masks/ABRFC_mask.cache")), "0 0 0\n1 1 0\n");
    EXPECT_EQ(test_support::read_file(tree.path("config/masks/CBRFC_mask.cache")), "0 1 0\n1 0 0\n");
}

// A run killed between a cache's rename and the removal of its run
// directory leaves that directory, empty, in the masks directory. A run that
// only reads the caches clears it once its owner is provably gone, and
// leaves a live run's directory alone.
TEST_F(Subsetaudit_program, ARunReadingTheMaskCachesClearsWhatKilledRunsLeft)
{
    const std::string land =
        "netcdf l {\ndimensions:\n time = 1 ;\n y = 2 ;\n x = 2 ;\nvariables:\n"
        " float SOILSAT_TOP(time, y, x) ;\ndata:\n SOILSAT_TOP = 1, 2, 3, 4 ;\n}\n";
    tree.netcdf("input/hbq." + Sample::today_in_file_names() + "/hbq.t06z.short_range.land.f001.conus.nc", land);
    tree.netcdf("output/hbq.t" + Sample::today_in_file_names() + "06z.short_range.land.f001.abrfc.nc", land);
    const std::string mask = tree.netcdf("config/masks/ABRFC_mask.nc",
                                         "netcdf m {\ndimensions:\n y = 2 ;\n x = 2 ;\nvariables:\n"
                                         " byte mask(y, x) ;\ndata:\n mask = 1, 0, 0, 1 ;\n}\n");
    // The mask is set back an hour so that the cache written next is strictly newer, which lets
    // the run use the cache instead of reading the mask.
    std::filesystem::last_write_time(mask, std::filesystem::last_write_time(mask) - std::chrono::hours(1));
    const std::string cache = tree.path("config/masks/ABRFC_mask.cache");
    tree.text("config/masks/ABRFC_mask.cache", "0 0 0\n1 1 0\n");
    const auto written = std::filesystem::last_write_time(cache);
    // Both run directories are created empty, as a killed run leaves them.
    const std::string gone = tree.path("config/masks/" + test_support::gone_run_directory_name("subsetaudit"));
    const std::string live = tree.path("config/masks/" + test_support::live_run_directory_name("subsetaudit"));
    for (const std::string& path : {gone, live}) std::filesystem::create_directories(path);

    const auto result = run("-q 1 " + operands("land", "short_range", "SOILSAT_TOP"));
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "");
    // The cache was only read.
    EXPECT_EQ(std::filesystem::last_write_time(cache), written);
    // The directory of an ended run is removed, while the live one stays.
    EXPECT_FALSE(std::filesystem::exists(gone));
    EXPECT_TRUE(std::filesystem::exists(live));
}

// For each damaged cache, the damage is reported under Land_manager::process and the cache is
// rebuilt from the mask as "0 0 0\n1 1 0\n". The regional file is still audited and recorded, and
// the status stays 0.
TEST_F(Subsetaudit_program, ACachePointingOutsideTheGridIsReportedAndRebuilt)
{
    // Before, every run failed the region's file with "vector::_M_range_check"
    // under no name, ended with status 0 and kept the cache.
    const std::string land =
        "netcdf l {\ndimensions:\n time = 1 ;\n y = 2 ;\n x = 2 ;\nvariables:\n"
        " float SOILSAT_TOP(time, y, x) ;\ndata:\n SOILSAT_TOP = ";
    tree.netcdf("input/hbq." + Sample::today_in_file_names() + "/hbq.t06z.short_range.land.f001.conus.nc", land + "1, 2, 3, 4 ;\n}\n");
    const std::string ab = tree.path("output/hbq.t" + Sample::today_in_file_names() + "06z.short_range.land.f001.abrfc.nc");
    tree.netcdf(ab.substr(tree.root.path().size() + 1), land + "1, -9, -9, 4 ;\n}\n");
    const std::string mask = tree.netcdf("config/masks/ABRFC_mask.nc",
                                         "netcdf m {\ndimensions:\n y = 2 ;\n x = 2 ;\nvariables:\n"
                                         " byte mask(y, x) ;\ndata:\n mask = 1, 0, 0, 1 ;\n}\n");
    // With the mask older than the cache, the cache is trusted enough to be read and checked. An
    // older cache would be rebuilt without any report.
    std::filesystem::last_write_time(mask, std::filesystem::last_write_time(mask) - std::chrono::hours(1));
    const std::string cache = tree.path("config/masks/ABRFC_mask.cache");
    const struct {
        std::string cache;
        std::string reason;
    } cases[] = {
        {"0 0 0\n999999999 999999999 0\n",
         "line 2 holds the cell row 999999999 col 999999999 time 0, outside the grid of its mask (rows 0 to 1, "
         "columns 0 to 1, time steps 0 to 0)"},
        {"0 999999 0\n", "line 1 holds the cell row 0 col 999999 time 0, outside the grid of its mask (rows 0 to 1, "
                         "columns 0 to 1, time steps 0 to 0)"},
    };
    for (const auto& c : cases) {
        tree.text("config/masks/ABRFC_mask.cache", c.cache);
        // The list is emptied each round so that the same file is audited again.
        tree.text("logs/subauditing.log", "");
        const auto result = run("-q 1 " + operands("land", "short_range", "SOILSAT_TOP"));
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.output, message("Unspecified", "Land_manager::process",
                                         "Mask cache file " + cache + " of ABRFC is damaged: " + c.reason +
                                             "\nIt is made anew from the mask file " + mask));
        EXPECT_EQ(tree.processed_list(), ab + "\n");
        EXPECT_EQ(test_support::read_file(cache), "0 0 0\n1 1 0\n");
    }
}

// The regional file holds OTHER_VAR in place of SOILSAT_TOP, so the requested variable is missing.
// Its type reads as -1, the run ends with status 1 and the file is not recorded.
TEST_F(Subsetaudit_program, ALandFileThatCannotBeComparedEndsTheRunWithStatusOne)
{
    const std::string land =
        "netcdf l {\ndimensions:\n time = 1 ;\n y = 2 ;\n x = 2 ;\nvariables:\n"
        " float SOILSAT_TOP(time, y, x) ;\ndata:\n SOILSAT_TOP = 1, 2, 3, 4 ;\n}\n";
    tree.netcdf("input/hbq." + Sample::today_in_file_names() + "/hbq.t06z.short_range.land.f001.conus.nc", land);
    std::string other = land;
    // 11 is the length of "SOILSAT_TOP". The two searches anchor on different following text, so
    // both the declaration and the data line are renamed.
    other.replace(other.find("SOILSAT_TOP("), 11, "OTHER_VAR");
    other.replace(other.find("SOILSAT_TOP ="), 11, "OTHER_VAR");
    const std::string ab = "output/hbq.t" + Sample::today_in_file_names() + "06z.short_range.land.f001.abrfc.nc";
    tree.netcdf(ab, other);
    tree.netcdf("config/masks/ABRFC_mask.nc",
                "netcdf m {\ndimensions:\n y = 2 ;\n x = 2 ;\nvariables:\n byte mask(y, x) ;\ndata:\n"
                " mask = 1, 0, 0, 1 ;\n}\n");
    const auto result = run("-q 1 " + operands("land", "short_range", "SOILSAT_TOP"));
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.output.ends_with(
        message("Unspecified", "Land_manager::process", "Unhandled variable netcdf nc_type : -1")))
        << result.output;
    EXPECT_EQ(tree.processed_list(), "");
}


TEST_F(Subsetaudit_program, ARegionalNameThatCannotBePairedEndsTheRunWithStatusOne)
{
    // An assimilation name is paired by the date in its second token; "t6"
    // holds none, so the file is reported and never audited.
    const std::string odd = tree.path("output/hbq.t6.short_range.analysis_assim.channel_rt.tm00.abrfc.nc");
    tree.netcdf(odd.substr(tree.root.path().size() + 1),
                "netcdf r {\ndimensions:\n feature_id = 1 ;\nvariables:\n int feature_id(feature_id) ;\n"
                " float streamflow(feature_id) ;\ndata:\n feature_id = 3 ;\n streamflow = 3.5 ;\n}\n");
    // The unpaired report is kept so that it can be found in the second run's output, where other
    // reports may surround it.
    const std::string unpaired = message("Unspecified", "Channel_matcher::map_rfc_conus",
                                         "Unable to pair output file (rfc) : " + odd + "\nhas no date in its token \"t6\"");
    auto result = run("-q 1 " + operands());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, unpaired + message("Unspecified", "Channel_manager::process",
                                                "Found no valid matches between CONUS (input) and RFC (output) files \n"
                                                " tried to match at least one of the files found in the output "
                                                "directory \n to at least one of the files found in the input "
                                                "directory "));
    EXPECT_EQ(tree.processed_list(), "");

    // The files that can be paired are audited and recorded all the same.
    regional("3.5, 1.5");
    // The unpaired file still makes the run end with status 1, while the pairable abrfc file is
    // recorded.
    result = run("-q 1 " + operands());
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find(unpaired), std::string::npos) << result.output;
    EXPECT_EQ(tree.processed_list(), rfc + "\n");
}
