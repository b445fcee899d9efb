#include "gridded_netcdf/running_extremes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// The rule as a writer applies it value by value, the reference for a band.
template <typename T>
void rule(const std::vector<T>& values, double stored_no_data, double& minimum, double& maximum)
{
    for (const T value : values) {
        const auto u = static_cast<double>(value);
        if (u == stored_no_data) continue;
        if (!(minimum < u)) minimum = u;
        if (!(maximum > u)) maximum = u;
    }
}

// Compared bit for bit: 0 and -0 are told apart, as in a header.
std::uint64_t bits(double value)
{
    std::uint64_t result = 0;
    std::memcpy(&result, &value, sizeof result);
    return result;
}

// Bands of every length around the vector widths, drawn from values where the
// order decides (0, -0, NaN) or that look like the lanes' stand-ins (+inf,
// -inf), with runs of no-data as a region's cut has them, from several
// starting extremes; the extremes must be those of the rule, bit for bit.
template <typename T>
void check_against_rule(double stored_no_data, const std::vector<double>& starts)
{
    constexpr T infinity = std::numeric_limits<T>::infinity();
    const T no_data = static_cast<T>(stored_no_data);
    const std::vector<T> pool = {no_data, no_data, no_data, 0, -T{0}, 1, -1, T(2.5), -3, infinity, -infinity,
                                 std::numeric_limits<T>::denorm_min(), std::numeric_limits<T>::max(),
                                 std::numeric_limits<T>::lowest()};
    std::mt19937 random(12345);
    for (int round = 0; round < 4000; ++round) {
        const auto length = static_cast<std::size_t>(random() % 80);
        std::vector<T> band(length, no_data);
        // Mostly no-data, some bands all of it, a few with a NaN.
        const std::size_t filled = round % 5 == 0 ? 0 : random() % (length + 1);
        for (std::size_t k = 0; k < filled; ++k) band[random() % length] = pool[random() % pool.size()];
        if (round % 11 == 0 && length > 0) band[random() % length] = std::numeric_limits<T>::quiet_NaN();
        for (const double start_minimum : starts) {
            for (const double start_maximum : starts) {
                double expected_minimum = start_minimum;
                double expected_maximum = start_maximum;
                rule(band, stored_no_data, expected_minimum, expected_maximum);
                double minimum = start_minimum;
                double maximum = start_maximum;
                Details::take_running_extremes(band.data(), band.size(), stored_no_data, false, 1, 0, minimum,
                                               maximum);
                ASSERT_EQ(bits(minimum), bits(expected_minimum)) << "round " << round << ", length " << length;
                ASSERT_EQ(bits(maximum), bits(expected_maximum)) << "round " << round << ", length " << length;
            }
        }
    }
}

}  // namespace

TEST(RunningExtremes, BandsOfFloatsAndDoublesGiveTheExtremesOfTheRuleValueByValue)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto largest = static_cast<double>(std::numeric_limits<float>::max());
    const std::vector<double> starts = {largest, -largest, 0.0, -0.0, 2.5, nan};
    // A no-data value of the data, 0 itself, a NaN (matching nothing) and,
    // for floats, one no float holds (also matching nothing).
    for (const double no_data : {-9999.0, 0.0, nan}) {
        SCOPED_TRACE("no-data " + std::to_string(no_data));
        check_against_rule<float>(no_data, starts);
        check_against_rule<double>(no_data, starts);
    }
    SCOPED_TRACE("no-data -9999.1");
    check_against_rule<float>(-9999.1, starts);
}

// Packed values are unpacked before they are compared; the stored no-data
// value is left out as stored.
TEST(RunningExtremes, PackedValuesCountUnpacked)
{
    const std::vector<short> values = {3, -9999, -7, 0, 12, -9999};
    double minimum = std::numeric_limits<short>::max();
    double maximum = -minimum;
    Details::take_running_extremes(values.data(), values.size(), -9999, true, 0.5, 1, minimum, maximum);
    EXPECT_EQ(minimum, -2.5);
    EXPECT_EQ(maximum, 7);
}
