/*
 * Tests writing a coordinate in degrees as text and reading latitude and longitude strings back,
 * including every error the readers raise. format_coordinate takes the five flags in the order of
 * the Case fields, then the value. The cases show seven fractional digits, a hemisphere letter in
 * place of a sign, a degree field padded to three characters, and a leading "~" when approximate.
 * The readers take decimal degrees or degrees, minutes and seconds, each with an optional
 * hemisphere letter.
 */
#include "geometry/coordinate_text.h"

#include "test_support/failure.h"

using Geometry::format_coordinate;
using test_support::expect_failure;

TEST(CoordinateText, Formatting)
{
    struct Case {
        bool is_longitude;
        bool approximate;
        bool with_symbols;
        bool fractional_seconds;
        bool sexagesimal;
        double value;
        std::string text;
    };
    // In the fifth case, 5.5015277… degrees gives 0.5015277… × 60 = 30.09166… minutes, and
    // 0.09166… × 60 = 5.5 seconds. A zero value is written as north, and 180 is written as east.
    const std::vector<Case> cases = {
        {true, false, true, false, true, -75.5, " 75\xC2\xB0 30' 00\" W"},
        {false, true, true, false, false, 40.25, "~ 40.2500000\xC2\xB0 N"},
        {false, false, false, false, false, -0.5, "  0.5000000 S"},
        {true, false, false, false, true, 180, "180 00 00 E"},
        {true, false, false, true, true, -5.5015277777777778, "  5 30 05.5000000 W"},
        {false, false, false, false, true, 0, "  0 00 00 N"},
        {true, false, true, true, true, 123.0, "123\xC2\xB0 00' 00.0000000\" E"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_coordinate(c.is_longitude, c.approximate, c.with_symbols, c.fractional_seconds,
                                    c.sexagesimal, c.value),
                  c.text);
    }
}

TEST(CoordinateText, FormattingRefusesValuesOutOfRange)
{
    // The range check follows the is_longitude flag: with false, 91 is refused as a latitude.
    expect_failure([] { format_coordinate(false, false, false, false, false, 91); },
                   "Latitudes must be between -90.0 and 90.0 degrees, but the input latitude \"91\" is out of range",
                   {"Geometry::format_coordinate", "Geometry::Latitude::Latitude"});
    expect_failure(
        [] { format_coordinate(true, true, false, false, false, -181); },
        "Longitudes must be between -180.0 and 180.0 degrees, but the input longitude \"-181\" is out of range",
        {"Geometry::format_coordinate", "Geometry::Longitude::Longitude"});
    // Read as a longitude, 91 is within range and formats normally.
    EXPECT_EQ(format_coordinate(true, false, false, false, false, 91), " 91.0000000 E");
}

TEST(CoordinateText, ReadingLatitudes)
{
    // A hemisphere letter sets the sign whatever the number's own sign, as with "-45.5 N".
    // Lowercase letters and extra whitespace are accepted. Without a letter, the degrees' sign
    // applies to the whole value, yet "-0 30 0" reads as +0.5 because the sign of -0 is not kept.
    // "45 30 0.5 S" gives 45 + 30/60 + 0.5/3600 with a negative sign.
    const std::vector<std::pair<std::string, double>> cases = {
        {"45.5", 45.5},     {"45.5 N", 45.5},   {"-45.5 N", 45.5}, {"45 30 0 s", -45.5},
        {"-45 30 0", -45.5}, {"-0 30 0", 0.5},   {"45 30 0.5 S", -45.50013888888889},
        {"  12.25   S  ", -12.25}, {"90", 90},
    };
    for (const auto& [text, value] : cases) EXPECT_DOUBLE_EQ(Geometry::string_to_latitude(text).get_degrees(), value) << text;
}

TEST(CoordinateText, ReadingLongitudes)
{
    EXPECT_DOUBLE_EQ(Geometry::string_to_longitude("105 30 0 W").get_degrees(), -105.5);
    EXPECT_DOUBLE_EQ(Geometry::string_to_longitude("170.5 e").get_degrees(), 170.5);
    EXPECT_DOUBLE_EQ(Geometry::string_to_longitude("95").get_degrees(), 95);
    // N and S are unknown symbols for a longitude.
    expect_failure([] { Geometry::string_to_longitude("10 N"); },
                   "Unknown symbol \"N\" found in coordinate string \"10 N\"", {"Geometry::string_to_longitude"});
    // The message reports -190, so W is applied before Longitude checks the range.
    expect_failure(
        [] { Geometry::string_to_longitude("190 W"); },
        "Longitudes must be between -180.0 and 180.0 degrees, but the input longitude \"-190\" is out of range",
        {"Geometry::string_to_longitude", "Geometry::Longitude::Longitude"});
}

TEST(CoordinateText, ReadingErrors)
{
    const std::vector<std::string> trace = {"Geometry::string_to_latitude"};
    struct Case {
        std::string text;
        std::string error;
        std::vector<std::string> trace;
    };
    // With two tokens, the second must be a hemisphere letter, so "30" is an unknown symbol.
    // Minutes and seconds must lie in [0, 60) and may not be negative. More than four tokens, or
    // blank or empty text, fail the format check. When minutes follow, degrees must parse as a
    // whole number, so "45.5" cannot be cast.
    const std::vector<Case> cases = {
        {"45 30", "Unknown symbol \"30\" found in coordinate string \"45 30\"", trace},
        {"45 60 0", "The magnitude of the input minutes \"60\" is outside of accepted range [0, 60)", trace},
        {"45 30 60 N", "The magnitude of the input seconds \"60\" is outside of accepted range [0.0, 60.0)", trace},
        {"45 -30 0", "Coordinate string \"45 -30 0\" contains negative minutes or seconds", trace},
        {"45 30 -1 N", "Coordinate string \"45 30 -1 N\" contains negative minutes or seconds", trace},
        {"1 2 3 4 5", "Coordinate string \"1 2 3 4 5\" is not correctly formatted", trace},
        {"   ", "Coordinate string \"   \" is not correctly formatted", trace},
        {"", "Coordinate string \"\" is not correctly formatted", trace},
        {"95 N", "Latitudes must be between -90.0 and 90.0 degrees, but the input latitude \"95\" is out of range",
         {"Geometry::string_to_latitude", "Geometry::Latitude::Latitude"}},
        {"4x5 N", "Unable to cast \"4x5\"",
         {"Geometry::string_to_latitude", "Common::lexical_cast", "Details::Common::Lexical_cast::cast"}},
        {"45.5 30 0", "Unable to cast \"45.5\"",
         {"Geometry::string_to_latitude", "Common::lexical_cast", "Details::Common::Lexical_cast::cast"}},
    };
    for (const auto& c : cases) expect_failure([&] { Geometry::string_to_latitude(c.text); }, c.error, c.trace, c.text);
}
