// The one family of errors and notices of the system.
//
// Every public operation catches whatever passes through it, adds its own
// qualified name to the message's trace and rethrows, so a message that
// reaches main carries the chain of operations it crossed. Traces are stored
// innermost first and shown outermost first.
#pragma once

#include <exception>
#include <string>
#include <vector>

class User_message : public std::exception {
public:
    using Trace = std::vector<std::string>;
    using Trace_iterator = Trace::const_reverse_iterator;

    ~User_message() override = default;
    // The body is cached so the pointer lives as long as the message.
    const char* what() const noexcept override;
    virtual std::string message_body() const = 0;
    virtual bool error() const = 0;

    std::string get_message_body() const { return message_body(); }
    bool is_error() const { return error(); }
    void add_function_to_trace(const std::string& name);
    void clear_stack_trace() { m_trace.clear(); }
    bool empty_trace() const { return m_trace.empty(); }
    // Outermost entry first.
    Trace_iterator trace_begin() const { return m_trace.crbegin(); }
    Trace_iterator trace_end() const { return m_trace.crend(); }
    Trace trace() const;  // outermost first

protected:
    User_message() = default;
    User_message(const User_message&) = default;
    User_message& operator=(const User_message&) = default;

private:
    Trace m_trace;
    mutable std::string m_what;
};

// A message whose body is fixed when it is built.
class Fixed_body_message : public User_message {
public:
    std::string message_body() const override { return m_body; }
    const char* what() const noexcept override { return m_body.c_str(); }

protected:
    explicit Fixed_body_message(std::string body) : m_body(std::move(body)) {}

private:
    std::string m_body;
};

class Error_message : public Fixed_body_message {
public:
    explicit Error_message(const std::string& text) : Fixed_body_message(text) {}
    bool error() const override { return true; }
};

class System_error_message : public Fixed_body_message {
public:
    System_error_message(const std::string& text, int error_number);
    bool error() const override { return true; }
};

class Missing_file_message : public Fixed_body_message {
public:
    explicit Missing_file_message(const std::string& path);
    bool error() const override { return true; }
};

class Empty_path_message : public Fixed_body_message {
public:
    Empty_path_message();
    explicit Empty_path_message(const std::string& what_was_empty);
    bool error() const override { return true; }
};

class Notification_message : public Fixed_body_message {
public:
    explicit Notification_message(const std::string& text) : Fixed_body_message(text) {}
    bool error() const override { return false; }
};

// The file-error family reads errno before anything else can change it, so
// the caller must build the message right after the failing system call.
class Error_opening_file_message : public Fixed_body_message {
public:
    explicit Error_opening_file_message(const std::string& path);
    bool error() const override { return true; }
};

class Error_existing_file_message : public Fixed_body_message {
public:
    explicit Error_existing_file_message(const std::string& path);
    bool error() const override { return true; }
};

class Error_seek_file_message : public Fixed_body_message {
public:
    explicit Error_seek_file_message(const std::string& path);
    bool error() const override { return true; }
};

class Error_read_file_message : public Fixed_body_message {
public:
    explicit Error_read_file_message(const std::string& path);
    bool error() const override { return true; }
};

class Error_write_file_message : public Fixed_body_message {
public:
    explicit Error_write_file_message(const std::string& path);
    bool error() const override { return true; }
};

class Error_close_file_message : public Fixed_body_message {
public:
    explicit Error_close_file_message(const std::string& path);
    bool error() const override { return true; }
};

// The operating system's description of an error number (reentrant).
std::string error_number_description(int error_number);

// Called only inside a catch-all handler: rethrows the exception in hand with
// function_name added to its trace. A foreign std::exception becomes an
// Error_message with its what() text; anything else an Error_message reading
// "Unknown exception type thrown". output_as_user_message (declared with the
// outputs, user_message_output.h) converts alike and hands the message to an
// output instead of throwing it.
[[noreturn]] void rethrow_as_user_message(const std::string& function_name);

namespace Common {

// The error convention in one place: runs body and, when anything escapes,
// adds function_name to its trace and rethrows it as a User_message.
// Common::report (user_message_output.h) is its counterpart for a message
// reported without throwing.
//
// Only the system's own operations are traced. The helpers beneath them
// (the run directory, atomic outputs, staged moves, file locks, the check of
// classic NetCDF headers, running a tool) add no name of their own: a
// failure in one is reported under the operation that used it, and the
// error blocks that operators' scripts compare stay the same whichever
// helper an operation happens to use. Where a helper stands in for a traced
// one whose names those blocks have always shown, it carries that one's
// names for the step it stands in for: an atomic output made in place of a
// Common::Temporary_file the temporary file's names, its move into place
// "Common::move_file_directory" (Common::Atomic_output_settings), and a tool
// that could not be started "Common::Process::Process".
//
//     return Common::traced("Netcdf_file::create", [&] { ... });
template <typename Body>
decltype(auto) traced(const char* function_name, Body&& body)
{
    try {
        return body();
    } catch (...) {
        rethrow_as_user_message(function_name);
    }
}

}  // namespace Common
