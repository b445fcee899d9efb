/*
 * Tests three pieces. RFC_handler translates two-letter region codes to region values and back.
 * Reader_station_csv reads a station-id CSV into integers. RFC_station finds and keeps each
 * region's station list under support/rfc_station_ids through the tree's environment. The CSV
 * tests pin which lines parse as whole integers, how a bad line is quoted, and that failures are
 * thrown as Error_message with main::read_station_file first in the trace. The station-list tests
 * show that a list is read once and kept in memory, and that nothing is stored when a read fails.
 */
#include "foundation/user_message.h"
#include "programs/subsetaudit/rfc_station.h"
#include "streamflow/filesystem_helper.h"

#include "audit_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

// A code matches only as exactly two letters, in any letter case. A full name, a trailing space,
// the empty string or an unknown pair gives UNKNOWN.
TEST(Region_codes, CodesAndRegionsBothWays)
{
    RFC_handler handler;
    const struct {
        std::string code;
        RfcAbbrev::ENUM region;
    } cases[] = {{"ab", RfcAbbrev::AB},       {"AB", RfcAbbrev::AB},    {"Ab", RfcAbbrev::AB},
                 {"WG", RfcAbbrev::WG},       {"lm", RfcAbbrev::LM},    {"abrfc", RfcAbbrev::UNKNOWN},
                 {"ab ", RfcAbbrev::UNKNOWN}, {"", RfcAbbrev::UNKNOWN}, {"wgrfc", RfcAbbrev::UNKNOWN},
                 {"xx", RfcAbbrev::UNKNOWN}};
    for (const auto& c : cases)
        EXPECT_EQ(handler.rfc_enum_val(c.code), c.region) << c.code;

    EXPECT_EQ(handler.rfc_string_val(RfcAbbrev::LM, StringOptions::UPPER), "LM");
    EXPECT_EQ(handler.rfc_string_val(RfcAbbrev::LM, StringOptions::LOWER), "lm");
    // UNKNOWN and an out-of-range value such as -3 both give an empty string.
    EXPECT_EQ(handler.rfc_string_val(RfcAbbrev::UNKNOWN, StringOptions::UPPER), "");
    EXPECT_EQ(handler.rfc_string_val(static_cast<RfcAbbrev::ENUM>(-3), StringOptions::LOWER), "");
    // Enum values 0 to 11 each survive the round trip through their upper-case code.
    for (int value = 0; value < 12; ++value) {
        const auto region = static_cast<RfcAbbrev::ENUM>(value);
        EXPECT_EQ(handler.rfc_enum_val(handler.rfc_string_val(region, StringOptions::UPPER)), region);
    }
}

TEST(Station_csv, ReadsWholeIntegersAndSkipsTheHeaderWord)
{
    Audit_testing::Audit_tree tree;
    // Accepted here: a leading space, a trailing carriage return, a plus sign, the header word
    // again anywhere, a last line without a newline, and both int limits.
    tree.text("ids.csv", "HBQLink\n 42\n43\r\n+44\n-45\nHBQLink\n2147483647\n-2147483648");
    EXPECT_EQ(Reader_station_csv().read_station_file(tree.path("ids.csv")),
              (std::vector<int>{42, 43, 44, -45, 2147483647, -2147483648}));
    tree.text("header.csv", "HBQLink\n");
    EXPECT_TRUE(Reader_station_csv().read_station_file(tree.path("header.csv")).empty());
}

// Refused here: decimals, hex, inner spaces, commas, a lower-case header word, one past the int
// maximum, and empty or blank lines, including a trailing blank line. Line numbers count from 1. A
// 200-character line is quoted whole, while a longer one is cut at 200 characters with its full
// length given.
TEST(Station_csv, RefusesLinesThatAreNoWholeInteger)
{
    Audit_testing::Audit_tree tree;
    const struct {
        std::string content;
        std::string shown;
        int line;
    } cases[] = {{"1\n42.0\n", "42.0", 2}, {"4 2\n", "4 2", 1},         {"0x2A\n", "0x2A", 1},
                 {"2147483648\n", "2147483648", 1}, {"1\n\n2\n", "", 2}, {"  \n", "", 1},
                 {"1\n2\n\n", "", 3},   {"hbqlink\n", "hbqlink", 1}, {"12,13\n", "12,13", 1},
                 // A bad line is quoted up to a readable length, the cut
                 // marked: a 1 MB line stays out of the report.
                 {std::string(200, 'x') + "\n", std::string(200, 'x'), 1},
                 {"1\n" + std::string(1'000'000, '9') + "\n",
                  std::string(200, '9') + "... (cut, 1000000 bytes in all)", 2}};
    for (const auto& c : cases) {
        tree.text("bad.csv", c.content);
        try {
            Reader_station_csv().read_station_file(tree.path("bad.csv"));
            ADD_FAILURE() << "accepted " << c.content;
        } catch (const Error_message& error) {
            EXPECT_EQ(error.get_message_body(), "Unable to cast \"" + c.shown + "\"\nLine " + std::to_string(c.line) +
                                                    " of file \"" + tree.path("bad.csv") + "\"");
            ASSERT_FALSE(error.empty_trace());
            EXPECT_EQ(*error.trace_begin(), "main::read_station_file");
        }
    }
    // A missing file is an error, not an empty list.
    try {
        Reader_station_csv().read_station_file(tree.path("missing.csv"));
        ADD_FAILURE() << "a missing file was read";
    } catch (const Error_message& error) {
        EXPECT_EQ(error.get_message_body(), "Could not open the file at " + tree.path("missing.csv"));
    }
}

TEST(Region_station_lists, FoundByCodeAndKeptPerRegion)
{
    Audit_testing::Audit_tree tree;
    tree.text("support/rfc_station_ids/vorn_abrfc_station_ids.csv", "HBQLink\n1\n2\n");
    tree.text("support/rfc_station_ids/vorn_cbrfc_station_ids.csv", "HBQLink\n3\n");
    tree.text("support/rfc_station_ids/vorn_ABRFC_upper.csv", "7\n");         // letter case differs
    tree.text("support/rfc_station_ids/other_cnrfc_station_ids.csv", "8\n");  // no "vorn"
    tree.text("support/rfc_station_ids/vorn_cnrfc_station_ids.txt", "9\n");   // no ".csv"

    // The second argument of get_rfc_stationids says whether to load the list from disk when it is
    // not yet stored. With false, only what is already stored is returned.
    RFC_station stations(tree.environment);
    EXPECT_TRUE(stations.get_rfc_stationids(RfcAbbrev::AB, false).empty());  // not loaded yet
    EXPECT_EQ(stations.get_rfc_stationids(RfcAbbrev::AB, true), (std::vector<int>{1, 2}));
    EXPECT_EQ(stations.get_rfc_stationids(RfcAbbrev::CB, true), (std::vector<int>{3}));
    // Neither cnrfc file qualifies, so CN gives an empty list without an error.
    EXPECT_TRUE(stations.get_rfc_stationids(RfcAbbrev::CN, true).empty());

    // Answered from memory once loaded: a changed file is not read again.
    tree.text("support/rfc_station_ids/vorn_abrfc_station_ids.csv", "5\n");
    EXPECT_EQ(stations.get_rfc_stationids(RfcAbbrev::AB, true), (std::vector<int>{1, 2}));
    // A fresh RFC_station reads the changed file, so stored lists belong to one object only.
    EXPECT_EQ(RFC_station(tree.environment).get_rfc_stationids(RfcAbbrev::AB, true), (std::vector<int>{5}));
}

// When two files match, the one read depends on directory listing order. The test therefore asks
// Filesystem_helper for that order and expects the value from the file listed last.
TEST(Region_station_lists, TheLastListedOfTwoMatchingFilesIsRead)
{
    Audit_testing::Audit_tree tree;
    tree.text("support/rfc_station_ids/vorn_cbrfc_a.csv", "1\n");
    tree.text("support/rfc_station_ids/vorn_cbrfc_b.csv", "2\n");
    const auto listed =
        Filesystem_helper().getfilelist(tree.path("support/rfc_station_ids"), false, {"vorn"}, {}, ".csv");
    ASSERT_EQ(listed.size(), 2u);
    const int expected = listed.back().ends_with("_a.csv") ? 1 : 2;
    EXPECT_EQ(RFC_station(tree.environment).get_rfc_stationids(RfcAbbrev::CB, true), (std::vector<int>{expected}));
}

TEST(Region_station_lists, AnUnreadableListLeavesNothingStored)
{
    Audit_testing::Audit_tree tree;
    tree.text("support/rfc_station_ids/vorn_nerfc.csv", "1\nx\n");
    RFC_station stations(tree.environment);
    test_support::expect_failure(
        [&] { stations.get_rfc_stationids(RfcAbbrev::NE, true); },
        "Unable to cast \"x\"\nLine 2 of file \"" + tree.path("support/rfc_station_ids/vorn_nerfc.csv") + "\"",
        {"main::read_station_file"});
    // After the throw, asking without loading returns empty, so a failed read leaves no partial
    // list behind.
    EXPECT_TRUE(stations.get_rfc_stationids(RfcAbbrev::NE, false).empty());
}

TEST(Station_csv, AFileThatCannotBeReadIsNoEmptyList)
{
    Audit_testing::Audit_tree tree;
    tree.text("lists/ids.csv", "1\n");
    // A directory opens but cannot be read, which gives "Could not read" instead of an empty list.
    test_support::expect_failure([&] { Reader_station_csv().read_station_file(tree.path("lists")); },
                                 "Could not read the file at " + tree.path("lists"), {"main::read_station_file"});
}
