/*
 * Tests the user message classes: the body each one builds, whether it counts as an error, how
 * long the text from what() stays valid, and how names join the trace. rethrow_as_user_message and
 * Common::traced add a name as an exception leaves each level, so traces read outermost first. A
 * user message keeps its own class when rethrown, foreign exceptions become Error_message, and an
 * empty name is never stored.
 */
#include "foundation/user_message.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

namespace {

// rethrow_as_user_message must run inside a catch block, where there is an exception in hand for
// it to rethrow.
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
        bool error;  // what the message says of itself
        std::string expected;
        bool expected_error;
    };
    const auto of = [](const User_message& message, const std::string& expected, bool expected_error) {
        return Case{message.get_message_body(), message.is_error(), expected, expected_error};
    };
    // Each file message reads errno for its description line, so errno is set to ENOENT again
    // before each one is built.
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
    // "of" captures body and error flag at once from each temporary, while it is still alive.
    const std::vector<Case> cases = {
        of(Error_message("text"), "text", true),
        of(Notification_message("note"), "note", false),
        of(System_error_message("", ENOENT), "\n" + no_entry, true),
        of(System_error_message("Failed", ENOENT), "Failed\n" + no_entry, true),
        of(Missing_file_message("/x"), "File \"/x\" does not exist", true),
        of(Empty_path_message(), "Path must be nonempty", true),
        of(Empty_path_message("input"), "Path must be nonempty for \"input\"", true),
        of(Error_existing_file_message("/x"), "File \"/x\" already exists", true),
        of(opening, "Unable to open file \"/a b\"\n" + no_entry, true),
        of(seek, "Unable to reposition offset for file \"p\"\n" + no_entry, true),
        of(read, "Unable to read from file \"p\"\n" + no_entry, true),
        of(write, "Unable to write to file \"p\"\n" + no_entry, true),
        of(close, "Unable to close file \"p\"\n" + no_entry, true),
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.body, c.expected);
        EXPECT_EQ(c.error, c.expected_error) << c.expected;
    }
    EXPECT_FALSE(Notification_message("n").is_error());
    EXPECT_TRUE(Error_message("e").is_error());
    // what() gives the same text as the body.
    EXPECT_STREQ(opening.what(), opening.get_message_body().c_str());
}

TEST(UserMessage, WhatLivesAsLongAsTheMessage)
{
    // A body this long sits outside the small-string buffer; adding a trace name must leave it in
    // place, or the pointer from what() would dangle.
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
        // An empty name passed through rethrow_as_user_message is dropped as well.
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
                // The innermost level adds "A" first, then "B", then "main", and the trace reads
                // them back outermost first.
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
        // An exception that is not a std::exception has no text, so it gets the fixed body
        // "Unknown exception type thrown".
        pass_through("f", [] { throw 42; });
        FAIL();
    } catch (const Error_message& caught) {
        EXPECT_EQ(caught.get_message_body(), "Unknown exception type thrown");
        EXPECT_EQ(caught.trace(), std::vector<std::string>{"f"});
    }
}

TEST(UserMessage, TracedHelperAddsTheNameAndPassesResults)
{
    // traced returns the lambda's result unchanged when nothing is thrown.
    EXPECT_EQ(Common::traced("g", [] { return 7; }), 7);
    try {
        // Nested traced calls add names the same way as rethrow_as_user_message, and the
        // logic_error's text becomes the body.
        Common::traced("outer", [] { Common::traced("inner", [] { throw std::logic_error("bad"); }); });
        FAIL();
    } catch (const Error_message& caught) {
        EXPECT_EQ(caught.trace(), (std::vector<std::string>{"outer", "inner"}));
        EXPECT_EQ(caught.get_message_body(), "bad");
    }
}
