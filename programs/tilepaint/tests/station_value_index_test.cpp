/*
 * Checks that a Station_value_index built from a map of station ids to values finds every stored
 * id with its exact value, and returns null for ids it was never given, including when the index
 * is built from an empty map.
 */
#include "programs/tilepaint/station_value_index.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(Station_value_index, FindsEveryStationAndNothingElse)
{
    // Consecutive ids, negative ids and the one id the table uses to mark a
    // free slot.
    std::map<int, float> values;
    for (int id = 1000; id < 6000; ++id) values[id] = static_cast<float>(id) / 2;
    values[-7] = -3.5f;
    values[std::numeric_limits<int>::min()] = 42.0f;
    values[std::numeric_limits<int>::max()] = 43.0f;
    const Station_value_index index(values);
    for (const auto& [id, value] : values) {
        const float* found = index.find(id);
        ASSERT_NE(found, nullptr) << id;
        EXPECT_EQ(*found, value) << id;
    }
    // Each of these sits just outside a stored range or next to an int extreme, and none of them
    // is a key of values.
    for (const int absent : {0, 999, 6000, -8, std::numeric_limits<int>::min() + 1})
        EXPECT_EQ(index.find(absent), nullptr) << absent;

    const Station_value_index none(std::map<int, float>{});
    EXPECT_EQ(none.find(1), nullptr);
    EXPECT_EQ(none.find(std::numeric_limits<int>::min()), nullptr);
}

}  // namespace
