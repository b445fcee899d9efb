/*
 * Implements the e-mail sink: output_to_destination appends each formatted message to a collected
 * text shared by all copies under a shared mutex, and the destructor of the last copy calls
 * email_messages. That method checks the addresses, builds the sender, then runs the SMTP dialogue
 * over a loopback socket in a fixed order: greeting 220, HELO 250, MAIL FROM 250, one RCPT TO per
 * address 250, DATA 354, the text 250, QUIT 221. Any step that fails throws, and the destructor
 * then writes the failure and the collected text to standard output instead.
 */
#include "foundation/user_message_email.h"

#include "foundation/date_time.h"
#include "foundation/host_lookup.h"
#include "foundation/lexical_cast.h"
#include "foundation/string_utilities.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <typeinfo>

namespace {

// Closes the socket on every path that does not hand it on.
class Socket {
public:
    // Takes ownership of the descriptor; a negative one, as from a failed socket call, is never
    // closed.
    explicit Socket(int descriptor) : m_descriptor(descriptor) {}
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket()
    {
        if (m_descriptor >= 0) ::close(m_descriptor);
    }
    int get() const { return m_descriptor; }
    // Setting -1 hands the descriptor on and keeps the destructor from closing it.
    int release()
    {
        const int descriptor = m_descriptor;
        m_descriptor = -1;
        return descriptor;
    }
    void close()
    {
        // Released first so that, even when the close fails and throws, the destructor does not
        // close the descriptor a second time.
        const int descriptor = release();
        if (::close(descriptor) != 0) {
            throw System_error_message("Failed to close connection to mail server", errno);
        }
    }

private:
    int m_descriptor;
};

// The mail text as SMTP carries it: every line end (LF, CRLF or a lone CR)
// becomes CRLF, and a line that begins with "." gets a second one, so no
// line of the messages can end the mail early or reach the server as a
// command.
std::string smtp_data(const std::string& text)
{
    std::string data;
    data.reserve(text.size() + text.size() / 16);
    bool line_start = true;
    // Example: "a\r\n.b\rc" becomes "a\r\n..b\r\nc"; the CRLF pair is consumed as one line end by
    // skipping its LF, and the lone CR becomes CRLF too.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            data += "\r\n";
            line_start = true;
            continue;
        }
        if (line_start && c == '.') data += '.';
        data += c;
        line_start = false;
    }
    return data;
}

}  // namespace

User_message_email::User_message_email(const std::string& subject, const std::string& address, bool verbose,
                                       Form form)
    : User_message_email(subject, std::vector<std::string>{address}, {}, verbose, form)
{
}

User_message_email::User_message_email(const std::string& subject, const std::vector<std::string>& to,
                                       const std::vector<std::string>& cc, bool verbose, Form form)
    : m_subject(subject),
      m_to(to),
      m_cc(cc),
      m_verbose(verbose),
      m_collected(std::make_shared<std::string>()),
      m_lock(std::make_shared<std::mutex>()),
      m_form(form)
{
}

User_message_email::~User_message_email()
{
    // While other copies still share the collected text, only the last one to go sends.
    if (m_collected.use_count() != 1) return;
    try {
        email_messages();
    } catch (...) {
        try {
            // The failure is reported first, then the whole collected text, so the messages are
            // not lost when the mail cannot go; the outer catch keeps anything from leaving the
            // destructor.
            User_message_standard_out fallback(m_subject, false);
            output_as_user_message(fallback, "User_message_email::~User_message_email");
            fallback.output(Error_message("Failed to email messages:\n\n" + *m_collected));
        } catch (...) {
            // Nowhere left to report to.
        }
    }
}

std::string User_message_email::format_message(const User_message& message) const
{
    // Each entry is a local time line, the trace block, the body and a blank line.
    return "Time: " + Time::Date_time::current_time_local().to_string() + " (local)\n" +
           Details::format_trace_block(message) + message.get_message_body() + "\n\n";
}

void User_message_email::output_to_destination(const User_message& message)
{
    // Notices are kept only in verbose mode; errors always are.
    if (!message.is_error() && !m_verbose) return;
    try {
        // Built before taking the lock: reading the local time may itself
        // need to report, and that must not come back to this sink locked.
        const std::string entry = format_message(message);
        const std::lock_guard<std::mutex> lock(*m_lock);
        *m_collected += entry;
    } catch (...) {
        // A message that cannot be collected goes to standard output together with the reason.
        User_message_standard_out fallback(m_subject, false);
        output_as_user_message(fallback, "User_message_email::output_to_destination");
        fallback.output(message);
    }
}

std::string User_message_email::host_name() const
{
    return Common::get_hostname(m_form == Form::older ? "get_hostname" : "Common::get_hostname");
}

std::string User_message_email::domain_name() const
{
    return Common::get_domain_name(m_form == Form::older ? "get_domain_name" : "Common::get_domain_name");
}

std::string User_message_email::login_name() const
{
    return Common::get_user_login_name(m_form == Form::older ? "get_user_login_name" : "Common::get_user_login_name");
}

std::string User_message_email::email_header() const
{
    // Example: Host, Login and PID lines, each name and value separated by two blanks, then 50
    // dashes above the messages.
    return "Host  " + host_name() + "\nLogin  " + login_name() + "\nPID  " + std::to_string(getpid()) + "\n" +
           std::string(50, '-') + "\n";
}

std::string User_message_email::sender_address() const
{
    std::string sender = login_name() + "@" + host_name();
    std::string domain = domain_name();
    // A host without a NIS domain reports "(none)", which is no domain.
    if (domain == "(none)") domain.clear();
    if (!domain.empty() && !sender.ends_with(domain)) sender += "." + domain;
    return sender;
}

std::string User_message_email::mail_text(const std::string& sender) const
{
    std::string text = "From: " + sender + "\nTo: ";
    // Every address, the last one too, is followed by ", ".
    for (const std::string& address : m_to) text += address + ", ";
    if (!m_cc.empty()) {
        text += "\nCc: ";
        for (const std::string& address : m_cc) text += address + ", ";
    }
    text += "\nSubject: " + m_subject + "\n" + email_header() + *m_collected + "\n";
    // The closing ".\r\n" is added after the conversion, so it is the one line that ends the DATA
    // part; the text itself ends with a line end, which puts that dot at a line start.
    return smtp_data(text) + ".\r\n";
}

void User_message_email::check_address(const std::string& address) const
{
    std::string trimmed = address;
    Common::remove_surrounding_blank_space(trimmed);
    // The blank test uses the trimmed copy, the character test the address as given: "  " is
    // refused, and so is "a@b\n".
    if (trimmed.empty() || address.find_first_of("\r\n<>") != std::string::npos) {
        throw Error_message("Email address \"" + address + "\" is invalid");
    }
}

int User_message_email::connect_to_mail_server() const
{
    Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0) {
        throw System_error_message("Unable to create socket to connect to the mail server", errno);
    }
    const timeval time_out{server_time_out_seconds, 0};
    // Both time-outs are set before any reply is read, so every read and send on the connection is
    // bounded.
    if (setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &time_out, sizeof time_out) != 0 ||
        setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &time_out, sizeof time_out) != 0) {
        throw System_error_message("Unable to connect to mail server", errno);
    }
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(25);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
        throw System_error_message("Unable to connect to mail server", errno);
    }
    if (receive_from_mail_server(socket.get()) != 220) throw Error_message("Mail server was not ready for connections");
    // Handed to the caller only once the greeting was 220; on any throw above, the Socket
    // destructor closes it.
    return socket.release();
}

int User_message_email::receive_from_mail_server(int socket) const
{
    char reply[1024];
    ssize_t length;
    // Cleared first so that a short read which is no system error reports errno 0 rather than an
    // older value.
    errno = 0;
    do {
        length = ::read(socket, reply, sizeof reply - 1);
    } while (length < 0 && errno == EINTR);
    // Fewer than three bytes, including 0 when the server hung up, cannot hold a reply code.
    if (length < 3) throw System_error_message("Failed to receive reply from mail server", errno);
    // Only the first three characters of the reply are read as the code; the rest is ignored.
    const std::string code(reply, 3);
    if (m_form == Form::older) {
        long long value = 0;
        // A code that is no number throws std::bad_cast, whose text rethrow_as_user_message turns
        // into the message body.
        if (!Common::Details::parse_signed(code, INT_MIN, INT_MAX, value)) throw std::bad_cast();
        return static_cast<int>(value);
    }
    return Common::lexical_cast<int>(code);
}

void User_message_email::send_to_mail_server(int socket, const std::string& text) const
{
    // send without SIGPIPE: a server that hung up must fail the exchange,
    // not kill the program at exit.
    std::size_t sent = 0;
    while (sent < text.size()) {
        // MSG_NOSIGNAL makes a closed connection return an error here rather than raise SIGPIPE; a
        // partial send loops on with the rest.
        const ssize_t length = ::send(socket, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (length < 0 && errno == EINTR) continue;
        // A return of 0 also throws, so the loop cannot spin without progress.
        if (length <= 0) throw System_error_message("Failed to initiate protocol with mail server", errno);
        sent += static_cast<std::size_t>(length);
    }
}

void User_message_email::email_messages()
{
    Common::traced("User_message_email::email_messages", [&] {
        // The lock is held through the whole dialogue, so messages output meanwhile wait and are
        // never cleared unsent.
        const std::lock_guard<std::mutex> lock(*m_lock);
        if (m_collected->empty()) return;
        // Addresses are checked before connecting, so a bad one fails without opening a
        // connection.
        for (const std::string& address : m_to) check_address(address);
        for (const std::string& address : m_cc) check_address(address);
        const std::string sender = sender_address();

        Socket socket(connect_to_mail_server());
        const auto exchange = [&](const std::string& text, int expected, const std::string& refusal) {
            send_to_mail_server(socket.get(), text);
            if (receive_from_mail_server(socket.get()) != expected) throw Error_message(refusal);
        };
        exchange("HELO localhost\r\n", 250, "Failed to initiate email transaction with mail server");
        exchange("MAIL FROM:<" + sender + ">\r\n", 250, "Mail server rejected from address \"" + sender + "\"");
        for (const std::string& address : m_to) {
            exchange("RCPT TO:<" + address + ">\r\n", 250, "Email address \"" + address + "\" is invalid");
        }
        for (const std::string& address : m_cc) {
            exchange("RCPT TO:<" + address + ">\r\n", 250, "Email cc address \"" + address + "\" is invalid");
        }
        exchange("DATA\r\n", 354, "Mail server rejected email data");
        exchange(mail_text(sender), 250, "Mail server failed to deliver email message");
        exchange("QUIT\r\n", 221, "Failed to end protocol with mail server");
        socket.close();
        // Cleared only after a full dialogue and a successful close; after any failure the text
        // stays for the destructor's fallback.
        m_collected->clear();
    });
}
