#include "foundation/user_message.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

namespace {

void pass_through(const std::string& name, void (*thrower)())
{
    try {
        thrower();
    } catch (...) {
        rethrow_as_user_message(name);
    }
}

}  // namespace

TEST(UserMessage, BodiesOfEachClass)
{
    errno = ENOENT;
    const std::string no_entry = error_number_description(ENOENT);
    struct Case {
        std::string body;
        std::string expected;
        bool error;
    };
    errno = ENOENT;
    Error_opening_file_message opening("/a b");
    errno = ENOENT;
    Error_seek_file_message seek("p");
    errno = ENOENT;
    Error_read_file_message read("p");
    errno = ENOENT;
    Error_write_file_message write("p");
    errno = ENOENT;
    Error_close_file_message close("p");
    const std::vector<Case> cases = {
        {Error_message("text").get_message_body(), "text", true},
        {System_error_message("", ENOENT).get_message_body(), "\n" + no_entry, true},
        {System_error_message("Failed", ENOENT).get_message_body(), "Failed\n" + no_entry, true},
        {Missing_file_message("/x").get_message_body(), "File \"/x\" does not exist", true},
        {Empty_path_message().get_message_body(), "Path must be nonempty", true},
        {Empty_path_message("input").get_message_body(), "Path must be nonempty for \"input\"", true},
        {Error_existing_file_message("/x").get_message_body(), "File \"/x\" already exists", true},
        {opening.get_message_body(), "Unable to open file \"/a b\"\n" + no_entry, true},
        {seek.get_message_body(), "Unable to reposition offset for file \"p\"\n" + no_entry, true},
        {read.get_message_body(), "Unable to read from file \"p\"\n" + no_entry, true},
        {write.get_message_body(), "Unable to write to file \"p\"\n" + no_entry, true},
        {close.get_message_body(), "Unable to close file \"p\"\n" + no_entry, true},
    };
    for (const auto& c : cases) EXPECT_EQ(c.body, c.expected);
    EXPECT_FALSE(Notification_message("n").is_error());
    EXPECT_TRUE(Error_message("e").is_error());
    EXPECT_STREQ(opening.what(), opening.get_message_body().c_str());
}

TEST(UserMessage, WhatLivesAsLongAsTheMessage)
{
    Error_message message("a body long enough to leave the small-string buffer behind");
    const char* text = message.what();
    message.add_function_to_trace("f");
    EXPECT_STREQ(text, "a body long enough to leave the small-string buffer behind");
}

TEST(UserMessage, EmptyNamesAreNotStored)
{
    Error_message message("x");
    message.add_function_to_trace("");
    EXPECT_TRUE(message.empty_trace());
    try {
        pass_through("", [] { throw Error_message("x"); });
        FAIL();
    } catch (const Error_message& caught) {
        EXPECT_TRUE(caught.empty_trace());
    }
}

TEST(UserMessage, UserMessageKeepsItsClassAndGainsTheNames)
{
    try {
        try {
            try {
                pass_through("A", [] { throw Missing_file_message("/m"); });
            } catch (...) {
                rethrow_as_user_message("B");
            }
        } catch (...) {
            rethrow_as_user_message("main");
        }
        FAIL();
    } catch (const Missing_file_message& caught) {
        EXPECT_EQ(caught.trace(), (std::vector<std::string>{"main", "B", "A"}));
        EXPECT_EQ(caught.get_message_body(), "File \"/m\" does not exist");
    }
}

TEST(UserMessage, ForeignExceptionsBecomeErrorMessages)
{
    try {
        pass_through("f", [] { throw std::runtime_error("x"); });
        FAIL();
    } catch (const Error_message& caught) {
        EXPECT_EQ(caught.get_message_body(), "x");
        EXPECT_EQ(caught.trace(), std::vector<std::string>{"f"});
    }
    try {
        pass_through("f", [] { throw 42; });
        FAIL();
    } catch (const Error_message& caught) {
        EXPECT_EQ(caught.get_message_body(), "Unknown exception type thrown");
        EXPECT_EQ(caught.trace(), std::vector<std::string>{"f"});
    }
}

TEST(UserMessage, TracedHelperAddsTheNameAndPassesResults)
{
    EXPECT_EQ(Common::traced("g", [] { return 7; }), 7);
    try {
        Common::traced("outer", [] { Common::traced("inner", [] { throw std::logic_error("bad"); }); });
        FAIL();
    } catch (const Error_message& caught) {
        EXPECT_EQ(caught.trace(), (std::vector<std::string>{"outer", "inner"}));
        EXPECT_EQ(caught.get_message_body(), "bad");
    }
}
