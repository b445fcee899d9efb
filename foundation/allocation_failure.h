// A failed allocation named after the data it was for.
//
// std::bad_alloc says only that memory ran out. Where the size of a buffer
// comes from a file (the length of a dimension, say), the operator needs to
// know which file and which variable asked for more than the machine has: a
// small sparse NetCDF-4 file may declare a dimension of a billion entries.
//
//     Common::name_allocation_failure("feature_id", path, [&] { ids.resize(count); });
//
// Wrap the allocation itself: an operation traced with Common::traced in
// between has already turned the std::bad_alloc into an Error_message
// reading "std::bad_alloc", which passes through here unchanged.
#pragma once

#include "foundation/user_message.h"

#include <new>
#include <stdexcept>
#include <string>

namespace Common {

// "Not enough memory for variable "NAME" of file "PATH"".
std::string allocation_failure_text(const std::string& variable, const std::string& path);

// Runs body; an allocation that fails in it (std::bad_alloc, or a container
// asked for more elements than it can hold) becomes an Error_message naming
// the variable and the file. Every other exception passes unchanged.
template <typename Body>
decltype(auto) name_allocation_failure(const std::string& variable, const std::string& path, Body&& body)
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        throw Error_message(allocation_failure_text(variable, path));
    } catch (const std::length_error&) {
        throw Error_message(allocation_failure_text(variable, path));
    }
}

}  // namespace Common
