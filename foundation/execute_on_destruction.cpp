#include "foundation/execute_on_destruction.h"

namespace Common {

Execute_on_destruction::Execute_on_destruction(Execute_on_destruction&& other) noexcept
    : action(std::move(other.action)), engaged(true)
{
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
            try {
                Default_user_message_output output("Unspecified");
                output_as_user_message(output, "Common::Execute_on_destruction::~Execute_on_destruction");
            } catch (...) {
                // Nothing is left to report through; destruction must go on.
            }
        }
    }
}

}  // namespace Common
