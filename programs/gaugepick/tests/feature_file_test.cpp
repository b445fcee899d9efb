// The station list: what it accepts and how it refuses the rest.
#include "programs/gaugepick/gaugepick.h"

#include "foundation/user_message.h"
#include "test_support/program_test_support.h"

#include <gtest/gtest.h>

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
    for (const std::string line : {"hbqlink", "1,2", "1.5", "0x10", "2147483648", "", "  ", "12 13"}) {
        test_support::write_file(directory / "list.csv", "HBQLink\n5\n" + line + "\n6\n");
        std::string trimmed = line;
        trimmed.erase(0, trimmed.find_first_not_of(' '));
        test_support::expect_failure([&] { read_feature_file(directory / "list.csv"); },
                                     "Unable to cast \"" + trimmed + "\"", {"main::read_feature_file"}, line);
    }
    test_support::expect_failure([&] { read_feature_file(directory / "absent.csv"); },
                                 "Could not open the file at " + (directory / "absent.csv"),
                                 {"main::read_feature_file"});
}
