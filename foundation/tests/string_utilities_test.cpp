// Excerpts of input texts for messages.
#include "foundation/string_utilities.h"

#include <gtest/gtest.h>

TEST(ReadableExcerpt, LongTextsAreCutAndMarked)
{
    const struct {
        std::string text;
        std::size_t limit;
        std::string shown;
    } cases[] = {
        {"", 4, ""},
        {"abcd", 4, "abcd"},
        {"abcde", 4, "abcd... (cut, 5 bytes in all)"},
        // "\xc3\xa9" is one character (e acute): never split.
        {"ab\xc3\xa9" "cd", 3, "ab... (cut, 6 bytes in all)"},
        {"ab\xc3\xa9" "cd", 4, "ab\xc3\xa9... (cut, 6 bytes in all)"},
    };
    for (const auto& c : cases) EXPECT_EQ(Common::readable_excerpt(c.text, c.limit), c.shown) << c.text;

    const std::string limit_long(Common::readable_excerpt_limit, '7');
    EXPECT_EQ(Common::readable_excerpt(limit_long), limit_long);
    EXPECT_EQ(Common::readable_excerpt(limit_long + "8"), limit_long + "... (cut, 201 bytes in all)");
    EXPECT_EQ(Common::readable_excerpt(std::string(100 << 20, 'x')),
              std::string(200, 'x') + "... (cut, 104857600 bytes in all)");
}

TEST(ReadableExcerpt, ControlBytesAreEscapedAndNeverSplitByTheCut)
{
    const struct {
        std::string text;
        std::size_t limit;
        std::string shown;
    } cases[] = {
        {"1\x03" "2\x1b[2J", 200, "1\\x032\\x1b[2J"},
        {std::string("\0\n\r\x7f", 4), 200, "\\x00\\x0a\\x0d\\x7f"},
        // A tab is white space in a list or a configuration line, a UTF-8
        // character is no control byte, and a lone backslash stays.
        {"a\tb \xc3\xa9 c\\d", 200, "a\tb \xc3\xa9 c\\d"},
        // The limit holds what is shown: an escape is four bytes of it.
        {"ab\x01", 6, "ab\\x01"},
        {"ab\x01", 5, "ab... (cut, 3 bytes in all)"},
        {"ab\x01" "cd", 7, "ab\\x01c... (cut, 5 bytes in all)"},
        {std::string(100, '\x1b'), 10, "\\x1b\\x1b... (cut, 100 bytes in all)"},
        // Continuation bytes without a lead byte are shown one by one, not
        // taken back to an empty excerpt.
        {std::string(10, '\x80'), 4, std::string(4, '\x80') + "... (cut, 10 bytes in all)"},
    };
    for (const auto& c : cases) EXPECT_EQ(Common::readable_excerpt(c.text, c.limit), c.shown) << c.text;
}

// Only a whole mark, and only at the start, is skipped: the bytes of a
// damaged mark, or of one further on, are text the reader must see.
TEST(SkipByteOrderMark, OnlyAWholeMarkAtTheStartIsSkipped)
{
    const struct {
        std::string_view text;
        std::string_view kept;
    } cases[] = {
        {"", ""},
        {"\xEF\xBB\xBF", ""},
        {"\xEF\xBB\xBFidx,gauge\n", "idx,gauge\n"},
        {"idx,gauge\n", "idx,gauge\n"},
        {"\xEF\xBB\xBF\xEF\xBB\xBF" "1", "\xEF\xBB\xBF" "1"},
        {"\xEF\xBB" "1", "\xEF\xBB" "1"},
        {"1\xEF\xBB\xBF", "1\xEF\xBB\xBF"},
    };
    for (const auto& c : cases) EXPECT_EQ(Common::skip_byte_order_mark(c.text), c.kept) << c.text;
}
