// Binds its own datagram socket at /dev/log, where syslog(3) sends.
#include "foundation/user_message_output.h"

#include "foundation/tests/log_socket.h"

#include <gtest/gtest.h>

#include <syslog.h>

#include <string>

TEST(SyslogSink, PriorityTagAndText)
{
    // The socket must be bound before the sink sends anything, so that the datagram lands here;
    // when a syslog daemon already holds /dev/log nothing can be intercepted and the test is
    // skipped.
    Log_socket socket;
    if (!socket.usable()) GTEST_SKIP() << "/dev/log is taken by a running syslog daemon";

    // The third argument is verbosity: false here, so errors are sent while notifications are
    // dropped.
    User_message_syslog sink("tolva-probe", LOG_LOCAL3, false);
    Error_message error("disk full");
    error.add_function_to_trace("inner");
    error.add_function_to_trace("main");
    sink.output(error);
    const std::string datagram = socket.receive();
    // Appended: GCC 12 warns (-Wrestrict, wrongly) on a literal prepended to a temporary.
    std::string priority = "<";
    // The datagram starts with the facility ORed with the severity, in angle brackets; only that
    // prefix and the tail are checked.
    priority += std::to_string(LOG_LOCAL3 | LOG_ERR) + ">";
    EXPECT_EQ(datagram.rfind(priority, 0), 0u) << datagram;
    // The trace prints outermost first: "main" was added last but comes first.
    const std::string tail = "tolva-probe: ERROR: Function: main: inner: disk full\n";
    ASSERT_GE(datagram.size(), tail.size());
    EXPECT_EQ(datagram.substr(datagram.size() - tail.size()), tail) << datagram;

    sink.output(Notification_message("quiet"));  // not verbose: nothing sent
    User_message_syslog verbose("tolva-probe", LOG_LOCAL3, true);
    verbose.output(Notification_message("loud"));
    // Receiving "loud" next shows "quiet" never reached the socket, since it would have arrived
    // first.
    const std::string notice = socket.receive();
    std::string info_priority = "<";
    info_priority += std::to_string(LOG_LOCAL3 | LOG_INFO) + ">";
    EXPECT_EQ(notice.rfind(info_priority, 0), 0u) << notice;
    EXPECT_NE(notice.find("tolva-probe: INFO: loud\n"), std::string::npos) << notice;
}
