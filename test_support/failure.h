// What a call throws, for tests that expect a failure: its body and its
// trace, outermost first.
#pragma once

#include "foundation/user_message.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

namespace test_support {

struct Thrown {
    bool thrown = false;
    std::string body;
    User_message::Trace trace;  // outermost first
};

// What call throws as a User_message; nothing thrown leaves `thrown` false.
template <typename Call>
Thrown thrown_by(Call&& call)
{
    Thrown result;
    try {
        call();
    } catch (const User_message& message) {
        result.thrown = true;
        result.body = message.get_message_body();
        result.trace = message.trace();
    }
    return result;
}

// The failure call must throw: a message of class Kind (or derived from it).
// No failure, or a message of another class, is a test failure.
template <typename Kind = Error_message, typename Call>
Thrown expect_failure(Call&& call)
{
    Thrown result;
    try {
        call();
    } catch (const User_message& message) {
        result.thrown = true;
        result.body = message.get_message_body();
        result.trace = message.trace();
        if (dynamic_cast<const Kind*>(&message) == nullptr)
            ADD_FAILURE() << "expected a " << typeid(Kind).name() << ", caught a " << typeid(message).name() << ": "
                          << result.body;
        return result;
    }
    ADD_FAILURE() << "no failure";
    return result;
}

// call must fail with a message of class Kind with exactly this body and
// trace (outermost first; empty when the message must carry none).
template <typename Kind = Error_message, typename Call>
void expect_failure(Call&& call, const std::string& body, const User_message::Trace& trace = {},
                    const std::string& context = "")
{
    const Thrown thrown = expect_failure<Kind>(call);
    if (!thrown.thrown) {
        ADD_FAILURE() << "expected: " << body << "\n" << context;
        return;
    }
    EXPECT_EQ(thrown.body, body) << context;
    EXPECT_EQ(thrown.trace, trace) << context;
}

}  // namespace test_support
