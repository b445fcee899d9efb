#include "foundation/allocation_failure.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

TEST(NameAllocationFailure, AFailedAllocationSaysWhatItWasFor)
{
    int words_built = 0;
    const auto words = [&] {
        ++words_built;
        return std::string("read variable \"feature_id\" of 1000000000 values from /data/stations.nc");
    };
    try {
        Common::name_allocation_failure(words, []() -> int { throw std::bad_alloc(); });
        FAIL() << "nothing thrown";
    } catch (const Error_message& message) {
        EXPECT_EQ(message.get_message_body(),
                  "Not enough memory to read variable \"feature_id\" of 1000000000 values from /data/stations.nc");
        EXPECT_TRUE(message.empty_trace());
    }
    // An array length the library cannot even express is a failed allocation too.
    EXPECT_THROW(Common::name_allocation_failure(words, [] { throw std::bad_array_new_length(); }), Error_message);
    EXPECT_EQ(words_built, 2);
}

TEST(NameAllocationFailure, AnythingElsePassesUnchangedAndTheWordsAreNeverBuilt)
{
    int words_built = 0;
    const auto words = [&] {
        ++words_built;
        return std::string("never");
    };
    EXPECT_EQ(Common::name_allocation_failure(words, [] { return 7; }), 7);
    EXPECT_THROW(Common::name_allocation_failure(words, [] { throw std::length_error("too long"); }),
                 std::length_error);
    try {
        Common::name_allocation_failure(words, [] { throw Error_message("Variable x was not found in f.nc"); });
        FAIL() << "nothing thrown";
    } catch (const Error_message& message) {
        EXPECT_EQ(message.get_message_body(), "Variable x was not found in f.nc");
    }
    EXPECT_EQ(words_built, 0);
}
