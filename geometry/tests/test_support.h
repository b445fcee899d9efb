// Helpers shared by the geometry tests.
#pragma once

#include "foundation/user_message.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace Geometry_test {

inline std::vector<std::string> trace_of(const User_message& message)
{
    return {message.trace_begin(), message.trace_end()};
}

// Runs action, which must fail with an Error_message of this body and trace
// (outermost first).
inline void expect_error(const std::function<void()>& action, const std::string& body,
                         const std::vector<std::string>& trace, const std::string& context = "")
{
    try {
        action();
        ADD_FAILURE() << "no error: " << context;
    } catch (const Error_message& error) {
        EXPECT_EQ(error.get_message_body(), body) << context;
        EXPECT_EQ(trace_of(error), trace) << context;
    }
}

}  // namespace Geometry_test
