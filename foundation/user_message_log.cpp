/*
 * Implements the log-file sink: each message is formatted, then appended under the sink's shared
 * mutex by opening the file, writing and closing it again. The locked_line layout writes one line
 * per message (UTC time, host, name[pid], severity, trace line, body), takes an exclusive flock
 * for the write, and reports failures as System_error_message; unlocked_block writes the
 * standard-output form followed by a blank line and reports them with the file-error messages. A
 * message that cannot be logged goes to standard output with the reason.
 */
#include "foundation/user_message_log.h"

#include "foundation/date_time.h"
#include "foundation/execute_on_destruction.h"
#include "foundation/file_descriptor.h"
#include "foundation/host_lookup.h"
#include "foundation/string_utilities.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace {

enum class Step { lock, write, close };

// Reads errno first: call right after the failing system call.
[[noreturn]] void throw_failure(Step step, User_message_log::Layout layout, const std::string& path)
{
    // Saved before the lead and path text are built, so that building them cannot change the
    // number reported.
    const int error_number = errno;
    if (layout == User_message_log::Layout::unlocked_block) {
        if (step == Step::write) throw Error_write_file_message(path);
        throw Error_close_file_message(path);
    }
    const char* const lead = step == Step::lock    ? "Unable to lock file "
                             : step == Step::write ? "Unable to write to file "
                                                   : "Unable to close file ";
    throw System_error_message(lead + Common::readable_path(path), error_number);
}

}  // namespace

User_message_log::User_message_log(const std::string& path, const std::string& name, bool verbose, Layout layout)
    : m_path(path), m_name(name), m_lock(std::make_shared<std::mutex>()), m_verbose(verbose), m_layout(layout)
{
}

std::string User_message_log::format_message(const User_message& message) const
{
    // The unlocked layout reuses the standard-output format under the sink's name.
    if (m_layout == Layout::unlocked_block) return User_message_standard_out(m_name, false).format_message(message);
    return Time::Date_time::current_time_utc().to_string() + " " + Common::get_hostname() + " " + m_name + "[" +
           std::to_string(getpid()) + "]: " + Details::severity_label(message) + Details::format_trace_line(message) +
           message.get_message_body();
}

void User_message_log::output_to_destination(const User_message& message)
{
    // Notices are written only in verbose mode; errors always are.
    if (!message.is_error() && !m_verbose) return;
    try {
        // Formatting takes the time-zone lock and asks for the host name, so
        // it happens before the sink's lock.
        const std::string text = format_message(message) + (m_layout == Layout::locked_line ? "\n" : "\n\n");
        // The mutex keeps this process's threads from interleaving; the flock in append does the
        // same across processes.
        std::lock_guard<std::mutex> lock(*m_lock);
        append(text);
    } catch (...) {
        // The sink's lock and the file are released by now.
        User_message_standard_out fallback(m_name, false);
        output_as_user_message(fallback, "User_message_log::output_to_destination");
        fallback.output(message);
    }
}

void User_message_log::append(const std::string& text) const
{
    const bool locked = m_layout == Layout::locked_line;
    // O_APPEND puts each write at the current end of the file even when other processes write to
    // it too.
    const int descriptor = open(m_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, locked ? 0664 : 0666);
    if (descriptor < 0) throw Error_opening_file_message(m_path);
    // Closes the descriptor on any throw from the lock or write steps.
    auto close_on_failure = Common::make_execute_on_destruction(::close, descriptor);

    if (locked) {
        int status;
        // Retried only when a signal interrupted the wait; any other failure is reported as a lock
        // failure.
        while ((status = flock(descriptor, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (status != 0) throw_failure(Step::lock, m_layout, m_path);
    }
    // A short write is finished rather than left as a torn line.
    if (!Common::write_all(descriptor, text)) throw_failure(Step::write, m_layout, m_path);
    // Disengaged before the explicit close so the descriptor is not closed twice and the close's
    // own result can be reported.
    close_on_failure.disengage();
    // Closing the descriptor also releases the flock.
    if (close(descriptor) != 0) throw_failure(Step::close, m_layout, m_path);
}
