/*
 * Implements the guard's moves and destructor, which together let the action run at most once,
 * from whichever guard holds it last. A failing action is reported through the default output
 * instead of escaping.
 */
#include "foundation/execute_on_destruction.h"

#include "foundation/user_message_output.h"

namespace Common {

void report_clean_up_failure(const std::string& function_name, const std::string& output_name) noexcept
{
    try {
        Default_user_message_output output(output_name);
        // Must run inside a catch handler, where the exception in hand is the one written.
        output_as_user_message(output, function_name);
    } catch (...) {
        // Nothing is left to report through.
    }
}

Execute_on_destruction::Execute_on_destruction(Execute_on_destruction&& other) noexcept
    : action(std::move(other.action)), engaged(true)
{
    // Clearing the source's action as well as its flag keeps a later engage of the moved-from
    // guard from running the action again.
    other.action = nullptr;
    other.engaged = false;
}

Execute_on_destruction& Execute_on_destruction::operator=(Execute_on_destruction&& other) noexcept
{
    if (this != &other) {
        // The target's own action is dropped without running.
        action = std::move(other.action);
        other.action = nullptr;
        other.engaged = false;
    }
    engaged = true;
    return *this;
}

Execute_on_destruction::~Execute_on_destruction()
{
    if (engaged && action) {
        try {
            action();
        } catch (...) {
            // Reported rather than rethrown, since an exception leaving a destructor would
            // terminate the program.
            report_clean_up_failure("Common::Execute_on_destruction::~Execute_on_destruction");
        }
    }
}

}  // namespace Common
