// Excerpts of input texts and paths for messages.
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
        // Continuation bytes without a lead byte are escaped one by one, not
        // taken back to an empty excerpt.
        {std::string(10, '\x80'), 9, "\\x80\\x80... (cut, 10 bytes in all)"},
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
        {"\xEF\xBB\xBFHBQLink\n12", "HBQLink\n12"},
        {"idx,gauge\n", "idx,gauge\n"},
        {"\xEF\xBB\xBF\xEF\xBB\xBF" "1", "\xEF\xBB\xBF" "1"},
        {"\xEF\xBB" "1", "\xEF\xBB" "1"},
        {"1\xEF\xBB\xBF", "1\xEF\xBB\xBF"},
    };
    for (const auto& c : cases) EXPECT_EQ(Common::skip_byte_order_mark(c.text), c.kept) << c.text;
}

// Bytes above 0x7F are shown as they are only as well-formed UTF-8 of a
// character that is no control; every other byte is escaped on its own, so
// that a byte a terminal takes for a control (0x9B, say, which some take for
// "\x1b[") never reaches it.
TEST(ReadableExcerpt, BytesThatAreNoCharacterAndC1ControlsAreEscaped)
{
    const struct {
        std::string text;
        std::size_t limit;
        std::string shown;
    } cases[] = {
        // Latin-1 and lone bytes, among them the one-byte C1 controls.
        {"12\x9b" "2J", 200, "12\\x9b2J"},
        {"caf\xe9 \x85", 200, "caf\\xe9 \\x85"},
        {"\xfe\xff\xc0\xc1\xf5", 200, "\\xfe\\xff\\xc0\\xc1\\xf5"},
        // The C1 controls in UTF-8, U+0080 to U+009F: both bytes escaped.
        // U+00A0 (no-break space) is the first character kept again.
        {"\xc2\x9b" "2J", 200, "\\xc2\\x9b2J"},
        {"\xc2\x80|\xc2\x9f|\xc2\xa0", 200, "\\xc2\\x80|\\xc2\\x9f|\xc2\xa0"},
        // Overlong forms of "/" and of U+0080.
        {"\xc0\xaf", 200, "\\xc0\\xaf"},
        {"\xe0\x80\xaf", 200, "\\xe0\\x80\\xaf"},
        {"\xf0\x80\x80\xaf", 200, "\\xf0\\x80\\x80\\xaf"},
        {"\xe0\x82\x80", 200, "\\xe0\\x82\\x80"},
        // Surrogates are no characters; U+D7FF and U+E000 beside them are.
        {"\xed\xa0\x80", 200, "\\xed\\xa0\\x80"},
        {"\xed\x9f\xbf\xee\x80\x80", 200, "\xed\x9f\xbf\xee\x80\x80"},
        // Beyond U+10FFFF; U+10FFFF itself and an emoji are kept.
        {"\xf4\x90\x80\x80", 200, "\\xf4\\x90\\x80\\x80"},
        {"\xf4\x8f\xbf\xbf \xf0\x9f\x98\x80", 200, "\xf4\x8f\xbf\xbf \xf0\x9f\x98\x80"},
        // A character cut short, by the end or by another byte.
        {"\xe2\x82", 200, "\\xe2\\x82"},
        {"\xe2\x82x\xe2\x82\xac", 200, "\\xe2\\x82x\xe2\x82\xac"},
        {"\xf0\x9f\x98", 200, "\\xf0\\x9f\\x98"},
        // The cut never splits the escapes of one character, nor a
        // character.
        {"ab\xc2\x9b", 9, "ab... (cut, 4 bytes in all)"},
        {"ab\xc2\x9b" "c", 10, "ab\\xc2\\x9b... (cut, 5 bytes in all)"},
        {"a\xf0\x9f\x98\x80", 4, "a... (cut, 5 bytes in all)"},
        {"a\xf0\x9f\x98\x80" "b", 5, "a\xf0\x9f\x98\x80... (cut, 6 bytes in all)"},
    };
    for (const auto& c : cases) EXPECT_EQ(Common::readable_excerpt(c.text, c.limit), c.shown) << c.text;
}

// A path is escaped as an input's text is, but shown whole however long it
// is, and one of printable characters exactly as it is: the messages that
// name ordinary files read as they always have.
TEST(ReadablePath, ControlBytesAreEscapedAndOrdinaryPathsKept)
{
    const std::string long_name = "/data/" + std::string(300, 'x') + ".nc";
    std::string escaped_300;
    for (int i = 0; i < 300; ++i) escaped_300 += "\\x1b";
    const struct {
        std::string path;
        std::string shown;
    } cases[] = {
        {"", ""},
        {"/data/model.t06z.channel_rt.f003.abrfc.nc", "/data/model.t06z.channel_rt.f003.abrfc.nc"},
        {"relative dir/(copy) #2 'a' \"b\" \\c\td.nc", "relative dir/(copy) #2 'a' \"b\" \\c\td.nc"},
        {"/donn\xc3\xa9" "es/\xe6\xb0\xb4.nc", "/donn\xc3\xa9" "es/\xe6\xb0\xb4.nc"},
        {long_name, long_name},
        // A name that would clear the screen and start a forged line.
        {"/lists/upstream_\x1b[2J\nFunction: forged.csv", "/lists/upstream_\\x1b[2J\\x0aFunction: forged.csv"},
        {std::string("/a\0b\r\x7f", 6), "/a\\x00b\\x0d\\x7f"},
        {"/a\xc2\x9b" "2J/b", "/a\\xc2\\x9b2J/b"},
        {"/caf\xe9/\x9b", "/caf\\xe9/\\x9b"},
        {"/" + std::string(300, '\x1b'), "/" + escaped_300},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Common::readable_path(c.path), c.shown) << c.path;
        EXPECT_EQ(Common::quoted_path(c.path), "\"" + c.shown + "\"") << c.path;
    }
}
