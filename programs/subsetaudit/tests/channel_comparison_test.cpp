/*
 * Tests of Channel_manager on a scratch tree holding a six-station national station file (11 to
 * 16) and an abrfc list of 13, 11 and 15, with each test writing its own regional file from
 * channel_cdl. A run is one process call over one regional and one national file. Each test then
 * checks the validated files, the unaudited count, the last captured report with its trace, and
 * the processed-files list. Files stopped by an error must stay unrecorded, while identical files
 * are recorded and passed over later. The last test calls validate<T> directly to fix how each
 * element type is compared and printed.
 */
#include "programs/subsetaudit/channel_manager.h"

#include "audit_fixture.h"
#include "test_support/messages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

namespace {

// The two names differ only in abrfc against conus; a national name of another cycle, as in
// NoPairingIsReportedOnce, pairs with nothing.
const std::string rfc_name = "output/hbq.t06z.short_range.channel_rt.f001.abrfc.nc";
const std::string conus_name = "input/hbq.t06z.short_range.channel_rt.f001.conus.nc";

// Joins with ", " as a CDL data list needs; no values give an empty text.
std::string joined(const std::vector<std::string>& values)
{
    std::string text;
    for (const auto& value : values)
        text += (text.empty() ? "" : ", ") + value;
    return text;
}

// A channel file of stations with their series; the series of station k is
// (k, k + 0.5) unless changed.
std::string channel_cdl(const std::vector<int>& ids, bool own_ids, const std::string& type = "float", int times = 2,
                        const std::map<int, std::string>& changed = {}, const std::string& variable = "streamflow")
{
    std::vector<std::string> id_texts, values;
    for (const int id : ids) {
        id_texts.push_back(std::to_string(id));
        const auto change = changed.find(id);
        // A changed station's text replaces all its values and is written as given, so it must
        // hold one value per time step itself, as "11, 2.25" does for two steps.
        if (change != changed.end()) {
            values.push_back(change->second);
            continue;
        }
        values.push_back(std::to_string(id));
        // Station 13 with two steps gives "13, 13.5"; any other step count writes only the integer
        // value per station.
        if (times == 2) values.push_back(std::to_string(id) + ".5");
    }
    std::string cdl = "netcdf channel {\ndimensions:\n feature_id = " + std::to_string(ids.size()) +
                      " ;\n time = " + std::to_string(times) + " ;\nvariables:\n";
    // Without own_ids the file has no feature_id variable, like the national files here, whose
    // rows follow the station file's identifiers.
    if (own_ids) cdl += " int feature_id(feature_id) ;\n";
    cdl += " " + type + " " + variable + "(feature_id, time) ;\ndata:\n";
    if (own_ids) cdl += " feature_id = " + joined(id_texts) + " ;\n";
    cdl += " " + variable + " = " + joined(values) + " ;\n}\n";
    return cdl;
}

class Channel_comparison : public testing::Test {
protected:
    // The region list starts with its header word and is not in numeric order, so the regional
    // order 13, 11, 15 is what the tests see. The capture is cleared last, so nothing reported
    // during setup counts.
    Channel_comparison()
    {
        tree.netcdf("support/stations.nc",
                    "netcdf stations {\ndimensions:\n feature_id = 6 ;\nvariables:\n"
                    " int feature_id(feature_id) ;\ndata:\n"
                    " feature_id = 11, 12, 13, 14, 15, 16 ;\n}\n");
        tree.text("support/rfc_station_ids/vorn_abrfc_station_ids.csv", "HBQLink\n13\n11\n15\n");
        national(channel_cdl({11, 12, 13, 14, 15, 16}, false));
        // Tests that want a run to read the processed list afresh make a new Log_manager the same
        // way.
        log = std::make_shared<Log_manager>("SUBSETAUDIT", "subauditing.log", tree.environment);
        properties = std::make_shared<Configuration_properties>(tree.path("config/subaudit.config"));
        capture.clear();
    }

    // Both keep the built path, which run, expect_stopped and with_paths use.
    std::string national(const std::string& cdl) { return conus = tree.netcdf(conus_name, cdl); }
    std::string regional(const std::string& cdl) { return rfc = tree.netcdf(rfc_name, cdl); }

    // One run over the regional and national file; the validated files.
    std::vector<std::string> run(double fraction = 1.0, unsigned long max_tests = ULONG_MAX)
    {
        // The defaults, a fraction of 1 and no maximum, compare every listed station; validated
        // gives the regional files found identical.
        Channel_manager manager("streamflow", log, tree.environment, properties);
        manager.process({rfc}, {conus}, fraction, max_tests);
        return manager.validated();
    }

    // One run over the regional and national file in which an error stops
    // the regional file: it is neither validated nor recorded, and counts as
    // unaudited; the last report is body (see with_paths) under the run.
    void expect_stopped(const std::string& body)
    {
        Channel_manager manager("streamflow", log, tree.environment, properties);
        manager.process({rfc}, {conus}, 1.0, ULONG_MAX);
        EXPECT_TRUE(manager.validated().empty());
        EXPECT_EQ(manager.unaudited(), 1u);
        EXPECT_EQ(last_body(), with_paths(body));
        EXPECT_EQ(last_trace(), std::vector<std::string>{"Channel_manager::process"});
        EXPECT_EQ(tree.processed_list(), "");
    }

    std::string last_body() const
    {
        // A placeholder, so a failed expectation prints readable text instead of reading past an
        // empty list.
        return capture.messages().empty() ? "(nothing reported)" : capture.messages().back().body;
    }
    std::vector<std::string> last_trace() const
    {
        return capture.messages().empty() ? std::vector<std::string>{} : capture.messages().back().trace;
    }

    // An expected report with "{conus}", "{rfc}" and "{stations}" standing
    // for the paths of this tree's files.
    std::string with_paths(std::string text) const
    {
        const std::pair<std::string, std::string> paths[] = {
            {"{conus}", conus}, {"{rfc}", rfc}, {"{stations}", tree.path("support/stations.nc")}};
        // Each mark is replaced at its first occurrence only.
        for (const auto& [mark, path] : paths)
            if (const auto at = text.find(mark); at != std::string::npos) text.replace(at, mark.size(), path);
        return text;
    }

    test_support::Message_capture capture;
    Audit_testing::Audit_tree tree;
    std::shared_ptr<Log_manager> log;
    std::shared_ptr<Configuration_properties> properties;
    std::string rfc, conus;
};

}  // namespace

TEST_F(Channel_comparison, AnIdenticalFileIsRecordedAndPassedOverByTheNextRun)
{
    regional(channel_cdl({13, 11, 15}, true));
    EXPECT_EQ(run(), std::vector<std::string>{rfc});
    EXPECT_TRUE(capture.messages().empty()) << last_body();
    EXPECT_EQ(tree.processed_list(), rfc + "\n");

    // The next run reads its list and never opens the file again.
    test_support::write_file(rfc, "no longer a netCDF file");
    // The new log manager reads the list written by the first run.
    log = std::make_shared<Log_manager>("SUBSETAUDIT", "subauditing.log", tree.environment);
    EXPECT_TRUE(run().empty());
    EXPECT_TRUE(capture.messages().empty()) << last_body();
    EXPECT_EQ(tree.processed_list(), rfc + "\n");
}

TEST_F(Channel_comparison, TheFirstDifferenceIsReportedAndTheFileNotRecorded)
{
    // Station 11 differs at its second value and 15 at both. Only 11 is reported, in a single
    // message, because comparing the file ends at its first difference in the order 13, 11, 15.
    regional(channel_cdl({13, 11, 15}, true, "float", 2, {{11, "11, 2.25"}, {15, "0, 0"}}));
    EXPECT_TRUE(run().empty());
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(last_body(), "Flow mismatch with RFC file \n " + rfc + "\n and CONUS file \n" + conus +
                               "\n for feature_id 11\nat index 1 ->  conus value : 11.5 rfc value : 2.25\n");
    EXPECT_EQ(last_trace(), std::vector<std::string>{"Channel_manager::validate<T>"});
    EXPECT_EQ(tree.processed_list(), "");
}

TEST_F(Channel_comparison, ANationalFileThatCannotServeTheVariableStopsTheFile)
{
    // Before, every sampled series of such a file came back empty, and the
    // regional file was recorded as identical.
    const struct {
        std::string national;
        std::string body;
    } cases[] = {
        {channel_cdl({11, 12, 13, 14, 15, 16}, false, "float", 2, {}, "other"),
         "Unable to load variable streamflow from CONUS file \n {conus}\n"},
        {"netcdf four {\ndimensions:\n a = 6 ;\n b = 2 ;\n c = 1 ;\n d = 1 ;\nvariables:\n"
         " float streamflow(a, b, c, d) ;\n}\n",
         "Unable to load variable streamflow from CONUS file \n {conus}\n"},
        {channel_cdl({11, 12, 13, 14, 15, 16}, false, "double"),
         "Variable streamflow has netcdf data_type 5 in RFC file \n {rfc}\n but data_type 6 in CONUS file \n "
         "{conus}\n"},
    };
    for (const auto& c : cases) {
        national(c.national);
        regional(channel_cdl({13, 11, 15}, true));
        // Cleared before each case, so expect_stopped sees this case's report and not the last
        // one.
        capture.clear();
        expect_stopped(c.body);
    }
}

TEST_F(Channel_comparison, AVariableWithoutARowForEveryStationStopsTheFile)
{
    // Before, each station beyond the rows was reported alone and passed
    // over, and the file was recorded as identical without its stations
    // being compared.
    const struct {
        std::string national;
        std::string regional;
        std::string body;
    } cases[] = {
        // The national rows follow the station file's six identifiers.
        {channel_cdl({11, 12, 13, 14}, false), channel_cdl({13, 11, 15}, true),
         "Variable streamflow has 4 rows in CONUS file \n {conus}\n but 6 station identifiers\n"},
        {channel_cdl({11, 12, 13, 14, 15, 16}, false),
         "netcdf r {\ndimensions:\n feature_id = 3 ;\n rows = 2 ;\n time = 2 ;\nvariables:\n"
         " int feature_id(feature_id) ;\n float streamflow(rows, time) ;\ndata:\n"
         " feature_id = 13, 11, 15 ;\n streamflow = 13, 13.5, 11, 11.5 ;\n}\n",
         "Variable streamflow has 2 rows in RFC file \n {rfc}\n but 3 station identifiers\n"},
    };
    for (const auto& c : cases) {
        national(c.national);
        regional(c.regional);
        capture.clear();
        expect_stopped(c.body);
        // Exactly one report: no station is reported on its own before the file stops.
        EXPECT_EQ(capture.messages().size(), 1u) << last_body();
    }
}

TEST_F(Channel_comparison, ARegionalVariableThatCannotBeLoadedStopsTheFile)
{
    regional(
        "netcdf four {\ndimensions:\n feature_id = 3 ;\n b = 2 ;\n c = 1 ;\n d = 1 ;\nvariables:\n"
        " int feature_id(feature_id) ;\n float streamflow(feature_id, b, c, d) ;\ndata:\n"
        " feature_id = 13, 11, 15 ;\n}\n");
    EXPECT_TRUE(run().empty());
    EXPECT_EQ(last_body(), "Unable to load variable streamflow from RFC file \n " + rfc + "\n");
    EXPECT_EQ(tree.processed_list(), "");
}

TEST_F(Channel_comparison, StationIdentifiersThatCannotBeReadStopTheFile)
{
    // Before, every sampled feature was reported as not found, its empty
    // series compared as equal, and the file was recorded as identical.
    const std::string stations =
        "netcdf stations {\ndimensions:\n feature_id = 6 ;\nvariables:\n int feature_id(feature_id) ;\ndata:\n"
        " feature_id = 11, 12, 13, 14, 15, 16 ;\n}\n";
    std::string float_ids = channel_cdl({13, 11, 15}, true);
    // Fifteen characters are exactly " int feature_id", so the regional identifiers become float.
    float_ids.replace(float_ids.find(" int feature_id"), 15, " float feature_id");
    std::string other_ids = stations;
    // Twenty-six characters are exactly the declaration, and sixteen on the next line the data
    // head. Together they leave the national station file without a feature_id variable.
    other_ids.replace(other_ids.find("int feature_id(feature_id)"), 26, "int station(feature_id)");
    other_ids.replace(other_ids.find(" feature_id = 11"), 16, " station = 11");
    const struct {
        std::string name;
        std::string properties;
        std::string regional;
        std::string stations;
        std::string body;     // {rfc} and {stations} stand for the paths
        // The float case counts two reports, the library's own about the type and then the stop.
        std::size_t reports;  // all reports of the run
    } cases[] = {
        {"misspelt name", "Setting/STATION_VAR_NAME feature_idx\nSetting/STATION_FILE_NAME stations.nc\n",
         channel_cdl({13, 11, 15}, true), stations, "Unable to load variable feature_idx from RFC file \n {rfc}\n", 1},
        {"no name", "Setting/STATION_FILE_NAME stations.nc\n", channel_cdl({13, 11, 15}, true), stations,
         "Unable to load variable \"\" (key STATION_VAR_NAME of section Setting) from RFC file \n {rfc}\n", 1},
        // The library reports the type, and the file stops.
        {"float identifiers", "Setting/STATION_VAR_NAME feature_id\nSetting/STATION_FILE_NAME stations.nc\n",
         float_ids, stations, "Unable to load variable feature_id from RFC file \n {rfc}\n", 2},
        {"national station file without them",
         "Setting/STATION_VAR_NAME feature_id\nSetting/STATION_FILE_NAME stations.nc\n",
         channel_cdl({13, 11, 15}, true), other_ids,
         "Unable to load variable feature_id from CONUS station file \n {stations}\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both the properties and the station file are rewritten for every case, since an earlier
        // case may have changed either.
        tree.text("config/subaudit.config", c.properties);
        properties = std::make_shared<Configuration_properties>(tree.path("config/subaudit.config"));
        tree.netcdf("support/stations.nc", c.stations);
        regional(c.regional);
        capture.clear();
        expect_stopped(c.body);
        EXPECT_EQ(capture.messages().size(), c.reports) << last_body();
    }
}

// A difference still means the file was compared, so it is not unaudited; only a file stopped by
// an error counts.
TEST_F(Channel_comparison, OnlyFilesStoppedByAnErrorCountAsUnaudited)
{
    const struct {
        std::string name;
        std::string regional;
        std::size_t unaudited;
    } cases[] = {
        {"identical", channel_cdl({13, 11, 15}, true), 0},
        {"a difference", channel_cdl({13, 11, 15}, true, "float", 2, {{11, "0, 0"}}), 0},
        {"no such variable", channel_cdl({13, 11, 15}, true, "float", 2, {}, "other"), 1},
    };
    for (const auto& c : cases) {
        regional(c.regional);
        // The list is emptied and re-read, so a file recorded by an earlier case is not passed
        // over.
        tree.text("logs/subauditing.log", "");
        log = std::make_shared<Log_manager>("SUBSETAUDIT", "subauditing.log", tree.environment);
        Channel_manager manager("streamflow", log, tree.environment, properties);
        manager.process({rfc}, {conus}, 1.0, ULONG_MAX);
        EXPECT_EQ(manager.unaudited(), c.unaudited) << c.name;
    }
}

TEST_F(Channel_comparison, AShorterNationalSeriesIsADifferenceReadNoFurther)
{
    // One national step against two regional steps: index 1 has no national value, which is
    // reported as the series ending.
    national(channel_cdl({11, 12, 13, 14, 15, 16}, false, "float", 1));
    regional(channel_cdl({13, 11, 15}, true));
    EXPECT_TRUE(run().empty());
    EXPECT_EQ(last_body(), "Flow mismatch with RFC file \n " + rfc + "\n and CONUS file \n" + conus +
                               "\n for feature_id 13\nat index 1 ->  conus series ends after 1 values rfc value : "
                               "13.5\n");
}

TEST_F(Channel_comparison, ALongerNationalSeriesIsComparedAsFarAsTheRegionalOne)
{
    // The regional series has one step, so only the first national value is compared and the file
    // is recorded.
    regional(channel_cdl({13, 11, 15}, true, "float", 1));
    EXPECT_EQ(run(), std::vector<std::string>{rfc});
}

TEST_F(Channel_comparison, NothingToCompareRecordsTheFile)
{
    // A maximum of 0, or a fraction that rounds to no feature, tests nothing.
    regional(channel_cdl({13, 11, 15}, true, "float", 2, {{13, "0, 0"}}));
    // Station 13 differs, yet with a maximum of 0 nothing is tested and the file is recorded.
    EXPECT_EQ(run(1.0, 0), std::vector<std::string>{rfc});
    tree.text("logs/subauditing.log", "");
    log = std::make_shared<Log_manager>("SUBSETAUDIT", "subauditing.log", tree.environment);
    // A fraction of 0.1 of three stations is 0.3, which rounds to no station.
    EXPECT_EQ(run(0.1), std::vector<std::string>{rfc});
    // A maximum of 1 with a fraction of 1 tests the first listed feature only.
    tree.text("logs/subauditing.log", "");
    log = std::make_shared<Log_manager>("SUBSETAUDIT", "subauditing.log", tree.environment);
    // The first listed station is 13, which differs, so the file is not validated.
    EXPECT_TRUE(run(1.0, 1).empty());
    regional(channel_cdl({13, 11, 15}, true, "float", 2, {{11, "0, 0"}}));
    // Now 13 is identical and only 11 differs, but 11 is never tested.
    EXPECT_EQ(run(1.0, 1), std::vector<std::string>{rfc});
}

TEST_F(Channel_comparison, ARegionalFileWithoutTheVariableIsAnUnhandledType)
{
    // With no streamflow variable the type read is -1, which process reports as unhandled.
    regional(channel_cdl({13, 11, 15}, true, "float", 2, {}, "other"));
    EXPECT_TRUE(run().empty());
    EXPECT_EQ(last_body(), "Unhandled variable Netcdf data_type -1\nin file " + rfc);
    EXPECT_EQ(last_trace(), std::vector<std::string>{"Channel_manager::process"});
}

TEST_F(Channel_comparison, AFeatureMissingFromTheNationalFileIsNoDifference)
{
    // Identifier 99 is absent from the station file and the national rows; it is reported, and the
    // file is still recorded.
    tree.text("support/rfc_station_ids/vorn_abrfc_station_ids.csv", "13\n99\n11\n");
    regional(channel_cdl({13, 99, 11}, true));
    EXPECT_EQ(run(), std::vector<std::string>{rfc});
    EXPECT_EQ(last_body(), "feature_id 99 not found in file  " + conus);
}

TEST_F(Channel_comparison, NoPairingIsReportedOnce)
{
    regional(channel_cdl({13, 11, 15}, true));
    Channel_manager manager("streamflow", log, tree.environment, properties);
    // A t07z national name pairs with no t06z regional file, and the run gives a single report.
    manager.process({rfc}, {tree.path("input/hbq.t07z.short_range.channel_rt.f001.conus.nc")}, 1.0, ULONG_MAX);
    EXPECT_EQ(last_body(),
              "Found no valid matches between CONUS (input) and RFC (output) files \n"
              " tried to match at least one of the files found in the output directory \n"
              " to at least one of the files found in the input directory ");
}

TEST_F(Channel_comparison, ValuesOfEachTypeComparedAndWritten)
{
    // The first vector is the national series and the second the regional one, as the message
    // order shows.
    Channel_manager manager("v", log, tree.environment, properties);
    const std::string head =
        "Flow mismatch with RFC file \n r.nc\n and CONUS file \nc.nc\n for feature_id 7\nat index ";
    // An empty tail: the series are equal and nothing is reported.
    auto check = [&](bool equal, const std::string& tail) {
        EXPECT_EQ(equal, tail.empty()) << tail;
        if (tail.empty()) {
            EXPECT_TRUE(capture.messages().empty()) << last_body();
        } else {
            ASSERT_EQ(capture.messages().size(), 1u) << tail;
            EXPECT_EQ(last_body(), head + tail);
        }
        capture.clear();
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Character types print as characters, so 65 and 66 appear as A and B; the first equal pair
    // passes and index 1 is reported.
    check(manager.validate<signed char>({65, 66}, {65, 67}, 7, "r.nc", "c.nc"),
          "1 ->  conus value : B rfc value : C\n");
    check(manager.validate<unsigned char>({65}, {66}, 7, "r.nc", "c.nc"), "0 ->  conus value : A rfc value : B\n");
    check(manager.validate<char>({'x'}, {'y'}, 7, "r.nc", "c.nc"), "0 ->  conus value : x rfc value : y\n");
    check(manager.validate<short>({-300}, {-301}, 7, "r.nc", "c.nc"), "0 ->  conus value : -300 rfc value : -301\n");
    check(manager.validate<unsigned long>({18000000000000000000UL}, {1}, 7, "r.nc", "c.nc"),
          "0 ->  conus value : 18000000000000000000 rfc value : 1\n");
    // NaN never equals NaN, so equal NaNs at index 1 count as a difference.
    check(manager.validate<float>({1.5f, nan}, {1.5f, nan}, 7, "r.nc", "c.nc"),
          "1 ->  conus value : nan rfc value : nan\n");
    // -0.0 compares equal to 0.0, so nothing is reported.
    check(manager.validate<float>({0.0f, 1234567.0f}, {-0.0f, 1234567.0f}, 7, "r.nc", "c.nc"), "");
    // Doubles print with six significant digits, so 0.1234567891 shows as 0.123457.
    check(manager.validate<double>({2.25}, {0.1234567891}, 7, "r.nc", "c.nc"),
          "0 ->  conus value : 2.25 rfc value : 0.123457\n");
    check(manager.validate<double>({1e20}, {-0.0}, 7, "r.nc", "c.nc"), "0 ->  conus value : 1e+20 rfc value : -0\n");
    check(manager.validate<std::string>({"ab"}, {"abc"}, 7, "r.nc", "c.nc"),
          "0 ->  conus value : ab rfc value : abc\n");
    // The comparison runs only as far as the regional series, so an extra national value is not a
    // difference.
    check(manager.validate<std::string>({"same", "x"}, {"same"}, 7, "r.nc", "c.nc"), "");
    // Control bytes of the files are shown escaped, never sent as they are.
    check(manager.validate<signed char>({0}, {27}, 7, "r.nc", "c.nc"), "0 ->  conus value : \\x00 rfc value : \\x1b\n");
    check(manager.validate<std::string>({"a\x03"}, {"a\r\n"}, 7, "r.nc", "c.nc"),
          "0 ->  conus value : a\\x03 rfc value : a\\x0d\\x0a\n");
    // An empty regional series compares nothing and so counts as equal.
    check(manager.validate<int>({1, 2, 3}, {}, 7, "r.nc", "c.nc"), "");
}
