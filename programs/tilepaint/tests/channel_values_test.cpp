/*
 * Checks two functions: get_channel_data, which reads one time step of a netCDF variable keyed by
 * a station list, and reset_cached_file, which deletes a cached channel file when it is older than
 * the station file. The fixture builds netCDF inputs from CDL text with ncgen in a scratch
 * directory. read() always pairs the input with a freshly generated stations.nc and its
 * "station_id" variable, then gathers the function's return value and its reference outputs into
 * one Result. The reset tests use utime to set file times, so each case decides whether the cache
 * is removed.
 */
#include "programs/tilepaint/channel_values.h"

#include "test_support/messages.h"
#include "test_support/failure.h"
#include "test_support/program_test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <filesystem>

namespace {

// TOLVA_SOURCE_DIR must expand to a string literal, because it is joined to the next literal at
// compile time.
const std::string testdata = TOLVA_SOURCE_DIR "/programs/tilepaint/tests/testdata/";

class Channel_values : public testing::Test {
protected:
    std::string fixture(const std::string& name)
    {
        // Each call runs ncgen again and overwrites the file, so every read() regenerates
        // stations.nc.
        const std::string path = scratch / (name + ".nc");
        test_support::ncgen(testdata + name + ".cdl", path);
        return path;
    }
    struct Result {
        std::map<int, float> values;
        // The dates start at an unlikely year so that any date the function leaves unset shows up
        // in a comparison.
        Time::Date_time initialization{1753, 1, 1, 0, 0, 0};
        Time::Date_time valid{1753, 1, 1, 0, 0, 0};
        // bounds starts with one entry, so the later bounds.empty() check proves the function
        // clears or replaces the vector rather than leaving it alone.
        std::vector<Time::Date_time> bounds{Time::Date_time(2000, 1, 1, 0, 0, 0)};
        float no_data = 0;
    };
    Result read(const std::string& input, const std::string& variable, unsigned int index)
    {
        Result r;
        // The return value maps station id to value; initialization, valid, bounds and no_data are
        // written through reference parameters.
        r.values = get_channel_data(input, variable, index, fixture("stations"), "station_id", r.initialization,
                                    r.valid, r.bounds, r.no_data);
        return r;
    }
    test_support::Scratch_directory scratch;
};

TEST_F(Channel_values, OneTimeStepByStationWithTimesAndNoData)
{
    const std::string input = fixture("channel_flow");
    const Result first = read(input, "streamflow", 0);
    // The id 11 occurs twice: its last value wins.
    EXPECT_EQ(first.values, (std::map<int, float>{{11, 3.0f}, {12, 2.0f}}));
    EXPECT_EQ(first.valid.to_string(), "2015-06-01 00:00:00");
    EXPECT_EQ(first.initialization.to_string(), "2015-05-31 18:00:00");
    EXPECT_TRUE(first.bounds.empty());

    const Result second = read(input, "streamflow", 1);
    EXPECT_EQ(second.valid.to_string(), "2015-06-01 06:00:00");
    // Doubles arrive as floats, the no-data value rounded alike, so a missing
    // value still compares equal to it.
    EXPECT_EQ(second.values.at(11), 0.3f);
    EXPECT_EQ(second.no_data, static_cast<float>(-9999.1));
    EXPECT_EQ(second.values.at(12), second.no_data);
}

TEST_F(Channel_values, TimeIndexesBeyondTheValidTimesAreRefused)
{
    const std::string input = fixture("channel_flow");
    struct Case {
        const char* variable;
        unsigned int index;
        const char* body;
    };
    // The file has 2 valid times, so only indexes 0 and 1 exist and index 2 is refused for both
    // variables.
    const Case cases[] = {
        {"streamflow", 2, "Time index 2 is out of range for variable \"streamflow\" in " },
        // A variable without a time dimension is read whatever the index, but
        // there is no valid time to show for any index beyond the file's.
        {"velocity", 2, "Time index 2 is out of range for variable \"velocity\" in "},
    };
    for (const Case& c : cases) {
        const auto raised = test_support::thrown_by([&] { read(input, c.variable, c.index); });
        ASSERT_TRUE(raised.thrown) << c.variable;
        // The message ends with the input path and the count of valid times.
        EXPECT_EQ(raised.body, std::string(c.body) + input + ", which has 2 valid times");
        // The first entry of the trace must name get_channel_data.
        EXPECT_EQ(raised.trace.front(), "get_channel_data");
    }
}

TEST_F(Channel_values, StationAndDataListsOfDifferentLengthsAreRefused)
{
    const std::string input = fixture("channel_flow_two_stations");
    const auto raised = test_support::thrown_by([&] { read(input, "streamflow", 0); });
    // The message names both files, so the station path is rebuilt here from the scratch
    // directory.
    EXPECT_EQ(raised.body, "The station variable \"station_id\" in " + scratch / "stations.nc" +
                               " and the data variable \"streamflow\" in " + input + " are not the same size");
}

// Sets the access time and the modification time to the same second. An ASSERT inside a void
// helper ends only the helper, not the calling test.
void set_modification_time(const std::string& path, time_t seconds)
{
    const utimbuf times{seconds, seconds};
    ASSERT_EQ(utime(path.c_str(), &times), 0) << path;
}

TEST_F(Channel_values, ResetRemovesOnlyACacheOlderThanTheStationFile)
{
    const std::string station = scratch / "stations.nc";
    const std::string cache = scratch / "cache.nc";
    struct Case {
        const char* name;
        time_t station_time, cache_time;
        bool removed;
    };
    // Removal happens only when the station file is strictly newer: 1000001 against 1000000
    // removes the cache, while an equal second or an older station keeps it.
    const Case cases[] = {
        {"station one second newer", 1000001, 1000000, true},
        {"same second", 1000000, 1000000, false},
        {"station older", 999999, 1000000, false},
    };
    for (const Case& c : cases) {
        // Both files are written again on every pass, because the previous case may have removed
        // the cache.
        test_support::write_file(station, "s");
        test_support::write_file(cache, "c");
        set_modification_time(station, c.station_time);
        set_modification_time(cache, c.cache_time);
        test_support::Captured_reports reports;
        reset_cached_file(station, cache);
        EXPECT_EQ(!std::filesystem::exists(cache), c.removed) << c.name;
        // The notice must appear exactly when the cache was removed, and never when it is kept.
        EXPECT_EQ(reports.text().find("Removing old cached channel file due to newer station file") !=
                      std::string::npos,
                  c.removed)
            << c.name;
    }
    // Empty or missing paths: nothing is examined or removed.
    test_support::write_file(cache, "c");
    // At time 1 the cache is older than any real station file, so it survives here only because
    // the station path is empty or missing.
    set_modification_time(cache, 1);
    reset_cached_file("", cache);
    reset_cached_file(scratch / "missing.nc", cache);
    EXPECT_TRUE(std::filesystem::exists(cache));
    // With an empty cache path there is nothing to check, and the call simply has to return
    // without throwing.
    reset_cached_file(station, "");
}

TEST_F(Channel_values, ResetNeverRemovesADirectory)
{
    // An empty cache path once became the root prefix itself, a directory
    // full of the user's data.
    const std::string station = scratch / "stations.nc";
    const std::string data = scratch / "data";
    test_support::write_file(data + "/keep.txt", "user data");
    test_support::write_file(station, "s");
    // The directory is older than the station file, so only the regular-file check stands between
    // it and removal.
    set_modification_time(data, 1000);
    set_modification_time(station, 2000);
    const auto raised = test_support::thrown_by([&] { reset_cached_file(station, data); });
    EXPECT_EQ(raised.body, "Cached channel file \"" + data + "\" is not a regular file and is never removed");
    EXPECT_EQ(raised.trace, std::vector<std::string>{"reset_cached_file"});
    EXPECT_TRUE(std::filesystem::exists(data + "/keep.txt"));
}

TEST_F(Channel_values, AFailedRemovalIsAnError)
{
    const std::string station = scratch / "stations.nc";
    const std::string locked = scratch / "locked";
    const std::string cache = locked + "/cache.nc";
    test_support::write_file(station, "s");
    test_support::write_file(cache, "c");
    set_modification_time(cache, 1000);
    set_modification_time(station, 2000);
    // A directory without write permission stops everyone but root; root is
    // stopped by an immutable file, where the file system allows one.
    const bool immutable = geteuid() == 0;
    if (immutable) {
        if (test_support::run_command("chattr +i " + test_support::quote(cache)).status != 0)
            GTEST_SKIP() << "no immutable files here to make a removal fail as root";
    } else {
        // Mode 0555 takes away write permission on the directory, so the entry for cache.nc cannot
        // be unlinked.
        ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
    }
    test_support::Captured_reports reports;
    const auto raised = test_support::thrown_by([&] { reset_cached_file(station, cache); });
    // Permissions are restored right after the attempt, so the scratch files can be removed
    // afterwards.
    if (immutable)
        test_support::run_command("chattr -i " + test_support::quote(cache));
    else
        chmod(locked.c_str(), 0755);
    // The check uses find rather than equality because the message may carry more text after the
    // path.
    EXPECT_NE(raised.body.find("Unable to remove old cached channel file \"" + cache + "\""), std::string::npos)
        << raised.body;
    EXPECT_TRUE(std::filesystem::exists(cache));
}

}  // namespace
