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
        try {
            read_feature_file(directory / "list.csv");
            ADD_FAILURE() << line;
        } catch (const User_message& message) {
            std::string trimmed = line;
            trimmed.erase(0, trimmed.find_first_not_of(' '));
            EXPECT_EQ(message.get_message_body(), "Unable to cast \"" + trimmed + "\"");
            EXPECT_EQ(*message.trace_begin(), "main::read_feature_file");
        }
    }
    try {
        read_feature_file(directory / "absent.csv");
        ADD_FAILURE();
    } catch (const User_message& message) {
        EXPECT_EQ(message.get_message_body(), "Could not open the file at " + (directory / "absent.csv"));
    }
}
