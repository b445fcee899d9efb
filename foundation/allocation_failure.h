// A failed allocation that says what it was for.
//
// std::bad_alloc names nothing: a run that meets it while reading a file
// whose header asks for more memory than there is (a small sparse NetCDF-4
// file can declare a dimension of a billion entries) would report a bare
// "std::bad_alloc". Code that allocates for something an input declares
// runs that work through this helper, which turns the failure into an
// Error_message reading "Not enough memory to " followed by its own words,
// naming the file and the variable:
//
//     return Common::name_allocation_failure(
//         [&] { return "read variable \"" + name + "\" of " + std::to_string(count) + " values from " + path; },
//         [&] { return read_all(); });
//
// The words are only built after a failure, when the memory asked for was
// never handed out, so building them costs a hot path nothing.
//
// Wrap the allocation itself: an operation traced with Common::traced in
// between has already turned the std::bad_alloc into an Error_message
// reading "std::bad_alloc", which passes through here unchanged.
#pragma once

#include "foundation/user_message.h"

#include <new>
#include <string>

namespace Common {

template <typename Words, typename Body>
decltype(auto) name_allocation_failure(Words&& words, Body&& body)
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        throw Error_message("Not enough memory to " + std::string(words()));
    }
}

}  // namespace Common
