// Makes a verbose standard-output sink the process-wide destination and
// captures what it writes while the object lives, so a test sees every error
// and notice that components report through their default outputs.
#pragma once

#include "foundation/user_message_output.h"

#include <gtest/gtest.h>

#include <string>

class Captured_reports {
public:
    Captured_reports()
    {
        User_message_standard_out sink("probe", true);
        Default_user_message_output::set_destination(sink);
        testing::internal::CaptureStdout();
    }
    ~Captured_reports()
    {
        if (!m_taken) testing::internal::GetCapturedStdout();
    }
    Captured_reports(const Captured_reports&) = delete;
    Captured_reports& operator=(const Captured_reports&) = delete;

    // Ends the capture; later calls return the same text.
    const std::string& text()
    {
        if (!m_taken) {
            m_text = testing::internal::GetCapturedStdout();
            m_taken = true;
        }
        return m_text;
    }

private:
    bool m_taken = false;
    std::string m_text;
};
