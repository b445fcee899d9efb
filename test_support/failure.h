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

// Whether text reads as expected, where in expected "#" stands for a whole
// number and "@" for an address ("0x" and hex digits): the parts of a failed
// call's listed arguments that change from run to run.
inline bool matches_listed_call(const std::string& text, const std::string& expected)
{
    std::string::size_type at = 0;
    const auto take = [&](auto is_part) {
        const auto start = at;
        while (at < text.size() && is_part(text[at])) ++at;
        return at > start;
    };
    for (const char want : expected) {
        if (want == '#') {
            if (at < text.size() && text[at] == '-') ++at;
            if (!take([](char c) { return c >= '0' && c <= '9'; })) return false;
        } else if (want == '@') {
            if (text.compare(at, 2, "0x") != 0) return false;
            at += 2;
            if (!take([](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); })) return false;
        } else if (at >= text.size() || text[at++] != want) {
            return false;
        }
    }
    return at == text.size();
}

}  // namespace test_support
