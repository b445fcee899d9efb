// A clean-up action that runs when its holder goes out of scope.
//
// Code that builds something in several steps arms one guard per step to
// undo and disengages them all once every step has succeeded, so a failure
// anywhere undoes exactly what was done. The action runs at most once, and a
// failing action is reported through the default output, never thrown from
// the destructor.
#pragma once

#include "foundation/user_message.h"

#include <functional>
#include <string>
#include <tuple>
#include <utility>

namespace Common {

// Called only inside a handler: writes the exception in hand, with
// function_name added to its trace, through a default output named
// output_name. For clean-up that must carry on; never throws.
void report_clean_up_failure(const std::string& function_name,
                             const std::string& output_name = "Unspecified") noexcept;

class Execute_on_destruction {
public:
    Execute_on_destruction() = default;
    // The new holder is engaged whatever the source's state was; the source
    // is left empty so the action can only run once.
    Execute_on_destruction(Execute_on_destruction&& other) noexcept;
    Execute_on_destruction& operator=(Execute_on_destruction&& other) noexcept;
    Execute_on_destruction(const Execute_on_destruction&) = delete;
    Execute_on_destruction& operator=(const Execute_on_destruction&) = delete;
    ~Execute_on_destruction();

    explicit operator bool() const { return engaged; }
    void engage() { engaged = true; }
    // Keeps the action, so a later engage arms it again.
    void disengage() { engaged = false; }

    template <typename Callable, typename... Arguments>
    friend Execute_on_destruction make_execute_on_destruction(Callable&& callable, Arguments&&... arguments);

private:
    std::function<void()> action;
    bool engaged = false;
};

// An engaged guard calling callable(arguments...) at destruction. The
// arguments are copied now, so later changes to the caller's variables do
// not reach the action; pass std::ref to let it see an object's state at
// destruction (a member operation takes its object that way). The callable's
// result is discarded.
template <typename Callable, typename... Arguments>
Execute_on_destruction make_execute_on_destruction(Callable&& callable, Arguments&&... arguments)
{
    try {
        Execute_on_destruction local;
        // make_tuple turns reference wrappers into references.
        local.action = [callable = std::forward<Callable>(callable),
                        bound = std::make_tuple(std::forward<Arguments>(arguments)...)]() mutable {
            std::apply([&](auto&... values) { static_cast<void>(std::invoke(callable, values...)); }, bound);
        };
        Execute_on_destruction result(std::move(local));
        return result;
    } catch (...) {
        report_clean_up_failure("Common::make_execute_on_destruction");
        throw;
    }
}

}  // namespace Common
