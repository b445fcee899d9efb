// The lists of percentile flows by feature id.
#include "programs/flowranks/percentile_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Copies the span into a vector so that gtest compares the contents and prints them on failure.
std::vector<float> list(std::span<const float> values) { return {values.begin(), values.end()}; }

}  // namespace

TEST(Flowranks_percentile_lists, EveryOrderOfSixValuesComesOutSorted)
{
    // Two equal values, so that ties are sorted too.
    std::vector<float> values = {-9999.0f, 1.5f, 1.5f, 2.0f, 30.0f, 400.0f};
    // values starts in ascending order, so it doubles as the expected result, and next_permutation
    // from there steps through each of the 360 distinct orders before returning false.
    const std::vector<float> sorted = values;
    const std::vector<int> ids = {7, 8};
    do {
        Percentile_lists lists;
        lists.index_columns(ids, 6);
        for (std::size_t value = 0; value < 6; ++value) {
            lists.set(0, value, values[value]);
            // Column 1 receives the reverse order and is checked through column_list, the plain
            // path.
            lists.set(1, value, values[5 - value]);
        }
        lists.sort_lists();
        ASSERT_EQ(list(lists.find(7)), sorted);
        ASSERT_EQ(list(lists.column_list(1)), sorted);
    } while (std::next_permutation(values.begin(), values.end()));
}

TEST(Flowranks_percentile_lists, AnIdHeadingSeveralColumnsGathersTheirValues)
{
    // Not ascending, so the station index is used; 7 heads columns 0, 2 and 4.
    const std::vector<int> ids = {7, 8, 7, 9, 7};
    Percentile_lists lists;
    lists.index_columns(ids, 2);
    for (std::size_t column = 0; column < ids.size(); ++column)
        for (std::size_t value = 0; value < 2; ++value)
            lists.set(column, value, static_cast<float>(10 * column + value));
    lists.sort_lists();
    // Column c holds 10c and 10c + 1, so 7 gathers columns 0, 2 and 4.
    const std::vector<float> seven = {0, 1, 20, 21, 40, 41};
    EXPECT_EQ(list(lists.find(7)), seven);
    for (const std::size_t column : {0, 2, 4}) EXPECT_EQ(list(lists.column_list(column)), seven);
    EXPECT_EQ(list(lists.find(8)), (std::vector<float>{10, 11}));
    // 6 lies below every id and 10 above every id.
    EXPECT_TRUE(lists.find(6).empty());
    EXPECT_TRUE(lists.find(10).empty());

    // Removing 7 marks only column 0, yet column 2 answers empty through find; removing 12345,
    // which is absent, changes nothing.
    lists.remove(7);
    lists.remove(9);
    lists.remove(12345);
    EXPECT_TRUE(lists.find(7).empty());
    EXPECT_TRUE(lists.column_list(2).empty());
    EXPECT_TRUE(lists.find(9).empty());
    EXPECT_TRUE(lists.column_list(3).empty());
    EXPECT_EQ(list(lists.column_list(1)), (std::vector<float>{10, 11}));
}

TEST(Flowranks_percentile_lists, ManyIdsInAscendingOrderOrNot)
{
    // Ids a multiple of a large power of two apart share their low bits.
    std::vector<int> ascending;
    // Ascending, so these ids are found by bisection.
    for (int i = 0; i < 5000; ++i) ascending.push_back(i * 65536 - 100000);
    std::vector<int> scrambled = ascending;
    // Swapping column i with its mirror for every seventh i breaks the order without repeating an
    // id, so the index is used.
    for (std::size_t i = 0; i < scrambled.size(); i += 7) std::swap(scrambled[i], scrambled[scrambled.size() - 1 - i]);
    for (const std::vector<int>* ids : {&ascending, &scrambled}) {
        Percentile_lists lists;
        lists.index_columns(*ids, 1);
        for (std::size_t column = 0; column < ids->size(); ++column)
            lists.set(column, 0, static_cast<float>(column));
        lists.sort_lists();
        for (std::size_t column = 0; column < ids->size(); ++column)
            ASSERT_EQ(list(lists.find((*ids)[column])), std::vector<float>{static_cast<float>(column)});
        // -999 falls between two ids, -100001 and the third value sit just outside the first and
        // last ids, and the limits test the extremes.
        for (const int absent : {-999, -100001, 4999 * 65536 - 99999, INT32_MIN, INT32_MAX})
            EXPECT_TRUE(lists.find(absent).empty()) << absent;
        // Both vectors hold the same ids, so ascending[10] is present in each; its neighbour must
        // survive.
        lists.remove(ascending[10]);
        lists.remove(-999);
        EXPECT_TRUE(lists.find(ascending[10]).empty());
        EXPECT_EQ(list(lists.find(ascending[11])).size(), 1u);
    }
}
