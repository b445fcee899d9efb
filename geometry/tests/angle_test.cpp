/*
 * Checks the angle types by behaviour: the degree-radian conversions with the library's pi,
 * splitting decimal degrees into components that each carry the sign, the component checks and
 * their messages, the longitude and latitude ranges, snapping values a few representable steps
 * past a bound, and exact comparisons. expect_failure runs a callable and compares the reported
 * message with the list of traced function names.
 */
#include "geometry/angle.h"
#include "geometry/message_text.h"

#include "test_support/failure.h"

#include <cmath>
#include <limits>

using Geometry::Degrees_minutes_seconds;
using Geometry::Latitude;
using Geometry::Longitude;
using test_support::expect_failure;

namespace {
const double not_a_number = std::numeric_limits<double>::quiet_NaN();
}

TEST(Angle, DegreesAndRadiansUseTheLibrarysPi)
{
    // EXPECT_EQ demands exactly the double of the literal 3.141592654, not std::numbers::pi. The
    // reverse conversion may differ by four ulps.
    EXPECT_EQ(Geometry::degrees_to_radians(180), 3.141592654);
    EXPECT_DOUBLE_EQ(Geometry::radians_to_degrees(3.141592654), 180);
}

TEST(Angle, SplittingKeepsTheSignInEveryComponent)
{
    // Each part is truncated toward zero and keeps the sign: -45.5 gives -45, -30 and 0.
    const Degrees_minutes_seconds negative(-45.5);
    EXPECT_EQ(negative.get_degrees(), -45);
    EXPECT_EQ(negative.get_minutes(), -30);
    EXPECT_EQ(negative.get_seconds(), 0);

    // 0.5125 * 60 is 30.75 minutes, and 0.75 * 60 is 45 seconds. The near checks allow for 10.5125
    // having no exact binary form.
    const Degrees_minutes_seconds positive(10.5125);
    EXPECT_EQ(positive.get_degrees(), 10);
    EXPECT_EQ(positive.get_minutes(), 30);
    EXPECT_NEAR(positive.get_seconds(), 45, 1e-9);
    EXPECT_NEAR(positive.get_fractional_degrees(), 10.5125, 1e-12);
}

TEST(Angle, ComponentChecks)
{
    // With zero degrees, the sign comes from the minutes: (0, -30, 0) is -0.5.
    EXPECT_DOUBLE_EQ(Degrees_minutes_seconds(0, -30, 0).get_fractional_degrees(), -0.5);
    EXPECT_DOUBLE_EQ(Degrees_minutes_seconds(-1, -59, -59.5).get_fractional_degrees(), -1 - 59 / 60.0 - 59.5 / 3600);
    struct Case {
        int degrees;
        int minutes;
        double seconds;
        std::string text;
    };
    const std::string sign_tail = "), but they must be either all non-negative or all non-positive";
    // Signs are tested before magnitudes.
    const std::vector<Case> cases = {
        {-1, 30, 0, "Degrees, minutes, and seconds components were (-1, 30, 0" + sign_tail},
        {1, -60, 0, "Degrees, minutes, and seconds components were (1, -60, 0" + sign_tail},
        {0, 0, not_a_number, "Degrees, minutes, and seconds components were (0, 0, nan" + sign_tail},
        {1, 60, 0, "The magnitude of the input minutes \"60\" is outside of accepted range [0, 60)"},
        {0, -60, 0, "The magnitude of the input minutes \"60\" is outside of accepted range [0, 60)"},
        {0, std::numeric_limits<int>::min(), 0,
         "The magnitude of the input minutes \"2147483648\" is outside of accepted range [0, 60)"},
        {1, 0, 60.0, "The magnitude of the input seconds \"60\" is outside of accepted range [0.0, 60.0)"},
        {-1, 0, -61.5, "The magnitude of the input seconds \"61.5\" is outside of accepted range [0.0, 60.0)"},
    };
    // A NaN seconds value fails the sign test, since it is neither non-negative nor non-positive.
    // The lowest int minutes are reported as 2147483648 without overflow, and seconds of exactly
    // 60 are refused.
    for (const auto& c : cases)
        expect_failure([&] { Degrees_minutes_seconds(c.degrees, c.minutes, c.seconds); }, c.text, {}, c.text);
}

TEST(Angle, SplittingRefusesValuesBeyondAnInteger)
{
    // The single-value constructor accepts int's lowest value, -2147483648, but refuses
    // 2147483648, as well as infinities and NaN.
    const std::vector<std::string> trace = {"Geometry::Degrees_minutes_seconds::Degrees_minutes_seconds"};
    expect_failure([] { Degrees_minutes_seconds(2147483648.0); },
                   "The magnitude of the input degrees 2.14748e+09 is too large", trace);
    expect_failure([] { Degrees_minutes_seconds(-std::numeric_limits<double>::infinity()); },
                   "The magnitude of the input degrees -inf is too large", trace);
    // Braces are used because Degrees_minutes_seconds(not_a_number); as a statement would declare
    // a variable named not_a_number.
    expect_failure([] { Degrees_minutes_seconds{not_a_number}; }, "The input degrees are not a number", trace);
    EXPECT_EQ(Degrees_minutes_seconds(-2147483648.0).get_degrees(), std::numeric_limits<int>::min());
}

TEST(Angle, LongitudeAndLatitudeRanges)
{
    for (const double degrees : {-180.0, 180.0, 0.0, -0.0}) EXPECT_EQ(Longitude(degrees).get_degrees(), degrees);
    for (const double degrees : {-90.0, 90.0}) EXPECT_EQ(Latitude(degrees).get_degrees(), degrees);

    // Values just past a bound, and NaN, are refused by both the check and the constructor. The
    // braces stop the expression from declaring a variable.
    for (const double degrees : {180.0000001, -180.0000001, not_a_number}) {
        EXPECT_FALSE(Longitude::valid_longitude(degrees));
        expect_failure([&] { Longitude{degrees}; },
                       "Longitudes must be between -180.0 and 180.0 degrees, but the input longitude \"" +
                           Geometry::Details::stream_text(degrees) + "\" is out of range",
                       {"Geometry::Longitude::Longitude"});
    }
    for (const double degrees : {90.5, -95.0, not_a_number}) {
        EXPECT_FALSE(Latitude::valid_latitude(degrees));
        expect_failure([&] { Latitude{degrees}; },
                       "Latitudes must be between -90.0 and 90.0 degrees, but the input latitude \"" +
                           Geometry::Details::stream_text(degrees) + "\" is out of range",
                       {"Geometry::Latitude::Latitude"});
    }
    // 120 degrees is a longitude but not a latitude.
    EXPECT_TRUE(Longitude::valid_longitude(120));
    EXPECT_FALSE(Latitude::valid_latitude(120));
    // A valid component triple can still be refused as a latitude. In the message, 90.000277... is
    // shown as 90.0003.
    expect_failure(
        [] { Latitude(Degrees_minutes_seconds(90, 0, 1)); },
        "Latitudes must be between -90.0 and 90.0 degrees, but the input latitude \"90.0003\" is out of range",
        {"Geometry::Latitude::Latitude"});
    // -75 degrees and -30 minutes is -75.5, and converting -45.5 back gives -30 minutes.
    EXPECT_DOUBLE_EQ(Longitude(Degrees_minutes_seconds(-75, -30, 0)).get_degrees(), -75.5);
    EXPECT_EQ(Latitude(-45.5).get_DMS().get_minutes(), -30);
}

// Float arithmetic leaves values a rounding past the globe's edge (a world
// map's cell edges, Natural Earth's 180.00000000000006): up to four float
// steps beyond a bound they are the bound, farther out they are refused.
TEST(Angle, ValuesARoundingPastTheEdgeAreTheEdge)
{
    // Walks the given number of representable doubles away from zero, starting at the bound.
    const auto steps_beyond = [](double bound, int steps) {
        double value = bound;
        for (int i = 0; i < steps; ++i) value = std::nextafter(value, bound > 0 ? HUGE_VAL : -HUGE_VAL);
        return value;
    };
    // One to four steps snap exactly to the bound. The fifth step is refused, with the unsnapped
    // value in the message and the constructor in the trace.
    for (const double bound : {180.0, -180.0}) {
        for (int steps = 1; steps <= 4; ++steps)
            EXPECT_EQ(Longitude::from_rounded(steps_beyond(bound, steps)).get_degrees(), bound) << steps;
        expect_failure([&] { Longitude::from_rounded(steps_beyond(bound, 5)); },
                       "Longitudes must be between -180.0 and 180.0 degrees, but the input longitude \"" +
                           Geometry::Details::stream_text(steps_beyond(bound, 5)) + "\" is out of range",
                       {"Geometry::Longitude::Longitude"});
    }
    // For latitude, only the edge of the window is tested: four steps snap and five are refused.
    for (const double bound : {90.0, -90.0}) {
        EXPECT_EQ(Latitude::from_rounded(steps_beyond(bound, 4)).get_degrees(), bound);
        expect_failure([&] { Latitude::from_rounded(steps_beyond(bound, 5)); },
                       "Latitudes must be between -90.0 and 90.0 degrees, but the input latitude \"" +
                           Geometry::Details::stream_text(steps_beyond(bound, 5)) + "\" is out of range",
                       {"Geometry::Latitude::Latitude"});
    }
    // Values inside stay exactly as they are; a latitude's steps are those
    // of 90, not of 180.
    const double inside = std::nextafter(180.0, 0.0);
    EXPECT_EQ(Longitude::from_rounded(inside).get_degrees(), inside);
    EXPECT_EQ(Latitude::from_rounded(-0.0).get_degrees(), -0.0);
    // Doubles near 180 are twice as far apart as those near 90, so four of 180's steps equal eight
    // of 90's, and the value is refused.
    EXPECT_THROW(Latitude::from_rounded(90.0 + 4 * (std::nextafter(180.0, 181.0) - 180.0)), User_message);
    EXPECT_THROW(Latitude::from_rounded(not_a_number), User_message);
}

// There is no tolerance: values one representable double apart compare as unequal and ordered.
TEST(Angle, ComparisonsAreExact)
{
    const Longitude a(10.0);
    const Longitude b(std::nextafter(10.0, 11.0));
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(a <= b);
    EXPECT_TRUE(b > a);
    EXPECT_TRUE(b >= a);
    EXPECT_TRUE(a != b);
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(Latitude(5.0) == Latitude(5.0));
    EXPECT_TRUE(Latitude(5.0) >= Latitude(5.0));
}
