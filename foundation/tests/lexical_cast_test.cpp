/*
 * Tests that lexical_cast turns text into integers and floating values only when the whole text,
 * apart from surrounding blanks, is a number within the target type's range, and that it turns
 * numbers into text. Refusals are checked through expect_refused, which builds the expected
 * message from the text. The later tests call split, trimming, case-insensitive comparison,
 * shell_quote and difference_within_threshold directly with small inputs and their expected
 * results.
 */
#include "foundation/lexical_cast.h"
#include "foundation/numeric_utilities.h"
#include "foundation/string_utilities.h"
#include "test_support/failure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Expects casting text to T to fail with a message quoting the text, and passes expect_failure the
// two function names and the text itself.
template <typename T>
void expect_refused(const std::string& text)
{
    test_support::expect_failure([&] { Common::lexical_cast<T>(text); }, "Unable to cast \"" + text + "\"",
                                 {"Common::lexical_cast", "Details::Common::Lexical_cast::cast"}, text);
}

}  // namespace

TEST(LexicalCast, TextToUnsigned)
{
    // Surrounding blanks, a plus sign and leading zeros are accepted. A minus on an unsigned type
    // wraps: "-1" gives 4294967295, which is 2^32 − 1.
    const std::vector<std::pair<std::string, unsigned>> accepted = {
        {" 42 ", 42}, {"\t42\n", 42}, {"+7", 7}, {"007", 7}, {"-1", 4294967295u}, {"-0", 0}, {"4294967295", 4294967295u},
    };
    for (const auto& [text, value] : accepted) EXPECT_EQ(Common::lexical_cast<unsigned>(text), value) << text;
    // These fail for being one past the maximum, having trailing or inner characters, a hex
    // prefix, a decimal point, no digits, a negative beyond the wrap, or two signs.
    for (const char* text : {"4294967296", "12abc", "1 2", "0x1A", "1.0", "", " ", "-4294967296", "+-1"})
        expect_refused<unsigned>(text);
    // The wrap and the limit follow the target width. "-1" becomes 65535 for unsigned short, and
    // "65536" is refused although it fits an unsigned.
    EXPECT_EQ(Common::lexical_cast<unsigned short>("-1"), 65535);
    expect_refused<unsigned short>("65536");
    EXPECT_EQ(Common::lexical_cast<unsigned long>("-1"), std::numeric_limits<unsigned long>::max());
    EXPECT_EQ(Common::lexical_cast<unsigned long>("18446744073709551615"), std::numeric_limits<unsigned long>::max());
    expect_refused<unsigned long>("18446744073709551616");
}

TEST(LexicalCast, TextToSigned)
{
    // Each signed type takes exactly its minimum and maximum and refuses one beyond either end.
    EXPECT_EQ(Common::lexical_cast<short>("-32768"), -32768);
    EXPECT_EQ(Common::lexical_cast<short>("32767"), 32767);
    expect_refused<short>("32768");
    expect_refused<short>("-32769");
    EXPECT_EQ(Common::lexical_cast<int>("-2147483648"), std::numeric_limits<int>::min());
    expect_refused<int>("2147483648");
    EXPECT_EQ(Common::lexical_cast<long>("-9223372036854775808"), std::numeric_limits<long>::min());
    EXPECT_EQ(Common::lexical_cast<long>("9223372036854775807"), std::numeric_limits<long>::max());
    expect_refused<long>("9223372036854775808");
    expect_refused<long>("-9223372036854775809");
    expect_refused<int>("0x1A");
}

TEST(LexicalCast, TextToFloating)
{
    // A point with digits on one side only is accepted. "1e-400" underflows to 0 instead of being
    // refused.
    const std::vector<std::pair<std::string, double>> accepted = {
        {".5", 0.5}, {"5.", 5.0}, {"1e5", 100000.0}, {" -2.5E-1 ", -0.25}, {"1e-400", 0.0}, {"+3", 3.0},
    };
    for (const auto& [text, value] : accepted) EXPECT_EQ(Common::lexical_cast<double>(text), value) << text;
    // Refused are incomplete exponents, the words for infinity and NaN, overflow, a comma as
    // decimal mark, hex floats, a lone point, empty text, two points and an exponent with no
    // mantissa.
    for (const char* text : {"1e", "1e+", "inf", "nan", "-inf", "1e400", "1,5", "0x1p3", ".", "", "1.5.2", "e5"})
        expect_refused<double>(text);
    EXPECT_EQ(Common::lexical_cast<float>("0.1"), 0.1f);
    // The range is that of float: 1e39 fits a double but is refused for float.
    expect_refused<float>("1e39");
}

TEST(LexicalCast, RefusedTextIsQuotedAsAnExcerpt)
{
    // The text comes from a file as often as not: a binary one must not
    // reach the terminal, nor a huge line flood the message.
    const std::pair<std::string, std::string> cases[] = {
        {"4\x03", "4\\x03"},
        {"\x1b[2J7", "\\x1b[2J7"},
        {std::string(300, '9') + "x", std::string(200, '9') + "... (cut, 301 bytes in all)"},
    };
    // Control bytes are shown as \x escapes. The 301-byte text is cut to its first 200 bytes,
    // followed by its full length.
    for (const auto& [text, shown] : cases)
        test_support::expect_failure([&] { Common::lexical_cast<double>(text); }, "Unable to cast \"" + shown + "\"",
                                     {"Common::lexical_cast", "Details::Common::Lexical_cast::cast"}, text);
}

TEST(LexicalCast, DoubleToText)
{
    // Doubles print in fixed notation with 15 significant digits. So 1.5 gives a 1 and fourteen
    // decimals, and 0.001 gives fifteen digits after its leading zeros. A value as small as 1e-310
    // prints as zero, with the sign kept for -0.0.
    const std::vector<std::pair<double, std::string>> cases = {
        {0.0, "0.00000000000000"},
        {1.5, "1.50000000000000"},
        {-2.5, "-2.50000000000000"},
        {123.456, "123.456000000000"},
        {0.001, "0.00100000000000000"},
        {0.5, "0.500000000000000"},
        {1e14, "100000000000000"},
        {1e20, "100000000000000000000"},
        {1e-310, "0.00000000000000"},
        {-0.0, "-0.00000000000000"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(Common::lexical_cast<std::string>(value), text) << text;
    // Infinity is written as a 309-digit number beginning "179769", and negative infinity as the
    // same number with a minus.
    const std::string largest = Common::lexical_cast<std::string>(std::numeric_limits<double>::infinity());
    EXPECT_EQ(largest.size(), 309u);
    EXPECT_EQ(largest.substr(0, 6), "179769");
    EXPECT_EQ(Common::lexical_cast<std::string>(-std::numeric_limits<double>::infinity()), "-" + largest);
}

TEST(LexicalCast, IntegerToText)
{
    EXPECT_EQ(Common::lexical_cast<std::string>(std::numeric_limits<int>::min()), "-2147483648");
    EXPECT_EQ(Common::lexical_cast<std::string>(0), "0");
    EXPECT_EQ(Common::lexical_cast<std::string>(18446744073709551615ul), "18446744073709551615");
}

TEST(StringUtilities, Split)
{
    using Pieces = std::vector<std::string>;
    // Empty pieces are dropped and blanks inside pieces are kept.
    EXPECT_EQ(Common::split("a,,b,", ','), (Pieces{"a", "b"}));
    EXPECT_EQ(Common::split(",a", ','), (Pieces{"a"}));
    EXPECT_EQ(Common::split("", ','), Pieces{});
    EXPECT_EQ(Common::split(",", ','), Pieces{});
    EXPECT_EQ(Common::split(" a , b ", ','), (Pieces{" a ", " b "}));
    EXPECT_EQ(Common::split("abc", ','), (Pieces{"abc"}));
}

TEST(StringUtilities, TrimAndCompare)
{
    std::string blanks = " \t \n";
    Common::remove_surrounding_blank_space(blanks);
    EXPECT_EQ(blanks, "");
    std::string inner = "  a b\t";
    Common::remove_surrounding_blank_space(inner);
    EXPECT_EQ(inner, "a b");
    std::string leading = " x ";
    Common::remove_leading_blank_space(leading);
    EXPECT_EQ(leading, "x ");

    // A prefix orders first, and strings equal apart from case order neither way.
    EXPECT_TRUE(Common::string_order_case_insensitive("abc", "ABD"));
    EXPECT_TRUE(Common::string_order_case_insensitive("ab", "ABC"));
    EXPECT_FALSE(Common::string_order_case_insensitive("Abc", "aBC"));
    EXPECT_FALSE(Common::string_order_case_insensitive("aBC", "Abc"));
    EXPECT_TRUE(Common::string_equality_case_insensitive("Abc", "aBC"));
    EXPECT_FALSE(Common::string_equality_case_insensitive("Abc", "aBCd"));
}

TEST(StringUtilities, DashOrSpaceAndShellQuote)
{
    for (char c : {' ', '-', '(', ')'}) EXPECT_TRUE(Common::is_dash_or_space(c));
    for (char c : {'\t', '_', 'a', '.'}) EXPECT_FALSE(Common::is_dash_or_space(c));
    EXPECT_EQ(Common::shell_quote("it's $(x)"), "'it'\\''s $(x)'");
}

TEST(NumericUtilities, DifferenceWithinThreshold)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A negative threshold accepts a difference of 1e-11, which a threshold of zero refuses.
    EXPECT_TRUE(Common::difference_within_threshold(1.0, 1.0 + 1e-11, -1));
    EXPECT_FALSE(Common::difference_within_threshold(1.0, 1.1, 0.1));
    EXPECT_TRUE(Common::difference_within_threshold(3.7, 3.7, 0));
    // Zero is a threshold of its own, not the default: equality only.
    EXPECT_FALSE(Common::difference_within_threshold(1.0, 1.0 + 1e-11, 0));
    // A difference equal to the threshold is accepted. A NaN value or threshold fails, and so do
    // two infinities, whose difference is NaN.
    EXPECT_TRUE(Common::difference_within_threshold(1.0, 1.5, 0.5));
    EXPECT_FALSE(Common::difference_within_threshold(nan, 1.0, 1));
    EXPECT_FALSE(Common::difference_within_threshold(1.0, 1.0, nan));
    EXPECT_FALSE(Common::difference_within_threshold(inf, inf, 1));
    EXPECT_TRUE(Common::is_little_endian());
}
