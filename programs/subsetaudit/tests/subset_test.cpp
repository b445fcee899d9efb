/*
 * Tests Support::subset, which draws a share of a list's elements, and
 * Support::Details::draw_positions, which picks the distinct positions it takes. The cases cover
 * the refusal of fractions outside (0, 1], the whole list returned at 1, the size and distinctness
 * of a sample, and agreement with a plain linear-search draw under the same std::rand seed, down
 * to how many numbers each draw consumes.
 */
#include "programs/subsetaudit/mask_idx.h"
#include "programs/subsetaudit/subset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <set>

namespace {

// Consecutive integers from 100, so every element is distinct and a drawn value tells its
// position: numbers(3) is {100, 101, 102}.
std::vector<int> numbers(int count)
{
    std::vector<int> list(static_cast<std::size_t>(count));
    std::iota(list.begin(), list.end(), 100);
    return list;
}

// The draw as first written: a linear search through the positions chosen.
std::vector<std::size_t> reference_draw(std::size_t count, std::size_t length)
{
    std::vector<std::size_t> chosen;
    // Repeats until count distinct positions are found; each position already chosen costs one
    // more rand call, so the calls consumed depend on the collisions.
    while (chosen.size() < count) {
        const std::size_t position = static_cast<std::size_t>(std::rand()) % length;
        if (std::find(chosen.begin(), chosen.end(), position) == chosen.end()) chosen.push_back(position);
    }
    return chosen;
}

}  // namespace

TEST(Subset, RefusesFractionsOutsideZeroToOne)
{
    const struct {
        double fraction;
        std::string shown;
    } cases[] = {{0.0, "0.00"},
                 {-0.5, "-0.50"},
                 {1.5, "1.50"},
                 {std::numeric_limits<double>::infinity(), "inf"},
                 {std::numeric_limits<double>::quiet_NaN(), "nan"}};
    for (const auto& c : cases) {
        try {
            Support::subset<int>(c.fraction, numbers(10));
            ADD_FAILURE() << "accepted " << c.fraction;
        } catch (const Error_message& error) {
            EXPECT_EQ(error.get_message_body(), "invalid value for fraction  " + c.shown + " must be between 0 and 1");
            EXPECT_TRUE(error.empty_trace());
        }
    }
}

TEST(Subset, FractionOneGivesTheListUnchanged)
{
    EXPECT_EQ(Support::subset<int>(1.0, numbers(7)), numbers(7));
    EXPECT_TRUE(Support::subset<int>(1.0, {}).empty());
    const std::vector<mask_idx> cells{{1, 2, 0}, {0, 0, 3}};
    EXPECT_EQ(Support::subset<mask_idx>(1.0, cells), cells);
}

TEST(Subset, SampleSizeIsTheRoundedShareOfDistinctElements)
{
    const struct {
        int length;
        double fraction;
        std::size_t size;
    } cases[] = {{10, 0.25, 3}, {3, 0.1, 0}, {0, 0.5, 0}, {10, 0.99, 10}, {1000, 0.5, 500}};
    for (const auto& c : cases) {
        const auto sample = Support::subset<int>(c.fraction, numbers(c.length));
        ASSERT_EQ(sample.size(), c.size) << c.length << " x " << c.fraction;
        // Distinct values mean distinct positions, since numbers gives each position its own
        // value.
        const std::set<int> distinct(sample.begin(), sample.end());
        EXPECT_EQ(distinct.size(), sample.size());
        for (const int value : sample)
            EXPECT_TRUE(value >= 100 && value < 100 + c.length);
    }
}

TEST(Subset, DrawsThePositionsOfThePlainDraw)
{
    for (const unsigned seed : {1u, 42u, 20261214u}) {
        for (const auto& [count, length] : {std::pair<std::size_t, std::size_t>{3, 10}, {500, 1000}, {1000, 1000}}) {
            // Reseeding before each draw hands both the same random sequence.
            std::srand(seed);
            const auto expected = reference_draw(count, length);
            std::srand(seed);
            const auto drawn = Support::Details::draw_positions(count, length);
            EXPECT_EQ(drawn, expected) << seed << " " << count << " of " << length;
            // Both leave the generator at the same place.
            const int next = std::rand();
            std::srand(seed);
            reference_draw(count, length);
            EXPECT_EQ(next, std::rand());
        }
    }
}

TEST(Subset, EqualElementsAtDifferentPositionsCanBothBeChosen)
{
    // Ten equal values at 0.99 give all ten back, so the sample is taken by position and equal
    // values are not merged.
    const auto sample = Support::subset<int>(0.99, std::vector<int>(10, 5));
    EXPECT_EQ(sample, std::vector<int>(10, 5));
}
