// Running an operation that must fail, and reading what it raised: the body
// and the trace, outermost name first, as main would report them.
#pragma once

#include "foundation/user_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tilepaint_test {

struct Raised {
    bool raised = false;
    std::string body;
    std::vector<std::string> trace;
};

template <typename Operation>
Raised raised_by(Operation&& operation)
{
    Raised result;
    try {
        operation();
    } catch (const User_message& message) {
        result.raised = true;
        result.body = message.get_message_body();
        result.trace.assign(message.trace_begin(), message.trace_end());
    }
    return result;
}

inline int occurrences(const std::string& text, const std::string& piece)
{
    int count = 0;
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
    return count;
}

}  // namespace tilepaint_test
