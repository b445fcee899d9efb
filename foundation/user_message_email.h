// The e-mail sink: collects the messages of a run and mails them in one
// message over SMTP to the mail server on 127.0.0.1 port 25 when its last
// copy is destroyed (at program exit, when the destination is released).
//
// Every copy shares the collected text and the lock, so whichever copy goes
// last sends; a run that collected nothing sends nothing. The mail speaks
// SMTP as servers require it (CRLF line ends, leading dots doubled, addresses
// in angle brackets), and every read and write on the socket has a time-out
// so that a stalled server cannot hang a program at exit.
#pragma once

#include "foundation/user_message_output.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class User_message_email : public Shared_user_message_output<User_message_email> {
public:
    // How the sink reports a reply code that is no number and a failed host
    // or user look-up.
    enum class Form {
        current,
        // The older form some programs keep: the standard library's bad-cast
        // text for a reply code that is no number, and look-ups traced under
        // their names without the namespace.
        older,
    };

    // Seconds a single read or write on the mail server's socket may take.
    static constexpr int server_time_out_seconds = 60;

    // The address is not verified here; a refused one fails when sending.
    User_message_email(const std::string& subject, const std::string& address, bool verbose,
                       Form form = Form::current);
    User_message_email(const std::string& subject, const std::vector<std::string>& to,
                       const std::vector<std::string>& cc, bool verbose, Form form = Form::current);
    User_message_email(const User_message_email&) = default;
    User_message_email& operator=(const User_message_email&) = default;
    // Sends when this is the last copy; never throws.
    ~User_message_email() override;

    void output_to_destination(const User_message& message) override;
    std::string format_message(const User_message& message) const;

    // Runs the SMTP dialogue and empties the collected text; does nothing when
    // nothing was collected.
    void email_messages();
    std::string email_header() const;
    // A connected socket whose greeting was 220.
    int connect_to_mail_server() const;
    // The three-digit code of one reply.
    int receive_from_mail_server(int socket) const;
    void send_to_mail_server(int socket, const std::string& text) const;
    // Refuses a blank address and one that could break out of its SMTP
    // command (CR, LF, "<" or ">").
    void check_address(const std::string& address) const;

private:
    // The host and user look-ups, traced under the names of the sink's form.
    std::string host_name() const;
    std::string domain_name() const;
    std::string login_name() const;
    std::string sender_address() const;
    std::string mail_text(const std::string& sender) const;

    std::string m_subject;
    std::vector<std::string> m_to;
    std::vector<std::string> m_cc;
    bool m_verbose;
    std::shared_ptr<std::string> m_collected;
    std::shared_ptr<std::mutex> m_lock;
    Form m_form;
};
