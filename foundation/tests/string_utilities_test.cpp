// Excerpts of input texts for messages.
#include "foundation/string_utilities.h"

#include <gtest/gtest.h>

TEST(ReadableExcerpt, LongTextsAreCutAndMarked)
{
    const std::string limit_long(Common::readable_excerpt_limit, '7');
    EXPECT_EQ(Common::readable_excerpt(""), "");
    EXPECT_EQ(Common::readable_excerpt(limit_long), limit_long);
    EXPECT_EQ(Common::readable_excerpt(limit_long + "8"), limit_long + "... (cut, 201 bytes in all)");
    EXPECT_EQ(Common::readable_excerpt(std::string(100 << 20, 'x')),
              std::string(200, 'x') + "... (cut, 104857600 bytes in all)");
    // Never within a character of more than one byte.
    EXPECT_EQ(Common::readable_excerpt("ab\xc3\xa9" "cd", 3), "ab... (cut, 6 bytes in all)");
    EXPECT_EQ(Common::readable_excerpt("ab\xc3\xa9" "cd", 4), "ab\xc3\xa9... (cut, 6 bytes in all)");
}
