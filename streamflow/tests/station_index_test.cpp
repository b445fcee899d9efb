#include "streamflow/station_base.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <unordered_map>

namespace {

// The position of the first equal identifier, as a plain search gives it.
void expect_first_positions(const std::vector<int>& identifiers, const std::vector<int>& absent)
{
    const Station_index index(identifiers);
    std::unordered_map<int, std::int64_t> first;
    for (std::size_t k = 0; k < identifiers.size(); ++k) first.emplace(identifiers[k], static_cast<std::int64_t>(k));
    for (const auto& [id, position] : first) ASSERT_EQ(index.find(id), position) << id;
    for (const int id : absent) EXPECT_EQ(index.find(id), -1) << id;
}

}  // namespace

TEST(Station_index, FirstOfEqualIdentifiersAndNothingElse)
{
    expect_first_positions({}, {0, 1});
    expect_first_positions({5}, {4, 6});
    expect_first_positions({5, 3, 5, 7, 3}, {4, 6, INT_MIN, INT_MAX});
    expect_first_positions({INT_MAX, INT_MIN, -1, 0}, {1, -2, INT_MAX - 1});
}

TEST(Station_index, AnyDistributionOfIdentifiers)
{
    std::mt19937 random(7);
    std::vector<int> spread, crowded, descending;
    for (int k = 0; k < 100000; ++k) {
        spread.push_back(static_cast<int>(random()));
        descending.push_back(5000000 - 3 * k);
    }
    // Nearly all within a small part of a huge range: the placement by rank
    // would crowd them into a few slots.
    for (int k = 0; k < 100000; ++k) crowded.push_back(k % 70000);
    crowded.push_back(INT_MIN);
    crowded.push_back(INT_MAX);
    expect_first_positions(spread, {});
    expect_first_positions(crowded, {70000, -5, INT_MAX - 1});
    expect_first_positions(descending, {4999999, 5000001, -1});
}
