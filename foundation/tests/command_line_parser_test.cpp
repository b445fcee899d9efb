/*
 * Tests Common::Command_line_parser: which options it takes, how getopt's reordering puts operands
 * behind the options, which errors it throws, and where it points Default_user_message_output
 * after parsing. Each table case installs a quiet "baseline" standard-output destination and
 * parses with standard output captured. It then checks either the printed help, the thrown message
 * and its trace, or the destination as probed by observed_destination. The flavours from
 * options_of add program options or the older output forms, which decide the log file's layout.
 */
#include "foundation/command_line_parser.h"

#include "foundation/user_message_output.h"
#include "test_support/program_test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

const std::string usage_text = "  -v  say more";
// What help prints, and what most errors append after a blank line: the usage header, a blank
// line, the usage text and a newline.
const std::string full_usage = "Usage: prog [options]\n\n  -v  say more\n";

// Parsers as programs set them up: the shared options alone, with two
// options listed and refused, and with two options taken.
enum class Flavour { older_outputs, sampling_options_refused, sampling_options };

// older_outputs changes only the output forms. refused lists -q and -x as taking arguments but
// gives no check, so the parser rejects them. sampling accepts any -q, and for -x only whole
// numbers, with the prefix used when rejecting.
Common::Command_line_options options_of(Flavour flavour)
{
    using Common::Option_argument;
    switch (flavour) {
    case Flavour::older_outputs:
        return {.output_forms = Common::Output_forms::older};
    case Flavour::sampling_options_refused:
        return {.program_options = {{'q', Option_argument::required}, {'x', Option_argument::required}}};
    case Flavour::sampling_options:
        break;
    }
    // True only for a non-empty run of ASCII digits: "10" passes, "" and "12abc" fail.
    const auto whole_number = [](const char* text) {
        const char* end = text + std::strlen(text);
        return end != text && std::all_of(text, end, [](char c) { return c >= '0' && c <= '9'; });
    };
    return {.program_options = {{'q', Option_argument::required, [](const char*) { return true; }},
                                {'x', Option_argument::required, whole_number,
                                 "Error: Invalid option argument for '-x': '"}}};
}

// An argument vector that getopt may reorder, as main's is.
class Arguments {
public:
    // Prepends "prog" as argv[0], then points at each string's own buffer and ends with a null
    // pointer, as main's vector does; m_texts is never resized afterwards, so the pointers stay
    // valid.
    explicit Arguments(std::vector<std::string> arguments) : m_texts(std::move(arguments))
    {
        m_texts.insert(m_texts.begin(), "prog");
        for (std::string& text : m_texts) m_pointers.push_back(text.data());
        m_pointers.push_back(nullptr);
    }
    int count() const { return static_cast<int>(m_texts.size()); }
    char** get() { return m_pointers.data(); }
    // Reads through the pointer array, so it sees the order getopt left, not the order given.
    std::string at(int index) const { return m_pointers.at(index); }

private:
    std::vector<std::string> m_texts;
    std::vector<char*> m_pointers;
};

// The process id and a per-process counter give each call its own file name, so no case reads
// another case's log.
std::string temporary_log_path()
{
    static int serial = 0;
    return ::testing::TempDir() + "parser_" + std::to_string(getpid()) + "_" + std::to_string(++serial) + ".log";
}

using test_support::read_file;

// Where a notice and an error reported after parsing end up, as
// "stream:module:verbosity", e.g. "out:prog:verbose" or "log:quiet".
std::string observed_destination(const std::string& log_path)
{
    // The reported module is the installed destination's, as the expected outcomes show, not this
    // name.
    Default_user_message_output output("unused");
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    output.output(Notification_message("probe notice"));
    output.output(Error_message("probe error"));
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string log = read_file(log_path);

    const auto describe = [](const std::string& stream, const std::string& text) {
        // The module name is the rest of the line after "Module:   ", or "?" when that line is
        // missing.
        const std::string module_line = "Module:   ";
        const std::size_t start = text.find(module_line);
        std::string module = "?";
        if (start != std::string::npos) {
            const std::size_t name = start + module_line.size();
            module = text.substr(name, text.find('\n', name) - name);
        }
        // A verbose destination passes the notice on; a quiet one shows only the error.
        const bool verbose = text.find("probe notice") != std::string::npos;
        return stream + ":" + module + ":" + (verbose ? "verbose" : "quiet");
    };
    // Standard output is checked first; "+err" marks text on standard error as well.
    if (!out.empty()) return describe("out", out) + (err.empty() ? "" : "+err");
    if (!err.empty()) return describe("err", err);
    // The log is read only when neither stream got text; it must hold the error, and no module is
    // read from it.
    if (!log.empty()) {
        EXPECT_NE(log.find("probe error"), std::string::npos) << log;
        return std::string("log:") + (log.find("probe notice") != std::string::npos ? "verbose" : "quiet");
    }
    return "elsewhere";
}

struct Case {
    std::vector<std::string> arguments;  // "LOG" stands for a fresh log path
    Flavour flavour;
    std::string outcome;  // "help", "error", or the observed destination
    std::string error;    // the error text before the usage
    bool error_has_usage;
    // The index parse_command_line returns; 0 in error rows, where it is not checked.
    int first_operand;
};

}  // namespace

TEST(CommandLineParser, TableOfCommandLines)
{
    const std::string missing_l = "Error: Missing option argument for '-l'";
    const std::string unknown_z = "Error: Unknown option '-z'";
    const std::string facility = "Error: Valid syslog facilities are LOG_LOCAL0-7.";
    const Flavour shared = Flavour::older_outputs;
    const Flavour refused = Flavour::sampling_options_refused;
    const Flavour sampling = Flavour::sampling_options;

    const std::vector<Case> cases = {
        // Help wins over anything, before or after it, and touches no output.
        {{"-h"}, shared, "help", "", false, 2},
        {{"-z", "-h"}, shared, "help", "", false, 3},
        {{"-h", "-z"}, shared, "help", "", false, 2},
        {{"-l", "LOG", "-h"}, shared, "help", "", false, 4},
        {{"-s", "nonsense", "-h"}, shared, "help", "", false, 4},
        // The choice of output: the last option wins, "-v" applies wherever it stands.
        {{}, shared, "out:baseline:quiet", "", false, 1},
        {{"-v"}, shared, "out:prog:verbose", "", false, 2},
        {{"-o"}, shared, "out:prog:quiet", "", false, 2},
        {{"-r"}, shared, "err:prog:quiet", "", false, 2},
        {{"-o", "-r"}, shared, "err:prog:quiet", "", false, 3},
        {{"-r", "-o"}, shared, "out:prog:quiet", "", false, 3},
        {{"-r", "-v"}, shared, "out:prog:verbose", "", false, 3},
        {{"-v", "-r"}, shared, "err:prog:verbose", "", false, 3},
        {{"-v", "-l", "LOG"}, shared, "log:verbose", "", false, 4},
        {{"-l", "LOG", "-v"}, shared, "out:prog:verbose", "", false, 4},
        {{"-l", "LOG", "-r"}, shared, "err:prog:quiet", "", false, 4},
        {{"-e", "ops@example.org", "-o"}, shared, "out:prog:quiet", "", false, 4},
        {{"-s", "LOG_LOCAL7", "-o"}, shared, "out:prog:quiet", "", false, 4},
        {{"-ovr"}, shared, "err:prog:verbose", "", false, 2},
        // Operands are moved behind the options.
        {{"input", "-v"}, shared, "out:prog:verbose", "", false, 2},
        {{"a", "-o", "b", "-c", "x.conf", "c"}, shared, "out:prog:quiet", "", false, 4},
        {{"-o", "--", "-r"}, shared, "out:prog:quiet", "", false, 3},
        // Errors keep the destination installed before parsing.
        {{"-z"}, shared, "error", unknown_z, true, 0},
        {{"-o", "-z", "-r"}, shared, "error", unknown_z, true, 0},
        {{"-l"}, shared, "error", missing_l, true, 0},
        {{"-o", "-l"}, shared, "error", missing_l, true, 0},
        {{"operand", "-l"}, shared, "error", missing_l, true, 0},
        {{"-s", "log_local3"}, shared, "error", facility, false, 0},
        {{"-s", "LOG_LOCAL8"}, shared, "error", facility, false, 0},
        {{"-s", "LOG_USER", "-o"}, shared, "error", facility, false, 0},
        {{"-:"}, shared, "error", "Error: Unknown option '-:'", true, 0},
        // Sampling options: not listed, listed but refused, taken.
        {{"-q", "0.5"}, shared, "error", "Error: Unknown option '-q'", true, 0},
        {{"-x", "5"}, shared, "error", "Error: Unknown option '-x'", true, 0},
        {{"-o", "-q", "0.5"}, refused, "error", "Error: Unknown item specified. 'q'", true, 0},
        {{"-x", "5"}, refused, "error", "Error: Unknown item specified. 'x'", true, 0},
        {{"-x"}, refused, "error", "Error: Missing option argument for '-x'", true, 0},
        {{"-q", "0.5", "-x", "10", "-v"}, sampling, "out:prog:verbose", "", false, 6},
        {{"-x", "abc"}, sampling, "error", "Error: Invalid option argument for '-x': 'abc'", true, 0},
        {{"-x", "12abc"}, sampling, "error", "Error: Invalid option argument for '-x': '12abc'", true, 0},
        {{"-x", ""}, sampling, "error", "Error: Invalid option argument for '-x': ''", true, 0},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        // Installed before every case, so "out:baseline:quiet" shows that parsing changed no
        // destination.
        User_message_standard_out baseline("baseline", false);
        Default_user_message_output::set_destination(baseline);

        const std::string log_path = temporary_log_path();
        std::vector<std::string> arguments = c.arguments;
        for (std::string& argument : arguments) {
            if (argument == "LOG") argument = log_path;
        }
        Arguments argv(arguments);
        // A fresh parser per case; the flavour decides which program options exist.
        Common::Command_line_parser parser(options_of(c.flavour));

        // Captures only what parsing prints, which is the help text.
        testing::internal::CaptureStdout();
        int first_operand = -1;
        std::string error;
        std::vector<std::string> trace;
        try {
            first_operand = parser.parse_command_line(argv.count(), argv.get(), usage_text, "prog");
        } catch (const User_message& message) {
            error = message.get_message_body();
            trace = message.trace();
        }
        const std::string printed = testing::internal::GetCapturedStdout();

        // Help prints the full usage, counts as success, and leaves the destination and the log
        // file untouched, even when "-l" came first.
        if (c.outcome == "help") {
            EXPECT_EQ(printed, full_usage);
            EXPECT_TRUE(parser.help_requested());
            EXPECT_TRUE(parser.parsed_successfully());
            EXPECT_EQ(first_operand, c.first_operand);
            EXPECT_EQ(observed_destination(log_path), "out:baseline:quiet");
            EXPECT_EQ(read_file(log_path), "");
        } else if (c.outcome == "error") {
            EXPECT_EQ(printed, "");
            // Option errors carry the usage after a blank line; facility errors do not.
            EXPECT_EQ(error, c.error_has_usage ? c.error + "\n\n" + full_usage : c.error);
            // Only parse_command_line is named, since this parser was not built by the parsing
            // constructor.
            EXPECT_EQ(trace, std::vector<std::string>{"Command_line_parser::parse_command_line"});
            EXPECT_FALSE(parser.parsed_successfully());
            EXPECT_FALSE(parser.help_requested());
            EXPECT_EQ(observed_destination(log_path), "out:baseline:quiet");
        } else {
            EXPECT_EQ(error, "");
            EXPECT_EQ(printed, "");
            EXPECT_TRUE(parser.parsed_successfully());
            EXPECT_FALSE(parser.help_requested());
            EXPECT_EQ(first_operand, c.first_operand);
            EXPECT_EQ(observed_destination(log_path), c.outcome);
        }
        // Deletes the case's log file, if one was made.
        std::remove(log_path.c_str());
    }
}

TEST(CommandLineParser, OperandsFollowTheOptionsInTheirOrder)
{
    Arguments argv({"a", "-o", "b", "-c", "x.conf", "c"});
    Common::Command_line_parser parser;
    const int first = parser.parse_command_line(argv.count(), argv.get(), usage_text, "prog");
    // With "prog", argv holds 7 entries; "-o", "-c" and "x.conf" end at index 3, so the operands
    // a, b and c sit at 4 to 6 in their given order.
    ASSERT_EQ(first, 4);
    EXPECT_EQ(argv.at(first), "a");
    EXPECT_EQ(argv.at(first + 1), "b");
    EXPECT_EQ(argv.at(first + 2), "c");
    EXPECT_EQ(parser.get_config_path(), "x.conf");
}

TEST(CommandLineParser, ConfigurationPathAndManualInstruction)
{
    // Repeated -c and -m: the last of each wins.
    Arguments argv({"-c", "first.conf", "-m", "one", "-c", "second.conf", "-m", "two"});
    Common::Command_line_parser parser;
    parser.parse_command_line(argv.count(), argv.get(), usage_text, "prog");
    EXPECT_TRUE(parser.parsed_config_path());
    EXPECT_EQ(parser.get_config_path(), "second.conf");
    EXPECT_TRUE(parser.parsed_manual_instruction());
    EXPECT_EQ(parser.get_manual_instruction(), "two");

    Arguments bare({"-o"});
    Common::Command_line_parser without;
    without.parse_command_line(bare.count(), bare.get(), usage_text, "prog");
    EXPECT_FALSE(without.parsed_config_path());
    EXPECT_FALSE(without.parsed_manual_instruction());
    EXPECT_EQ(without.get_manual_instruction(), "");
    try {
        // Without -c, get_config_path throws a message carrying the usage instead of returning a
        // path.
        without.get_config_path();
        FAIL() << "no configuration path was given";
    } catch (const User_message& message) {
        EXPECT_EQ(message.get_message_body(), "No configuration file path provided\n\n" + full_usage);
        EXPECT_EQ(message.trace(), std::vector<std::string>{"Command_line_parser::get_config_path"});
    }
}

TEST(CommandLineParser, ParsingConstructorAddsItsNameToTheTrace)
{
    User_message_standard_out baseline("baseline", false);
    Default_user_message_output::set_destination(baseline);

    Arguments help({"-h"});
    testing::internal::CaptureStdout();
    // This constructor parses at once; with -h it prints the usage and throws nothing.
    const Common::Command_line_parser helped(help.count(), help.get(), usage_text, "prog");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), full_usage);
    EXPECT_TRUE(helped.help_requested());

    Arguments verbose({"-v", "-c", "run.conf"});
    const Common::Command_line_parser parsed(verbose.count(), verbose.get(), usage_text, "prog");
    EXPECT_TRUE(parsed.parsed_successfully());
    EXPECT_EQ(parsed.get_config_path(), "run.conf");
    EXPECT_EQ(observed_destination(temporary_log_path()), "out:prog:verbose");

    Arguments wrong({"-l"});
    try {
        Common::Command_line_parser failed(wrong.count(), wrong.get(), usage_text, "prog");
        FAIL() << "a missing argument must throw";
    } catch (const User_message& message) {
        EXPECT_EQ(message.get_message_body(), "Error: Missing option argument for '-l'\n\n" + full_usage);
        // The constructor's name comes first, then the parse it called.
        EXPECT_EQ(message.trace(), (std::vector<std::string>{"Command_line_parser::Command_line_parser",
                                                             "Command_line_parser::parse_command_line"}));
    }
}

TEST(CommandLineParser, FlavourChoosesTheLogLayout)
{
    struct Layout_case {
        std::string flavour_name;
        std::function<void(Arguments&)> parse;
        std::string expected;  // what the log holds after one error
    };
    // Builds a parser from a flavour's options; it is a temporary, yet the destination it installs
    // still serves the report made after it.
    const auto older = [](Flavour flavour) {
        return [flavour](Arguments& argv) {
            Common::Command_line_parser(options_of(flavour))
                .parse_command_line(argv.count(), argv.get(), usage_text, "prog");
        };
    };
    // The default parser, with only the shared options.
    const auto shared = [](Arguments& argv) {
        Common::Command_line_parser().parse_command_line(argv.count(), argv.get(), usage_text, "prog");
    };
    const std::vector<Layout_case> cases = {
        {"shared", shared, ": ERROR: probe error\n"},
        {"older outputs", older(Flavour::older_outputs), "Module:   prog\nprobe error\n\n"},
        {"sampling options refused", older(Flavour::sampling_options_refused), ": ERROR: probe error\n"},
        {"sampling options", older(Flavour::sampling_options), ": ERROR: probe error\n"},
    };
    for (const Layout_case& c : cases) {
        SCOPED_TRACE(c.flavour_name);
        const std::string log_path = temporary_log_path();
        // "-l" alone, so the log file receives the probe error.
        Arguments argv({"-l", log_path});
        c.parse(argv);
        Default_user_message_output("unused").output(Error_message("probe error"));
        const std::string log = read_file(log_path);
        // Guards substr against a log shorter than the expected ending.
        ASSERT_GE(log.size(), c.expected.size()) << log;
        EXPECT_EQ(log.substr(log.size() - c.expected.size()), c.expected);
        // Only the older output forms start the log with a "Module:" line.
        EXPECT_EQ(log.rfind("Module:", 0) == 0, c.expected.rfind("Module:", 0) == 0) << log;
        std::remove(log_path.c_str());
    }
}
