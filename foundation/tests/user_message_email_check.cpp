// Talks to a real mail server on 127.0.0.1:25 that the tests start themselves,
// so it runs in a binary of its own under a resource lock on the port.
#include "foundation/user_message_email.h"

#include "foundation/command_line_parser.h"
#include "test_support/program_test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

namespace {

using test_support::exists;
using test_support::read_file;

// The mail server of smtp_test_server.py, for the life of the object.
class Mail_server {
public:
    // A server that greets and answers normally.
    Mail_server() : Mail_server(false, "") {}
    // Greets (with "220-" unless told otherwise) and never answers again.
    static Mail_server stalling(const std::string& greeting = "") { return Mail_server(true, greeting); }
    Mail_server(const Mail_server&) = delete;
    Mail_server& operator=(const Mail_server&) = delete;
    // Waiting for the child means port 25 is free before the next test starts its own server.
    ~Mail_server()
    {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    // The script keeps its records, such as each mail's envelope and data and the log of
    // connections, as files in m_directory.
    std::string file(const std::string& name) const { return read_file(m_directory / name); }
    bool has(const std::string& name) const { return exists(m_directory / name); }
    std::string connections() const { return file("connections"); }

private:
    // m_directory is built before this body runs, so its path is ready to be passed to the child.
    Mail_server(bool stall, const std::string& greeting)
    {
        const std::string script = std::string(TOLVA_SOURCE_DIR) + "/foundation/tests/smtp_test_server.py";
        m_pid = fork();
        if (m_pid == 0) {
            // Dies with the test, so a crashed test never leaves port 25 taken.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            // Debian's interpreter: the one with aiosmtpd.
            execl("/usr/bin/python3", "python3", script.c_str(), m_directory.path().c_str(),
                  stall ? "--stall" : nullptr, greeting.empty() ? nullptr : greeting.c_str(), nullptr);
            // _exit ends the child without the exit handlers and test teardown it inherited from
            // the fork.
            _exit(127);
        }
        // Waits for a file named "ready" in the directory, up to 300 times 50 ms, that is 15
        // seconds.
        for (int attempt = 0; attempt < 300 && !exists(m_directory / "ready"); ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // The failure is recorded but construction goes on; the test then fails on its own checks.
        if (!exists(m_directory / "ready")) ADD_FAILURE() << "the mail server did not start";
    }

    pid_t m_pid = -1;
    test_support::Scratch_directory m_directory;
};

bool mail_server_listening()
{
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(25);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool listening = connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(probe);
    return listening;
}

std::string login_name() { return getpwuid(geteuid())->pw_name; }

std::string host_name()
{
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    return name;
}

std::string expected_sender()
{
    // One byte is kept back, so the name stays terminated even if it fills the buffer.
    char domain[256] = {};
    getdomainname(domain, sizeof domain - 1);
    const std::string sender = login_name() + "@" + host_name();
    const std::string domain_text = domain;
    if (domain_text.empty() || domain_text == "(none)") return sender;
    // The domain is a suffix of the whole address, so nothing is added twice.
    if (sender.size() >= domain_text.size() && sender.compare(sender.size() - domain_text.size(), std::string::npos,
                                                              domain_text) == 0) {
        return sender;
    }
    return sender + "." + domain_text;
}

// Entry times cannot be known in advance: each "Time: " followed by a local
// time of the form 2026-12-14 18:00:00 becomes "Time: T (local)".
std::string without_times(const std::string& text)
{
    const std::string label = "Time: ";
    const std::string form = "####-##-## ##:##:## (local)";  // # stands for a digit
    const auto stamped_at = [&](std::size_t at) {
        // at comes from find and is never past the end, so the subtraction cannot wrap.
        if (text.size() - at < form.size()) return false;
        for (std::size_t i = 0; i < form.size(); ++i) {
            const char c = text[at + i];
            if (form[i] == '#' ? !std::isdigit(static_cast<unsigned char>(c)) : c != form[i]) return false;
        }
        return true;
    };
    std::string result;
    std::size_t from = 0;
    // Searching from at + 1 finds the next label even when this one is not followed by a time.
    for (std::size_t at = text.find(label); at != std::string::npos; at = text.find(label, at + 1)) {
        // A label before from lies inside text already replaced; a label with no well-formed time
        // is copied later along with the rest.
        if (at < from || !stamped_at(at + label.size())) continue;
        result.append(text, from, at - from);
        result += "Time: T (local)";
        // from moves past the label and the whole time, so the stamp is dropped. "x Time:
        // 2026-12-14 18:00:00 (local)" becomes "x Time: T (local)".
        from = at + label.size() + form.size();
    }
    return result + text.substr(from);
}

std::string crlf(const std::string& text)
{
    std::string result;
    // SMTP data lines end in CR LF, so expected texts written with "\n" are converted before they
    // are compared.
    for (const char c : text) result += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return result;
}

Error_message traced_error(const std::string& body, const std::vector<std::string>& trace_innermost_first)
{
    Error_message message(body);
    // Each name added goes outside the earlier ones, so the list is given innermost first.
    for (const std::string& name : trace_innermost_first) message.add_function_to_trace(name);
    return message;
}

// A program's life in a child process: parse, report, exit normally. What
// it prints goes to standard error, where the death test can see it; older
// asks the parser for the older output forms.
[[noreturn]] void run_program(std::vector<std::string> arguments, const User_message& report, bool older = false)
{
    // The parser and the output write to standard output, which now refers to the file that
    // standard error refers to.
    dup2(2, 1);
    arguments.insert(arguments.begin(), "prog");
    std::vector<char*> pointers;
    // The pointers point into arguments, which lives until std::exit.
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    const int count = static_cast<int>(arguments.size());
    if (older) {
        // The older forms are chosen through the options structure; parse_command_line then reads
        // the arguments.
        Common::Command_line_parser parser({.output_forms = Common::Output_forms::older});
        parser.parse_command_line(count, pointers.data(), "", "prog");
    } else {
        Common::Command_line_parser parser(count, pointers.data(), "", "prog");
    }
    // The options parsed above choose where this report goes: -e gives e-mail, -v makes notices
    // count, and -o replaces the e-mail sink, as the tests below rely on.
    Default_user_message_output("prog").output(report);
    // std::exit runs the destructors of static objects, and the tests expect the last copy of the
    // collected mail to be sent then.
    std::exit(0);
}

}  // namespace

TEST(EmailOutput, DeliversHeadersAndEntriesAsSmtpRequires)
{
    Mail_server server;
    // Two To addresses, one Cc and verbose, so the notification is collected too.
    User_message_email sink("prog", {"ops@example.org", "night@example.org"}, {"chief@example.org"}, true);
    sink.output(Notification_message("started"));
    // A lone "." would end the mail early if it were not doubled; what
    // follows it would reach the server as commands.
    sink.output(traced_error("bad line\n.\nQUIT\n..two dots", {"inner", "outer"}));
    // One send in one connection: the envelope gives the sender, then each To and Cc address in
    // order.
    sink.email_messages();

    EXPECT_EQ(server.file("mail-1.envelope"),
              expected_sender() + "\nops@example.org\nnight@example.org\nchief@example.org\n");
    // Each header address is followed by ", "; the body opens with host, login and PID, then a
    // line of 50 dashes.
    const std::string expected = "From: " + expected_sender() +
                                 "\n"
                                 "To: ops@example.org, night@example.org, \n"
                                 "Cc: chief@example.org, \n"
                                 "Subject: prog\n"
                                 "Host  " +
                                 host_name() + "\nLogin  " + login_name() + "\nPID  " + std::to_string(getpid()) +
                                 "\n" + std::string(50, '-') +
                                 "\n"
                                 "Time: T (local)\n"
                                 "started\n"
                                 "\n"
                                 "Time: T (local)\n"
                                 "Function: outer\n"
                                 "          inner\n"
                                 "bad line\n"
                                 ".\n"
                                 "QUIT\n"
                                 "..two dots\n"
                                 "\n"
                                 "\n";
    EXPECT_EQ(without_times(server.file("mail-1.data")), crlf(expected));
    // The domain "(none)" that getdomainname can give never reaches the sender address.
    EXPECT_EQ(server.file("mail-1.envelope").find("(none)"), std::string::npos);

    // Sent once: the collected text is empty now.
    sink.email_messages();
    EXPECT_FALSE(server.has("mail-2.data"));
    // One connection in all: the second call made none.
    EXPECT_EQ(server.connections(), "connected\n");
}

TEST(EmailOutput, LastCopySendsAtProgramExit)
{
    Mail_server server;
    // The program never calls email_messages, so the mail can come only from the sink's
    // destruction at exit.
    EXPECT_EXIT(run_program({"-v", "-e", "ops@example.org"}, Notification_message("notice at work")),
                testing::ExitedWithCode(0), "");
    EXPECT_EQ(server.file("mail-1.envelope"), expected_sender() + "\nops@example.org\n");
    const std::string data = server.file("mail-1.data");
    EXPECT_NE(data.find("\r\nSubject: prog\r\n"), std::string::npos) << data;
    // Each entry is followed by a blank line and the mail by one more.
    EXPECT_NE(data.find("(local)\r\nnotice at work\r\n\r\n\r\n"), std::string::npos) << data;
    EXPECT_EQ(server.connections(), "connected\n");
}

TEST(EmailOutput, NothingCollectedSendsNothing)
{
    Mail_server server;
    // Not verbose: the notice is not collected.
    EXPECT_EXIT(run_program({"-e", "ops@example.org"}, Notification_message("notice at work")),
                testing::ExitedWithCode(0), "");
    // The e-mail sink is replaced before anything is collected.
    EXPECT_EXIT(run_program({"-e", "ops@example.org", "-o"}, Error_message("to standard output")),
                testing::ExitedWithCode(0), "");
    // Neither program connected.
    EXPECT_EQ(server.connections(), "");
}

TEST(EmailOutput, RefusedRecipientIsReportedWithTheMessages)
{
    Mail_server server;
    // The destructor writes its report to standard output.
    testing::internal::CaptureStdout();
    {
        // The constructor with a single address and no Cc.
        User_message_email sink("prog", "refused@example.org", false);
        sink.output(Error_message("disk full"));
    }
    // The refusal is reported with the destructor's trace, followed by the collected entries, so
    // that the text is not lost.
    EXPECT_EQ(without_times(testing::internal::GetCapturedStdout()),
              "Module:   prog\n"
              "Function: User_message_email::~User_message_email\n"
              "          User_message_email::email_messages\n"
              "Email address \"refused@example.org\" is invalid\n\n"
              "Module:   prog\n"
              "Failed to email messages:\n\n"
              "Time: T (local)\n"
              "disk full\n\n\n\n");
    // The recipient was refused before any mail data was sent.
    EXPECT_FALSE(server.has("mail-1.data"));

    testing::internal::CaptureStdout();
    {
        // The To address is valid; only the Cc address is refused.
        User_message_email sink("prog", {"ops@example.org"}, {"refused-chief@example.org"}, false);
        sink.output(Error_message("disk full"));
        try {
            sink.email_messages();
            ADD_FAILURE() << "the cc address was refused";
        } catch (const User_message& message) {
            EXPECT_EQ(message.get_message_body(), "Email cc address \"refused-chief@example.org\" is invalid");
            EXPECT_EQ(message.trace(), std::vector<std::string>{"User_message_email::email_messages"});
        }
        // The text stays collected, so destruction tries again and reports it.
    }
    // The destructor tries again, and its report carries the refusal and the entries.
    const std::string reported = without_times(testing::internal::GetCapturedStdout());
    EXPECT_NE(reported.find("Email cc address \"refused-chief@example.org\" is invalid\n\n"
                            "Module:   prog\nFailed to email messages:\n\nTime: T (local)\ndisk full\n\n"),
              std::string::npos)
        << reported;
    EXPECT_FALSE(server.has("mail-1.data"));
}

TEST(EmailOutput, AddressesThatCouldBreakTheDialogueAreRefusedBeforeConnecting)
{
    Mail_server server;
    // Each is empty or blank, or holds a CR, an LF or angle brackets that could end an SMTP
    // command line early or add one of its own.
    const std::vector<std::string> addresses = {
        "", "   ", "ops@example.org>\r\nRCPT TO:<other@example.org", "<ops@example.org>", "ops\n@example.org",
        "ops@example.org\r",
    };
    for (const std::string& address : addresses) {
        SCOPED_TRACE(testing::PrintToString(address));
        testing::internal::CaptureStdout();
        {
            User_message_email sink("prog", {"fine@example.org"}, {address}, false);
            sink.output(Error_message("disk full"));
            try {
                sink.email_messages();
                ADD_FAILURE() << "the address was accepted";
            } catch (const User_message& message) {
                // The address is shown as it was given, control characters included.
                EXPECT_EQ(message.get_message_body(), "Email address \"" + address + "\" is invalid");
                EXPECT_EQ(message.trace(), std::vector<std::string>{"User_message_email::email_messages"});
            }
        }
        const std::string reported = testing::internal::GetCapturedStdout();
        EXPECT_NE(reported.find("Failed to email messages:\n\nTime: "), std::string::npos) << reported;
    }
    // Every address was refused before a connection was made.
    EXPECT_EQ(server.connections(), "");
    EXPECT_FALSE(server.has("mail-1.data"));
}

TEST(EmailOutput, WithoutAServerTheMessagesGoToStandardOutput)
{
    // With a listener, connect would succeed and the refusal tested here could not happen.
    if (mail_server_listening()) GTEST_SKIP() << "a mail server listens on port 25";
    testing::internal::CaptureStdout();
    {
        User_message_email sink("prog", "ops@example.org", true);
        sink.output(Notification_message("first"));
        sink.output(traced_error("second", {"Thing::work"}));
    }
    // ECONNREFUSED is the error connect gives when nothing listens on the port.
    EXPECT_EQ(without_times(testing::internal::GetCapturedStdout()),
              "Module:   prog\n"
              "Function: User_message_email::~User_message_email\n"
              "          User_message_email::email_messages\n"
              "Unable to connect to mail server\n" +
                  error_number_description(ECONNREFUSED) +
                  "\n\n"
                  "Module:   prog\n"
                  "Failed to email messages:\n\n"
                  "Time: T (local)\n"
                  "first\n\n"
                  "Time: T (local)\n"
                  "Function: Thing::work\n"
                  "second\n\n\n\n");
}

TEST(EmailOutput, StalledServerTimesOut)
{
    const Mail_server server = Mail_server::stalling();
    const User_message_email sink("prog", "ops@example.org", false);
    // The greeting's "220-" counts as 220.
    const int socket = sink.connect_to_mail_server();
    for (const int option : {SO_RCVTIMEO, SO_SNDTIMEO}) {
        timeval time_out{};
        socklen_t length = sizeof time_out;
        ASSERT_EQ(getsockopt(socket, SOL_SOCKET, option, &time_out, &length), 0);
        // Both receiving and sending get server_time_out_seconds, so a stalled server cannot block
        // the sink without end.
        EXPECT_EQ(time_out.tv_sec, User_message_email::server_time_out_seconds);
    }
    // Shortened so the test need not wait the full time-out.
    const timeval short_time_out{0, 200000};
    // Only the receive time-out is shortened; the stalled server never replies to what is sent
    // next.
    ASSERT_EQ(setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &short_time_out, sizeof short_time_out), 0);
    sink.send_to_mail_server(socket, "HELO localhost\r\n");
    try {
        sink.receive_from_mail_server(socket);
        ADD_FAILURE() << "the stalled server answered";
    } catch (const User_message& message) {
        // An expired receive time-out shows up as EAGAIN.
        EXPECT_EQ(message.get_message_body(),
                  "Failed to receive reply from mail server\n" + error_number_description(EAGAIN));
    }
    close(socket);
}

TEST(EmailOutput, ReplyCodeThatIsNoNumberInEachForm)
{
    // The greeting's first word is not a number, so reading the reply code fails.
    const Mail_server server = Mail_server::stalling("ABC not a mail server");
    struct Form_case {
        User_message_email::Form form;
        std::string body;
        std::vector<std::string> trace;
    };
    // The current form converts through lexical_cast and keeps its trace; the older form reports
    // std::bad_cast's text under email_messages alone.
    const std::vector<Form_case> cases = {
        {User_message_email::Form::current,
         "Unable to cast \"ABC\"",
         {"User_message_email::email_messages", "Common::lexical_cast", "Details::Common::Lexical_cast::cast"}},
        {User_message_email::Form::older, std::bad_cast().what(), {"User_message_email::email_messages"}},
    };
    for (const Form_case& c : cases) {
        SCOPED_TRACE(c.body);
        testing::internal::CaptureStdout();  // the destructor's report
        {
            User_message_email sink("prog", {"ops@example.org"}, {}, false, c.form);
            sink.output(Error_message("disk full"));
            try {
                sink.email_messages();
                ADD_FAILURE() << "the greeting was taken";
            } catch (const User_message& message) {
                EXPECT_EQ(message.get_message_body(), c.body);
                EXPECT_EQ(message.trace(), c.trace);
            }
        }
        const std::string reported = testing::internal::GetCapturedStdout();
        // The same body appears again in the destructor's report, just before the collected
        // entries.
        EXPECT_NE(reported.find("\n" + c.body + "\n\nModule:   prog\nFailed to email messages:\n\n"), std::string::npos)
            << reported;
    }
}

TEST(EmailOutput, ParserFlavourChoosesTheForm)
{
    const Mail_server server = Mail_server::stalling("ABC not a mail server");
    // Without older the parser selects the current form; the last argument is matched as a regular
    // expression against standard error.
    EXPECT_EXIT(run_program({"-e", "ops@example.org"}, Error_message("disk full")), testing::ExitedWithCode(0),
                "\nUnable to cast \"ABC\"\n\nModule:   prog\nFailed to email messages:\n");
    // With older the reply code fails with std::bad_cast, whose text is expected here as
    // "std::bad_cast".
    EXPECT_EXIT(run_program({"-e", "ops@example.org"}, Error_message("disk full"), true), testing::ExitedWithCode(0),
                "\nstd::bad_cast\n\nModule:   prog\nFailed to email messages:\n");
}
