/*
 * Implements the shared parts of the user-message family: the trace that operations add their
 * names to, the cached what() text, the bodies of the system and file error messages, and the
 * turning of whatever exception is in flight into a traced User_message. Each file-error body is a
 * fixed lead, the quoted path, a newline and the system's description of errno, so it must be
 * built right after the failing call.
 */
#include "foundation/user_message.h"

#include "foundation/string_utilities.h"

#include <cerrno>
#include <cstring>

const char* User_message::what() const noexcept
{
    try {
        // The body goes into the mutable cache so the returned pointer stays valid as long as the
        // message; if building it throws, a literal is returned instead, which keeps what()
        // noexcept.
        m_what = message_body();
    } catch (...) {
        return "Unable to build message body";
    }
    return m_what.c_str();
}

User_message::Trace User_message::trace() const { return {trace_begin(), trace_end()}; }

void User_message::add_function_to_trace(const std::string& name)
{
    // An empty name leaves the trace as it was.
    if (!name.empty()) m_trace.push_back(name);
}

std::string error_number_description(int error_number)
{
    char buffer[4096];
    buffer[0] = '\0';
    // The GNU form returns a pointer that may or may not be the buffer.
    const char* text = strerror_r(error_number, buffer, sizeof buffer);
    return text ? std::string(text) : std::string();
}

namespace {

std::string described(const char* lead, const std::string& path, int error_number)
{
    return std::string(lead) + Common::quoted_path(path) + "\n" + error_number_description(error_number);
}

}  // namespace

System_error_message::System_error_message(const std::string& text, int error_number)
    : Fixed_body_message(text + "\n" + error_number_description(error_number))
{
}

Missing_file_message::Missing_file_message(const std::string& path)
    : Fixed_body_message("File " + Common::quoted_path(path) + " does not exist")
{
}

Empty_path_message::Empty_path_message() : Fixed_body_message("Path must be nonempty") {}

Empty_path_message::Empty_path_message(const std::string& what_was_empty)
    : Fixed_body_message("Path must be nonempty for " + Common::double_quote(what_was_empty))
{
}

// errno is copied in the argument list, before the body allocates anything.
Error_opening_file_message::Error_opening_file_message(const std::string& path)
    : Fixed_body_message(described("Unable to open file ", path, errno))
{
}

Error_existing_file_message::Error_existing_file_message(const std::string& path)
    : Fixed_body_message("File " + Common::quoted_path(path) + " already exists")
{
}

Error_seek_file_message::Error_seek_file_message(const std::string& path)
    : Fixed_body_message(described("Unable to reposition offset for file ", path, errno))
{
}

Error_read_file_message::Error_read_file_message(const std::string& path)
    : Fixed_body_message(described("Unable to read from file ", path, errno))
{
}

Error_write_file_message::Error_write_file_message(const std::string& path)
    : Fixed_body_message(described("Unable to write to file ", path, errno))
{
}

Error_close_file_message::Error_close_file_message(const std::string& path)
    : Fixed_body_message(described("Unable to close file ", path, errno))
{
}

void rethrow_as_user_message(const std::string& function_name)
{
    try {
        // Rethrowing the exception in hand is how its type is learned; a User_message is caught by
        // reference, so the name is added to the object in flight and the bare throw passes on
        // that same object with its own class, not a sliced copy.
        throw;
    } catch (User_message& message) {
        message.add_function_to_trace(function_name);
        throw;
    } catch (const std::exception& exception) {
        // A foreign exception starts a fresh trace holding only this function's name.
        Error_message message(exception.what());
        message.add_function_to_trace(function_name);
        throw message;
    } catch (...) {
        Error_message message("Unknown exception type thrown");
        message.add_function_to_trace(function_name);
        throw message;
    }
}
