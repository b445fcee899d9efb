// Reading and writing binary fields of the shapefile family in a named byte
// order. Every field is copied byte by byte, never by laying a structure over
// the file's bytes, so alignment and the machine's order never matter.
#pragma once

#include "foundation/numeric_utilities.h"
#include "foundation/user_message.h"
#include "foundation/user_message_output.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace Common {

namespace Details {

// A null pointer is a programming slip, not a file fault: it is reported and
// the read or write goes on with a neutral result rather than ending the run.
inline bool report_null_pointer(const void* memory, const char* trace_name)
{
    if (memory) return false;
    Common::report(Error_message("Null pointer provided"), trace_name);
    return true;
}

}  // namespace Details

template <typename T>
T raw_memory_to_value(const char* memory, bool little_endian)
{
    if (Details::report_null_pointer(memory, "Common::raw_memory_to_value")) return std::numeric_limits<T>::max();
    char bytes[sizeof(T)];
    std::memcpy(bytes, memory, sizeof(T));
    if (little_endian != is_little_endian()) std::reverse(bytes, bytes + sizeof(T));
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

template <typename T>
void value_to_raw_memory(T value, char* memory, bool little_endian)
{
    if (Details::report_null_pointer(memory, "Common::value_to_raw_memory")) return;
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    if (little_endian != is_little_endian()) std::reverse(bytes, bytes + sizeof(T));
    std::memcpy(memory, bytes, sizeof(T));
}

}  // namespace Common
