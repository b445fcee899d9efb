// Message outputs (sinks) and the one process-wide destination.
//
// Components report through a Default_user_message_output, which forwards to
// the destination installed at start-up (standard output, standard error,
// syslog, a log file or e-mail). Notices are written only by verbose sinks.
#pragma once

#include "foundation/user_message.h"

#include <memory>
#include <mutex>
#include <string>

class User_message_output {
public:
    virtual ~User_message_output() = default;
    virtual void output_to_destination(const User_message& message) = 0;
    virtual std::shared_ptr<User_message_output> get_shared_destination() { return {}; }

    void output(const User_message& message) { output_to_destination(message); }
    std::shared_ptr<User_message_output> share_destination() { return get_shared_destination(); }
};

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

class User_message_standard_out : public Shared_user_message_output<User_message_standard_out> {
public:
    User_message_standard_out(const std::string& name, bool verbose) : m_name(name), m_verbose(verbose) {}
    void output_to_destination(const User_message& message) override;
    std::string format_message(const User_message& message) const;

private:
    std::string m_name;
    bool m_verbose;
    static std::mutex m_mutex;
};

class User_message_standard_error : public Shared_user_message_output<User_message_standard_error> {
public:
    User_message_standard_error(const std::string& name, bool verbose) : m_name(name), m_verbose(verbose) {}
    void output_to_destination(const User_message& message) override;
    std::string format_message(const User_message& message) const;

private:
    std::string m_name;
    bool m_verbose;
    static std::mutex m_mutex;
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
