// Checks that an action fails with a given message body and hands back the
// trace, outermost first, for the caller to compare.
#pragma once

#include "foundation/user_message.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

inline std::vector<std::string> failure_trace(const std::function<void()>& action, const std::string& body)
{
    try {
        action();
    } catch (const User_message& caught) {
        EXPECT_EQ(caught.get_message_body(), body);
        return std::vector<std::string>(caught.trace_begin(), caught.trace_end());
    }
    ADD_FAILURE() << "no failure, expected: " << body;
    return {};
}
