// Checks that an action fails with a given message body and hands back the
// trace, outermost first, for the caller to compare.
#pragma once

#include "foundation/tests/file_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

inline std::vector<std::string> failure_trace(const std::function<void()>& action, const std::string& body)
{
    const test_support::Thrown thrown = test_support::thrown_by(action);
    if (!thrown.thrown) {
        ADD_FAILURE() << "no failure, expected: " << body;
        return {};
    }
    EXPECT_EQ(thrown.body, body);
    return thrown.trace;
}
