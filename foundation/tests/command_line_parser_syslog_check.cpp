// The facility chosen by "-s" reaches syslog; binds /dev/log itself.
#include "foundation/command_line_parser.h"
#include "foundation/user_message_output.h"

#include "foundation/tests/log_socket.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(CommandLineParserSyslog, FacilityNamesGiveTheirCodes)
{
    Log_socket socket;
    if (!socket.usable()) GTEST_SKIP() << "/dev/log is taken by a running syslog daemon";

    const int error_priority = 3;
    for (int local = 0; local <= 7; ++local) {
        const std::string facility = "LOG_LOCAL" + std::to_string(local);
        SCOPED_TRACE(facility);
        std::vector<std::string> arguments = {"prog", "-s", facility};
        std::vector<char*> pointers;
        for (std::string& argument : arguments) pointers.push_back(argument.data());
        pointers.push_back(nullptr);
        // The count 3 covers "prog", "-s" and the facility name; parsing sets the syslog
        // destination that the default output uses next.
        Common::Command_line_parser parser(3, pointers.data(), "", "prog");

        Default_user_message_output("prog").output(Error_message("probe"));
        const std::string datagram = socket.receive();
        // The priority is the facility code plus the severity: LOG_LOCAL3 gives 152, plus 3 for an
        // error, so the datagram starts with "<155>".
        const int code = 128 + 8 * local;  // 152 for LOG_LOCAL3
        // Appended: GCC 12 warns (-Wrestrict, wrongly) on a literal prepended to a temporary.
        std::string priority = "<";
        priority += std::to_string(code + error_priority) + ">";
        EXPECT_EQ(datagram.rfind(priority, 0), 0u) << datagram;
        // The body carries the program name, the ERROR level and the message text.
        EXPECT_NE(datagram.find("prog: ERROR: probe\n"), std::string::npos) << datagram;
    }
}
