/*
 * Tests the guard made by make_execute_on_destruction. It runs its bound action once when it
 * leaves scope, by normal exit or by exception, unless it was disengaged, and engage arms it
 * again. Moving hands the action and an engaged state to the target and leaves the source with
 * nothing to run. In the move assignment shown, the target's earlier action is never run.
 * Arguments are copied when the guard is made unless wrapped in std::ref or std::cref, and a last
 * test checks that Common::make_unique forwards its arguments and traces a failing constructor.
 */
#include "foundation/execute_on_destruction.h"
#include "foundation/make_unique.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using Common::Execute_on_destruction;
using Common::make_execute_on_destruction;

namespace {

// Takes the counter by reference, so guards bind it with std::ref and the test sees each
// increment.
void count_call(int& calls) { ++calls; }

}  // namespace

TEST(ExecuteOnDestruction, EngagedGuardRunsOnceOnEveryExit)
{
    int calls = 0;
    {
        // A fresh guard is engaged and has not run its action yet.
        auto guard = make_execute_on_destruction(count_call, std::ref(calls));
        EXPECT_TRUE(static_cast<bool>(guard));
        EXPECT_EQ(calls, 0);
    }
    EXPECT_EQ(calls, 1);

    try {
        auto guard = make_execute_on_destruction(count_call, std::ref(calls));
        throw std::runtime_error("leave by exception");
    } catch (const std::runtime_error&) {
        // The action ran during unwinding, before this handler.
        EXPECT_EQ(calls, 2);
    }
    EXPECT_EQ(calls, 2);
}

TEST(ExecuteOnDestruction, DisengageCancelsAndEngageRearms)
{
    int calls = 0;
    {
        auto guard = make_execute_on_destruction(count_call, std::ref(calls));
        guard.disengage();
        EXPECT_FALSE(static_cast<bool>(guard));
    }
    EXPECT_EQ(calls, 0);
    {
        // Disengaging and then engaging again restores the guard, so the action still runs once at
        // scope end.
        auto guard = make_execute_on_destruction(count_call, std::ref(calls));
        guard.disengage();
        guard.engage();
    }
    EXPECT_EQ(calls, 1);
    {
        Execute_on_destruction empty;
        EXPECT_FALSE(static_cast<bool>(empty));
        empty.engage();  // engaged without an action does nothing
    }
    EXPECT_EQ(calls, 1);
}

TEST(ExecuteOnDestruction, MovingHandsTheActionOverOnce)
{
    int calls = 0;
    {
        auto source = make_execute_on_destruction(count_call, std::ref(calls));
        source.disengage();
        Execute_on_destruction target(std::move(source));
        EXPECT_FALSE(static_cast<bool>(source));
        EXPECT_TRUE(static_cast<bool>(target));  // engaged although the source was not
        source.engage();  // the source has no action left to run
    }
    // One call, made by the target; engaging the emptied source added none.
    EXPECT_EQ(calls, 1);

    int dropped = 0;
    {
        auto target = make_execute_on_destruction(count_call, std::ref(dropped));
        auto source = make_execute_on_destruction(count_call, std::ref(calls));
        // The action the target held before the assignment is dropped without being run, and the
        // moved-from source ends disengaged.
        target = std::move(source);
        EXPECT_EQ(dropped, 0);
        EXPECT_FALSE(static_cast<bool>(source));
    }
    EXPECT_EQ(dropped, 0);
    // Two calls: one from the first block, one from the action the target received by assignment.
    EXPECT_EQ(calls, 2);
}

TEST(ExecuteOnDestruction, ArgumentsAreBoundWhenTheGuardIsMade)
{
    std::vector<std::string> removed;
    auto remove = [&removed](const std::string& path) { removed.push_back(path); };
    std::string path = "/tmp/destination";
    std::string seen_at_end = "first";
    auto record_state = [&removed](const std::string& state) { removed.push_back(state); };
    {
        // path is copied into the guard, so its later change is not seen; seen_at_end is bound by
        // const reference, so the action reads its last value.
        auto by_value = make_execute_on_destruction(remove, path);
        auto by_reference = make_execute_on_destruction(record_state, std::cref(seen_at_end));
        path = "/tmp/elsewhere";
        seen_at_end = "last";
    }
    // Guards run in reverse order of creation, so by_reference, made second, records first.
    EXPECT_EQ(removed, (std::vector<std::string>{"last", "/tmp/destination"}));
}

TEST(ExecuteOnDestruction, MemberOperationOnAReferencedObjectAndDiscardedResult)
{
    struct File {
        int closes = 0;
        int close() { return ++closes; }
    } file;
    {
        // A member function pointer is called on the referenced object, and close's int result is
        // dropped.
        auto guard = make_execute_on_destruction(&File::close, std::ref(file));
    }
    EXPECT_EQ(file.closes, 1);
}

TEST(MakeUnique, ForwardsArgumentsAndTracesFailure)
{
    struct Pair {
        Pair(std::string value, int& count) : text(std::move(value)), counter(count) { ++counter; }
        std::string text;
        int& counter;
    };
    int counter = 0;
    // The literal and the reference are forwarded to Pair's constructor; the int& member refers to
    // the test's own counter.
    auto made = Common::make_unique<Pair>("abc", counter);
    EXPECT_EQ(made->text, "abc");
    EXPECT_EQ(&made->counter, &counter);
    EXPECT_EQ(counter, 1);

    struct Failing {
        explicit Failing(int) { throw Error_message("refused"); }
    };
    // The constructor's Error_message reaches the caller with Common::make_unique as the first
    // entry of its trace.
    try {
        Common::make_unique<Failing>(1);
        FAIL();
    } catch (const Error_message& caught) {
        EXPECT_EQ(caught.get_message_body(), "refused");
        ASSERT_FALSE(caught.empty_trace());
        EXPECT_EQ(*caught.trace_begin(), "Common::make_unique");
    }
}
