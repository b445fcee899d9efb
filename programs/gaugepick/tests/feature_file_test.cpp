// The station list: what it accepts and how it refuses the rest.
#include "programs/gaugepick/gaugepick.h"

#include "foundation/user_message.h"
#include "test_support/program_test_support.h"

#include <gtest/gtest.h>

// The list mixes every accepted form: the header word twice, blank space (space, CR, tab) around
// ids, a leading plus, a repeated 12, and both ends of the int32 range. The expected vector keeps
// repeats and list order; -2147483647 - 1 stays an int where the literal 2147483648 would not.
TEST(FeatureFile, ReadsIdsInOrderSkippingTheHeaderWord)
{
    test_support::Scratch_directory directory;
    test_support::write_file(directory / "list.csv",
                             "HBQLink\n 12 \n+7\r\n-2147483648\n12\nHBQLink\n\t2147483647");
    EXPECT_EQ(read_feature_file(directory / "list.csv"),
              (std::vector<int32_t>{12, 7, -2147483647 - 1, 12, 2147483647}));
}

TEST(FeatureFile, RefusesLinesThatAreNoWholeId)
{
    test_support::Scratch_directory directory;
    // The line as refused, without the blank space around it.
    const std::pair<std::string, std::string> cases[] = {
        {"hbqlink", "hbqlink"}, {"1,2", "1,2"},   {"1.5", "1.5"}, {"0x10", "0x10"}, {"2147483648", "2147483648"},
        {"", ""},               {"  \t", ""},     {" 12 13\r", "12 13"},
        // Quoted in part, and marked.
        {std::string(5000, '9'), std::string(200, '9') + "... (cut, 5000 bytes in all)"},
    };
    for (const auto& [line, shown] : cases) {
        // Each refused line sits third, after the header and 5, so the reported line number counts
        // the header word. Lowercase hbqlink shows that the word is matched by case, and
        // 2147483648 is one past the int32 maximum.
        test_support::write_file(directory / "list.csv", "HBQLink\n5\n" + line + "\n6\n");
        test_support::expect_failure([&] { read_feature_file(directory / "list.csv"); },
                                     "Unable to cast \"" + shown + "\"\nLine 3 of file \"" + (directory / "list.csv") +
                                         "\"",
                                     {"main::read_feature_file"}, line);
    }
    test_support::expect_failure([&] { read_feature_file(directory / "absent.csv"); },
                                 "Could not open the file at " + (directory / "absent.csv"),
                                 {"main::read_feature_file"});
}
