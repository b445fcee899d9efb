// Message outputs (sinks) and the one process-wide destination.
//
// Components report through a Default_user_message_output, which forwards to
// the destination installed at start-up (standard output, standard error,
// syslog, a log file or e-mail). Notices are written only by verbose sinks.
#pragma once

#include "foundation/user_message.h"

#include <memory>
#include <mutex>
#include <ostream>
#include <string>

namespace Details {

// "Function: outer\n" then each inner entry indented by ten blanks, one a line;
// empty for an empty trace. Shared by the standard block and e-mail entries.
std::string format_trace_block(const User_message& message);

// "Function: outer: inner: " ; empty for an empty trace. Shared by syslog and
// the log file.
std::string format_trace_line(const User_message& message);

// "ERROR: " or "INFO: ".
const char* severity_label(const User_message& message);

}  // namespace Details

class User_message_output {
public:
    virtual ~User_message_output() = default;
    virtual void output_to_destination(const User_message& message) = 0;
    virtual std::shared_ptr<User_message_output> get_shared_destination() { return {}; }

    void output(const User_message& message) { output_to_destination(message); }
    std::shared_ptr<User_message_output> share_destination() { return get_shared_destination(); }
};

// Called only inside a handler: converts as rethrow_as_user_message does and
// hands the message to the output instead of throwing.
void output_as_user_message(User_message_output& output, const std::string& function_name);

template <typename T>
class Shared_user_message_output : public User_message_output {
public:
    std::shared_ptr<User_message_output> get_shared_destination() override
    {
        return std::make_shared<T>(static_cast<const T&>(*this));
    }
};

class Default_user_message_output : public User_message_output {
public:
    // Installs a non-verbose standard-output sink of this name when no
    // destination exists yet; the first name wins.
    explicit Default_user_message_output(const std::string& name);
    void output_to_destination(const User_message& message) override;
    // Makes a shared copy of sink the destination; the sink stays the caller's.
    static void set_destination(User_message_output& sink);

private:
    static void release_destination();
    static std::shared_ptr<User_message_output>& destination();
    static std::mutex m_mutex;
};

namespace Details {

// The "Module:" block written to one of the standard streams; Stream names
// the stream and owns the lock that keeps blocks of several threads apart.
template <typename Sink, typename Stream>
class Standard_stream_output : public Shared_user_message_output<Sink> {
public:
    Standard_stream_output(const std::string& name, bool verbose) : m_name(name), m_verbose(verbose) {}
    void output_to_destination(const User_message& message) override
    {
        if (!message.is_error() && !m_verbose) return;
        const std::string text = format_message(message);
        std::lock_guard<std::mutex> lock(Stream::mutex());
        Stream::stream() << text << '\n' << std::endl;
    }
    std::string format_message(const User_message& message) const
    {
        return "Module:   " + m_name + "\n" + format_trace_block(message) + message.get_message_body();
    }

private:
    std::string m_name;
    bool m_verbose;
};

struct Standard_out_stream {
    static std::ostream& stream();
    static std::mutex& mutex();
};

struct Standard_error_stream {
    static std::ostream& stream();
    static std::mutex& mutex();
};

}  // namespace Details

class User_message_standard_out
    : public Details::Standard_stream_output<User_message_standard_out, Details::Standard_out_stream> {
public:
    using Standard_stream_output::Standard_stream_output;
};

class User_message_standard_error
    : public Details::Standard_stream_output<User_message_standard_error, Details::Standard_error_stream> {
public:
    using Standard_stream_output::Standard_stream_output;
};

class User_message_syslog : public Shared_user_message_output<User_message_syslog> {
public:
    User_message_syslog(const std::string& name, int facility, bool verbose);
    void output_to_destination(const User_message& message) override;
    std::string format_message(const User_message& message) const;

private:
    std::string m_name;
    int m_facility;
    std::shared_ptr<std::mutex> m_lock;
    bool m_verbose;
};

namespace Common {

// Reports without throwing, beside Common::traced for what is thrown: the
// message goes to the process-wide destination, with function_name added to
// its trace when one is given. output_name names the standard-output sink
// installed when no destination is set yet.
//
//     Common::report(Notification_message("Removed ..."), "Netcdf_file::make_temporary_output_file_permanent");
template <typename Message>
void report(Message message, const std::string& function_name = "", const std::string& output_name = "Unspecified")
{
    if (!function_name.empty()) message.add_function_to_trace(function_name);
    Default_user_message_output(output_name).output(message);
}

}  // namespace Common
