/*
 * Checks float_near_zero on a table of cases: a value exactly at the tolerance counts as near, a
 * negative tolerance admits nothing, a NaN value or tolerance gives false, and an infinite value
 * is near under an infinite tolerance.
 */
#include "programs/varsqueeze/float_near_zero.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST(FloatNearZero, ToleranceTest)
{
    struct Case {
        float value;
        float tolerance;
        bool expected;
    };
    const float nan = std::nanf("");
    const std::vector<Case> cases = {
        {-0.001f, 0.001f, true}, {0.001f, 0.001f, true}, {0.0011f, 0.001f, false}, {0.0f, 0.0f, true},
        {0.0f, -1.0f, false},    {nan, 1.0f, false},     {0.0f, nan, false},       {INFINITY, INFINITY, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(float_near_zero(c.value, c.tolerance), c.expected) << c.value << " " << c.tolerance;
}
