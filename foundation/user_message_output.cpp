#include "foundation/user_message_output.h"

#include <syslog.h>

#include <cstdlib>
#include <iostream>

std::mutex Default_user_message_output::m_mutex;

namespace Details {

std::string format_trace_block(const User_message& message)
{
    std::string text;
    bool first = true;
    for (auto entry = message.trace_begin(); entry != message.trace_end(); ++entry) {
        text += first ? "Function: " : "          ";
        text += *entry;
        text += '\n';
        first = false;
    }
    return text;
}

std::string format_trace_line(const User_message& message)
{
    std::string text;
    if (message.empty_trace()) return text;
    text = "Function: ";
    for (auto entry = message.trace_begin(); entry != message.trace_end(); ++entry) {
        text += *entry;
        text += ": ";
    }
    return text;
}

const char* severity_label(const User_message& message) { return message.is_error() ? "ERROR: " : "INFO: "; }

}  // namespace Details

void output_as_user_message(User_message_output& output, const std::string& function_name)
{
    try {
        rethrow_as_user_message(function_name);
    } catch (const User_message& message) {
        output.output_to_destination(message);
    }
}

// The destination lives on the heap and is never destroyed, only reset at
// exit: a report made after the release (by another exit handler, say) then
// finds an empty destination instead of a destroyed object.
std::shared_ptr<User_message_output>& Default_user_message_output::destination()
{
    static auto* holder = new std::shared_ptr<User_message_output>();
    return *holder;
}

void Default_user_message_output::release_destination()
{
    std::shared_ptr<User_message_output> released;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        released.swap(destination());
    }
    // An e-mail sink sends its mail here, while the standard streams still work.
    released.reset();
}

Default_user_message_output::Default_user_message_output(const std::string& name)
{
    // Registered on first use, after the standard streams exist, so the
    // release runs before they go away.
    static const bool registered = [] {
        std::atexit(&Default_user_message_output::release_destination);
        return true;
    }();
    (void)registered;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!destination()) destination() = std::make_shared<User_message_standard_out>(name, false);
}

void Default_user_message_output::output_to_destination(const User_message& message)
{
    // Read without the lock: the destination changes only during start-up.
    const std::shared_ptr<User_message_output> sink = destination();
    if (sink) sink->output_to_destination(message);
}

void Default_user_message_output::set_destination(User_message_output& sink)
{
    std::shared_ptr<User_message_output> copy = sink.get_shared_destination();
    if (!copy) throw Error_message("Input User_message_output type cannot be shared");
    std::lock_guard<std::mutex> lock(m_mutex);
    destination().swap(copy);
    copy.reset();
}

namespace Details {

std::ostream& Standard_out_stream::stream() { return std::cout; }

std::mutex& Standard_out_stream::mutex()
{
    static std::mutex lock;
    return lock;
}

std::ostream& Standard_error_stream::stream() { return std::cerr; }

std::mutex& Standard_error_stream::mutex()
{
    static std::mutex lock;
    return lock;
}

}  // namespace Details

User_message_syslog::User_message_syslog(const std::string& name, int facility, bool verbose)
    : m_name(name), m_facility(facility), m_lock(std::make_shared<std::mutex>()), m_verbose(verbose)
{
}

std::string User_message_syslog::format_message(const User_message& message) const
{
    return Details::severity_label(message) + Details::format_trace_line(message) + message.get_message_body();
}

void User_message_syslog::output_to_destination(const User_message& message)
{
    if (!message.is_error() && !m_verbose) return;
    const std::string text = format_message(message);
    std::lock_guard<std::mutex> lock(*m_lock);
    openlog(m_name.c_str(), LOG_ODELAY, m_facility);
    syslog(message.is_error() ? LOG_ERR : LOG_INFO, "%s\n", text.c_str());
    closelog();
}
