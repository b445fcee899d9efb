/*
 * Tests the standard output and error sinks, the syslog text form and the process-wide default
 * output. A block starts with a "Module:" line, shows the trace outermost first with later names
 * indented under "Function:", and ends with the body and a blank line; notices appear only on
 * verbose sinks. The default output tests pin down which module name wins, what set_destination
 * refuses, and how a replacement takes over for every default output object.
 */
#include "foundation/user_message_output.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Names are added innermost first, so {"A", "B", "main"} is expected as main, then B, then A.
Error_message traced_error(const std::string& body, const std::vector<std::string>& innermost_first)
{
    Error_message message(body);
    for (const auto& name : innermost_first) message.add_function_to_trace(name);
    return message;
}

}  // namespace

TEST(StandardBlock, ByteForByte)
{
    struct Case {
        std::vector<std::string> trace;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{}, "Module:   prog\nbody\nline two\n\n"},
        {{"A"}, "Module:   prog\nFunction: A\nbody\nline two\n\n"},
        {{"A", "B", "main"}, "Module:   prog\nFunction: main\n          B\n          A\nbody\nline two\n\n"},
    };
    for (const auto& c : cases) {
        // A fresh quiet sink for each case: errors are printed whatever the verbosity.
        User_message_standard_out out("prog", false);
        testing::internal::CaptureStdout();
        out.output(traced_error("body\nline two", c.trace));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expected);

        User_message_standard_error err("prog", false);
        testing::internal::CaptureStderr();
        err.output(traced_error("body\nline two", c.trace));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected);
    }
}

TEST(StandardBlock, NoticesOnlyOnVerboseSinks)
{
    testing::internal::CaptureStdout();
    // A quiet sink prints nothing for a notice; the verbose one prints it as a block.
    User_message_standard_out("quiet", false).output(Notification_message("n"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    testing::internal::CaptureStdout();
    User_message_standard_out("loud", true).output(Notification_message("n"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Module:   loud\nn\n\n");
}

TEST(SyslogText, TraceLineForm)
{
    // The syslog text uses the same one-line form as log file lines, without the time, host and
    // process head.
    User_message_syslog sink("prog", 0, true);
    EXPECT_EQ(sink.format_message(traced_error("body", {})), "ERROR: body");
    EXPECT_EQ(sink.format_message(traced_error("body", {"A"})), "ERROR: Function: A: body");
    EXPECT_EQ(sink.format_message(traced_error("body", {"A", "main"})), "ERROR: Function: main: A: body");
    EXPECT_EQ(sink.format_message(Notification_message("n")), "INFO: n");
}

// The process-wide destination is shared by the whole test binary, so its
// life is tested in one sequence.
TEST(DefaultOutput, FirstNameWinsAndSetDestinationReplaces)
{
    Default_user_message_output first("first");
    Default_user_message_output second("second");
    testing::internal::CaptureStdout();
    second.output(Error_message("e"));
    // The module name of the first default output object is used; the name "second" never appears.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Module:   first\ne\n\n");

    try {
        // Handing a Default_user_message_output to set_destination is refused with an
        // Error_message, and the earlier destination stays in use, as the next output shows.
        Default_user_message_output::set_destination(first);
        FAIL();
    } catch (const Error_message& caught) {
        EXPECT_EQ(caught.get_message_body(), "Input User_message_output type cannot be shared");
    }
    testing::internal::CaptureStdout();
    second.output(Error_message("still"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Module:   first\nstill\n\n");

    User_message_standard_error replacement("replaced", true);
    Default_user_message_output::set_destination(replacement);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    // After replacement, every default output object writes through the new sink with its module
    // name and verbosity, so the notice reaches standard error and nothing reaches standard
    // output.
    first.output(Notification_message("n"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Module:   replaced\nn\n\n");
}

TEST(DefaultOutput, OutputAsUserMessageReportsTheExceptionInHand)
{
    User_message_standard_out out("prog", false);
    testing::internal::CaptureStdout();
    try {
        throw std::runtime_error("foreign");
    } catch (...) {
        // output_as_user_message reports the exception currently being handled, with the given
        // name as its trace; a std::runtime_error's what() becomes the body.
        output_as_user_message(out, "Thing::~Thing");
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Module:   prog\nFunction: Thing::~Thing\nforeign\n\n");
}
