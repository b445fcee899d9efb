#include "foundation/station_index.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <type_traits>
#include <unordered_map>

// Its users hold ids as int (station lists, station-value maps) or as the
// int32_t of NetCDF id variables; both must index without a copy.
static_assert(std::is_same_v<std::int32_t, int>);

TEST(Station_index, FirstOfEqualIdsAndMissingIds)
{
    const Common::Station_index index({303, 101, 202, 101, 0, -7, INT_MIN, INT_MAX, 202});
    const std::pair<int, std::int64_t> cases[] = {
        {303, 0}, {101, 1}, {202, 2}, {0, 4}, {-7, 5}, {INT_MIN, 6}, {INT_MAX, 7}, {404, -1}, {-1, -1}, {1, -1},
    };
    for (const auto& [id, position] : cases) EXPECT_EQ(index.find(id), position) << id;
    EXPECT_EQ(Common::Station_index().find(0), -1);
    EXPECT_EQ(Common::Station_index(std::vector<int>{}).find(0), -1);
}

// Many ids, with repeats and clustered values that share home slots, agree
// with a plain map that keeps the first position.
TEST(Station_index, AgreesWithAMapOverManyIds)
{
    std::mt19937 generator(7);
    std::vector<int> ids;
    for (int k = 0; k < 100000; ++k)
        ids.push_back(k % 3 == 0 ? static_cast<int>(generator() % 50000) : static_cast<int>(generator()));
    std::unordered_map<int, std::int64_t> expected;
    for (std::size_t position = 0; position < ids.size(); ++position)
        expected.emplace(ids[position], static_cast<std::int64_t>(position));
    const Common::Station_index index(ids);
    for (const auto& [id, position] : expected) ASSERT_EQ(index.find(id), position) << id;
    for (int k = 0; k < 100000; ++k) {
        const int id = static_cast<int>(generator());
        const auto found = expected.find(id);
        ASSERT_EQ(index.find(id), found == expected.end() ? -1 : found->second) << id;
    }
}

// Ids placed by rank and ids crowded into a small part of a huge range, which
// the placement by rank would pile into a few slots, are found all the same.
TEST(Station_index, AgreesWithAMapWhateverTheSpreadOfIds)
{
    // Ascending with uneven gaps, as the keys of a station-value map run.
    std::vector<int> descending, crowded, ascending;
    for (int k = 0; k < 100000; ++k) {
        descending.push_back(5000000 - 3 * k);
        crowded.push_back(k % 70000);
        ascending.push_back(1000 + k * 9000 + (k % 7) * 1100);
    }
    crowded.push_back(INT_MIN);
    crowded.push_back(INT_MAX);
    for (const auto* ids : {&descending, &crowded, &ascending}) {
        std::unordered_map<int, std::int64_t> expected;
        for (std::size_t position = 0; position < ids->size(); ++position)
            expected.emplace((*ids)[position], static_cast<std::int64_t>(position));
        const Common::Station_index index(*ids);
        for (const auto& [id, position] : expected) ASSERT_EQ(index.find(id), position) << id;
        for (const int id : {4999999, 5000001, 70000, -5, 1001, INT_MAX - 1, INT_MIN + 1})
            EXPECT_EQ(index.find(id), expected.count(id) ? expected[id] : -1) << id;
    }
}
