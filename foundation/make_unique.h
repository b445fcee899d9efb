// Unique construction that names itself in the trace of a failure.
#pragma once

#include "foundation/user_message.h"

#include <memory>
#include <utility>

namespace Common {

// The arguments are passed on unchanged; a throwing constructor releases
// the memory and its failure climbs with "Common::make_unique" in the trace.
template <typename T, typename... Arguments>
std::unique_ptr<T> make_unique(Arguments&&... arguments)
{
    return traced("Common::make_unique",
                  [&] { return std::unique_ptr<T>(new T(std::forward<Arguments>(arguments)...)); });
}

}  // namespace Common
