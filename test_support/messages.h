// What components report through the process-wide message output while a
// test runs.
#pragma once

#include "foundation/user_message.h"

#include <memory>
#include <string>
#include <vector>

namespace test_support {

struct Reported {
    std::string body;
    User_message::Trace trace;  // outermost first
    bool error = false;
};

// Installs itself as the process-wide destination; every message reported
// while it lives is kept, in order.
class Message_capture {
public:
    Message_capture();
    Message_capture(const Message_capture&) = delete;
    Message_capture& operator=(const Message_capture&) = delete;
    const std::vector<Reported>& messages() const { return *m_messages; }
    void clear() { m_messages->clear(); }

private:
    std::shared_ptr<std::vector<Reported>> m_messages;
};

// Makes a verbose standard-output sink the process-wide destination and
// captures what it writes while the object lives, so a test sees every error
// and notice as the operator would read it.
class Captured_reports {
public:
    Captured_reports();
    ~Captured_reports();
    Captured_reports(const Captured_reports&) = delete;
    Captured_reports& operator=(const Captured_reports&) = delete;

    // Ends the capture; later calls return the same text.
    const std::string& text();

private:
    bool m_taken = false;
    std::string m_text;
};

}  // namespace test_support
