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
