// The log-file sink: one line per message, appended under an exclusive file
// lock so that several processes can share one log. The file is opened,
// locked, written and closed for every message; nothing stays open.
//
// A failure of the sink never leaves output_to_destination: it is reported on
// standard output, followed by the message that was to be logged.
#pragma once

#include "foundation/user_message_output.h"

#include <memory>
#include <mutex>
#include <string>

class User_message_log : public Shared_user_message_output<User_message_log> {
public:
    enum class Layout {
        // "UTC time host name[pid]: ERROR: Function: a: b: body", under a file lock.
        locked_line,
        // The standard-output block, appended without a file lock: the older
        // form, which some programs keep for the readers of their logs.
        unlocked_block,
    };

    // Opens nothing; the lock made here is shared by every copy of the sink.
    User_message_log(const std::string& path, const std::string& name, bool verbose,
                     Layout layout = Layout::locked_line);
    void output_to_destination(const User_message& message) override;
    // The text written for the message, without the line feed (the blank
    // line, for the block) that ends it.
    std::string format_message(const User_message& message) const;

private:
    void append(const std::string& text) const;

    std::string m_path;
    std::string m_name;
    std::shared_ptr<std::mutex> m_lock;
    bool m_verbose;
    Layout m_layout;
};
