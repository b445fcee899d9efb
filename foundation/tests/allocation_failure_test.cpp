// A failed allocation becomes an error naming the variable and the file.
#include "foundation/allocation_failure.h"

#include "test_support/failure.h"

#include <gtest/gtest.h>

#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

TEST(AllocationFailure, NamesTheVariableAndTheFile)
{
    const std::string text = "Not enough memory for variable \"feature_id\" of file \"/data/a b.nc\"";
    test_support::expect_failure(
        [] { Common::name_allocation_failure("feature_id", "/data/a b.nc", [] { throw std::bad_alloc(); }); }, text);
    // An array length the library cannot even express is a failed allocation too.
    test_support::expect_failure(
        [] {
            Common::name_allocation_failure("feature_id", "/data/a b.nc",
                                            [] { throw std::bad_array_new_length(); });
        },
        text);
    // More elements than a container can hold is the same shortage.
    test_support::expect_failure(
        [] {
            Common::name_allocation_failure("feature_id", "/data/a b.nc", [] {
                std::vector<double> values;
                values.resize(std::numeric_limits<std::size_t>::max() / 2);
            });
        },
        text);
}

TEST(AllocationFailure, PassesResultsAndOtherErrors)
{
    EXPECT_EQ(Common::name_allocation_failure("v", "f", [] { return std::vector<int>(3, 1); }),
              (std::vector<int>{1, 1, 1}));
    test_support::expect_failure(
        [] { Common::name_allocation_failure("v", "f", [] { throw Error_message("other"); }); }, "other");
    EXPECT_THROW(Common::name_allocation_failure("v", "f", [] { throw std::out_of_range("index"); }),
                 std::out_of_range);
}
