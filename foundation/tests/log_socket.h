// A datagram socket bound at /dev/log, where syslog(3) sends, for tests that
// read what a syslog sink wrote. Unusable when a syslog daemon owns the path.
#pragma once

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <string>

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
    Log_socket(const Log_socket&) = delete;
    Log_socket& operator=(const Log_socket&) = delete;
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
