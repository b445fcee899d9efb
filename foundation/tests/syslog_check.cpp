// Binds its own datagram socket at /dev/log, where syslog(3) sends.
#include "foundation/user_message_output.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <string>

namespace {

class Log_socket {
public:
    Log_socket()
    {
        struct stat status {};
        if (lstat("/dev/log", &status) == 0) return;  // a real syslog daemon owns it
        m_fd = socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", "/dev/log");
        if (bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(m_fd);
            m_fd = -1;
            return;
        }
        timeval timeout{5, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }
    ~Log_socket()
    {
        if (m_fd >= 0) {
            close(m_fd);
            unlink("/dev/log");
        }
    }
    bool usable() const { return m_fd >= 0; }
    std::string receive()
    {
        char buffer[4096];
        const ssize_t length = recv(m_fd, buffer, sizeof buffer, 0);
        return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
    }

private:
    int m_fd = -1;
};

}  // namespace

TEST(SyslogSink, PriorityTagAndText)
{
    Log_socket socket;
    if (!socket.usable()) GTEST_SKIP() << "/dev/log is taken by a running syslog daemon";

    User_message_syslog sink("tolva-probe", LOG_LOCAL3, false);
    Error_message error("disk full");
    error.add_function_to_trace("inner");
    error.add_function_to_trace("main");
    sink.output(error);
    const std::string datagram = socket.receive();
    const std::string priority = "<" + std::to_string(LOG_LOCAL3 | LOG_ERR) + ">";
    EXPECT_EQ(datagram.rfind(priority, 0), 0u) << datagram;
    const std::string tail = "tolva-probe: ERROR: Function: main: inner: disk full\n";
    ASSERT_GE(datagram.size(), tail.size());
    EXPECT_EQ(datagram.substr(datagram.size() - tail.size()), tail) << datagram;

    sink.output(Notification_message("quiet"));  // not verbose: nothing sent
    User_message_syslog verbose("tolva-probe", LOG_LOCAL3, true);
    verbose.output(Notification_message("loud"));
    const std::string notice = socket.receive();
    EXPECT_EQ(notice.rfind("<" + std::to_string(LOG_LOCAL3 | LOG_INFO) + ">", 0), 0u) << notice;
    EXPECT_NE(notice.find("tolva-probe: INFO: loud\n"), std::string::npos) << notice;
}
