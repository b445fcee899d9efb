// The station-id list both the gauge extracts and the regional audits read:
// what it accepts, what it refuses and how it names the refusal.
#include "foundation/station_list.h"

#include "test_support/program_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>

using test_support::expect_failure;
using test_support::Scratch_directory;
using test_support::write_file;

TEST(Station_list, IdsInFileOrderWithoutHeaderWordsOrBlankSpace)
{
    Scratch_directory directory;
    const struct {
        std::string content;
        std::vector<std::int32_t> ids;
    } cases[] = {
        {"HBQLink\n 12 \n+7\r\n-2147483648\n12\nHBQLink\n\t2147483647", {12, 7, -2147483647 - 1, 12, 2147483647}},
        {"5\n6\n", {5, 6}},
        {"HBQLink\n", {}},
        {"", {}},
        // The byte-order mark a spreadsheet writes in front of the file.
        {"\xEF\xBB\xBFHBQLink\n12\n", {12}},
        {"\xEF\xBB\xBF" "12\n13", {12, 13}},
    };
    for (const auto& c : cases) {
        write_file(directory / "list.csv", c.content);
        EXPECT_EQ(Common::read_station_list(directory / "list.csv"), c.ids) << c.content;
    }
}

TEST(Station_list, RefusedLineQuotedReadablyWithoutTrace)
{
    Scratch_directory directory;
    const std::pair<std::string, std::string> cases[] = {
        {"hbqlink", "hbqlink"},
        {"1,2", "1,2"},
        {"1.5", "1.5"},
        {"0x10", "0x10"},
        {"2147483648", "2147483648"},
        {"-2147483649", "-2147483649"},
        {"", ""},
        {"  \t", ""},
        {" 12 13\r", "12 13"},
        {std::string(200, '9'), std::string(200, '9')},
        {std::string(5000, '9'), std::string(200, '9') + "... (cut, 5000 bytes in all)"},
        // A byte-order mark is skipped only in front of the file.
        {"\xEF\xBB\xBF" "12", "\xEF\xBB\xBF" "12"},
    };
    const std::string list = directory / "list.csv";
    for (const auto& [line, shown] : cases) {
        write_file(list, "HBQLink\n5\n" + line + "\n6\n");
        expect_failure([&] { Common::read_station_list(list); },
                       "Unable to cast \"" + shown + "\"\nLine 3 of file \"" + list + "\"", {}, line);
    }
    // Lines are counted from 1, the one holding a byte-order mark included.
    write_file(list, "\xEF\xBB\xBF" "1x\n");
    expect_failure([&] { Common::read_station_list(list); }, "Unable to cast \"1x\"\nLine 1 of file \"" + list + "\"");
}

TEST(Station_list, UnopenedAndUnreadFilesNamed)
{
    Scratch_directory directory;
    expect_failure([&] { Common::read_station_list(directory / "absent.csv"); },
                   "Could not open the file at " + (directory / "absent.csv"));
    // A directory opens as a stream but gives no line: it must not pass for
    // an empty list.
    expect_failure([&] { Common::read_station_list(directory.path()); },
                   "Could not read the file at " + directory.path());
}
