/*
 * Points the process-wide user message output at sinks owned by the test. Message_capture gives a
 * Keeping_sink a shared pointer to its own vector, so every message lands in the list the capture
 * holds. Captured_reports installs a verbose standard-output sink and starts gtest's stdout
 * capture, which either text or the destructor ends exactly once.
 */
#include "test_support/messages.h"

#include "foundation/user_message_output.h"

#include <gtest/gtest.h>

namespace test_support {

namespace {

class Keeping_sink : public Shared_user_message_output<Keeping_sink> {
public:
    explicit Keeping_sink(std::shared_ptr<std::vector<Reported>> messages) : m_messages(std::move(messages)) {}
    void output_to_destination(const User_message& message) override
    {
        m_messages->push_back({message.get_message_body(), message.trace(), message.is_error()});
    }

private:
    std::shared_ptr<std::vector<Reported>> m_messages;
};

}  // namespace

Message_capture::Message_capture() : m_messages(std::make_shared<std::vector<Reported>>())
{
    Keeping_sink sink(m_messages);
    Default_user_message_output::set_destination(sink);
}

Captured_reports::Captured_reports()
{
    User_message_standard_out sink("probe", true);
    Default_user_message_output::set_destination(sink);
    testing::internal::CaptureStdout();
}

Captured_reports::~Captured_reports()
{
    if (!m_taken) testing::internal::GetCapturedStdout();
}

const std::string& Captured_reports::text()
{
    if (!m_taken) {
        m_text = testing::internal::GetCapturedStdout();
        m_taken = true;
    }
    return m_text;
}

}  // namespace test_support
