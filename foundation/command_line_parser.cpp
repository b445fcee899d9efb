/*
 * Parses a program's command line with getopt. The letters come from the shared options, an
 * optional -m and the program's own options. A first pass over a copy of the arguments looks only
 * for -h and -v. A second pass chooses the message output from the last output option, records -c
 * and -m, and passes every other letter to its Program_option. Any error is thrown as an
 * Error_message that ends with the usage text. The parser works through getopt's process-wide
 * optind, optarg, optopt and opterr, so start must reset its own state before each pass.
 */
#include "foundation/command_line_parser.h"

#include "foundation/make_unique.h"
#include "foundation/string_utilities.h"
#include "foundation/user_message.h"
#include "foundation/user_message_email.h"
#include "foundation/user_message_log.h"
#include "foundation/user_message_output.h"

#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <utility>

namespace Common {

// Unlike message_option_lines, this text includes -h and -s, and it words the shared options
// differently.
std::string shared_option_lines()
{
    return "  -h                      Print this help message.\n"
           "  -v                      Verbose output to standard output.\n"
           "  -o                      Output messages to standard output.\n"
           "  -r                      Output messages to standard error.\n"
           "  -l log_file             Output messages to the log file.\n"
           "  -e email_address        Output messages to the e-mail address.\n"
           "  -s LOG_LOCAL0-7         Output messages to syslog with this facility.\n";
}

std::string message_option_lines()
{
    return "  -v                Output non-error messages and progress.\n"
           "  -e <address>      Send messages via email to address.\n"
           "  -l <logfile>      Log messages at the given log path.\n"
           "  -o                Send messages to stdout.\n"
           "  -r                Send messages to stderr.\n";
}

Program_option::Program_option(char letter, Option_argument argument) : m_letter(letter), m_argument(argument) {}

Program_option::Program_option(char letter, Option_argument argument, Take take, std::string invalid_argument_text)
    : m_letter(letter), m_argument(argument), m_take(std::move(take)),
      m_invalid_argument_text(std::move(invalid_argument_text))
{
}

namespace {

// A leading colon makes getopt tell a missing argument (':') from an
// unknown option ('?').
std::string option_string(const Command_line_options& options)
{
    // A colon after a letter means that option takes an argument, so -e, -l, -s and -c take one,
    // and -m only when a manual instruction is wanted; each program option is added the same way.
    std::string letters = ":hve:l:ors:c:";
    if (options.manual_instruction) letters += "m:";
    for (const Program_option& option : options.program_options) {
        letters += option.letter();
        if (option.takes_argument()) letters += ':';
    }
    return letters;
}

struct Facility {
    const char* name;
    int code;
};

// The codes of LOG_LOCAL0 to LOG_LOCAL7.
constexpr Facility facilities[] = {
    {"LOG_LOCAL0", 128}, {"LOG_LOCAL1", 136}, {"LOG_LOCAL2", 144}, {"LOG_LOCAL3", 152},
    {"LOG_LOCAL4", 160}, {"LOG_LOCAL5", 168}, {"LOG_LOCAL6", 176}, {"LOG_LOCAL7", 184},
};

// An unknown name throws while options are being taken, so a bad -s fails the whole parse and no
// output is installed.
int facility_code(const std::string& name)
{
    for (const Facility& facility : facilities) {
        if (name == facility.name) return facility.code;
    }
    throw Error_message("Error: Valid syslog facilities are LOG_LOCAL0-7.");
}

// The text ends with an opening quote that the item closes: "Error: Unknown option '-" with 'x'
// gives "Error: Unknown option '-x'", then a blank line and the usage.
Error_message option_error(const std::string& text, const std::string& item, const std::string& usage)
{
    return Error_message(text + item + "'\n\n" + usage);
}

Error_message option_error(const std::string& text, int option, const std::string& usage)
{
    return option_error(text, std::string(1, static_cast<char>(option)), usage);
}

// The message output an output option chooses; none for the other options.
std::unique_ptr<User_message_output> output_for(int option, const std::string& module_name, bool verbose,
                                                Output_forms forms)
{
    const bool older = forms == Output_forms::older;
    switch (option) {
    // -v also chooses standard output, so "-l file -v" ends up writing to standard output, because
    // the later output option wins.
    case 'v':
    case 'o':
        return std::make_unique<User_message_standard_out>(module_name, verbose);
    case 'r':
        return std::make_unique<User_message_standard_error>(module_name, verbose);
    case 'l':
        return std::make_unique<User_message_log>(
            optarg, module_name, verbose,
            older ? User_message_log::Layout::unlocked_block : User_message_log::Layout::locked_line);
    case 'e':
        return std::make_unique<User_message_email>(
            module_name, optarg, verbose, older ? User_message_email::Form::older : User_message_email::Form::current);
    case 's':
        return Common::make_unique<User_message_syslog>(module_name, facility_code(optarg), verbose);
    default:
        // Null tells take_options that the option is not an output option, so it goes to
        // take_option.
        return nullptr;
    }
}

}  // namespace

Command_line_parser::Command_line_parser() : Command_line_parser(Command_line_options{}) {}

Command_line_parser::Command_line_parser(Command_line_options options)
    : m_options(std::move(options)), m_option_string(option_string(m_options))
{
}

// Parses at once, under the constructor's trace name, so a bad command line makes the constructor
// itself throw.
Command_line_parser::Command_line_parser(int argument_count, char** arguments, const std::string& usage_text,
                                         const std::string& module_name)
    : Command_line_parser()
{
    traced("Command_line_parser::Command_line_parser",
           [&] { parse_command_line(argument_count, arguments, usage_text, module_name); });
}

int Command_line_parser::parse_command_line(int argument_count, char** arguments, const std::string& usage_text,
                                            const std::string& module_name)
{
    // Resets the flags, so a parser used for a second command line reports nothing left over from
    // the first.
    start(argument_count, arguments, usage_text);
    bool verbose = false;
    // When help is asked for, the options are not taken at all, so even an invalid option
    // elsewhere causes no error.
    if (help_in_first_pass(argument_count, arguments, verbose)) return optind;
    const std::string trace = m_options.trace_class + "::parse_command_line";
    return traced(trace.c_str(), [&] { return take_options(argument_count, arguments, module_name, verbose); });
}

void Command_line_parser::start(int argument_count, char** arguments, const std::string& usage_text)
{
    // With getopt's own messages turned off, errors reach the user only through option_error, with
    // the usage text.
    opterr = 0;
    m_parsed_successfully = false;
    m_help_requested = false;
    m_parsed_config_path = false;
    m_parsed_manual_instruction = false;
    m_manual_instruction.clear();
    // With no program name (an empty argument list), the usage line starts from an empty path.
    const char* program_path = argument_count > 0 && arguments[0] != nullptr ? arguments[0] : "";
    m_usage = "Usage: " + Common::readable_path(program_path) + " [options]\n\n" + usage_text + "\n";
}

// Help wins over everything, errors included; verbosity applies to whichever
// output is chosen, wherever "-v" stands. Each pass starts from the first
// argument (0 makes glibc forget any earlier scan). This pass runs on a copy
// of the argument list: getopt moves operands behind the options as it goes,
// and an option left without its argument at the end would otherwise come to
// stand before the operands, where the second pass would take an operand as
// its argument.
bool Command_line_parser::help_in_first_pass(int argument_count, char** arguments, bool& verbose)
{
    std::vector<char*> copied(arguments, arguments + std::max(argument_count, 0));
    copied.push_back(nullptr);
    optind = 0;
    for (int option; (option = getopt(argument_count, copied.data(), m_option_string.c_str())) != -1;) {
        if (option == 'h') {
            std::cout << m_usage;
            m_parsed_successfully = true;
            m_help_requested = true;
            return true;
        }
        if (option == 'v') verbose = true;
    }
    return false;
}

// The last output option wins; a replaced candidate has written nothing, and
// none is installed when a later option fails.
int Command_line_parser::take_options(int argument_count, char** arguments, const std::string& module_name,
                                      bool verbose)
{
    const Default_user_message_output unspecified("Unspecified");
    std::unique_ptr<User_message_output> candidate;
    optind = 0;
    for (int option; (option = getopt(argument_count, arguments, m_option_string.c_str())) != -1;) {
        // Verbosity comes from the first pass, so "-o -v" and "-v -o" both give verbose standard
        // output.
        if (auto output = output_for(option, module_name, verbose, m_options.output_forms)) {
            candidate = std::move(output);
        } else {
            take_option(option);
        }
    }
    // The destination is installed only after every option is taken; an error thrown earlier
    // leaves the previous destination in place.
    if (candidate) Default_user_message_output::set_destination(*candidate);
    m_parsed_successfully = true;
    // The index of the first operand in arguments, as getopt has reordered them.
    return optind;
}

void Command_line_parser::take_option(int option)
{
    switch (option) {
    case 'c':
        // A repeated -c replaces the earlier path.
        m_config_path = optarg;
        m_parsed_config_path = true;
        break;
    case 'm':
        m_manual_instruction = optarg;
        m_parsed_manual_instruction = true;
        break;
    // getopt returns ':' because of the option string's leading colon, and optopt then holds the
    // letter that lacks its argument.
    case ':':
        throw option_error("Error: Missing option argument for '-", optopt, m_usage);
    case '?':
        throw option_error("Error: Unknown option '-", optopt, m_usage);
    default:
        take_program_option(static_cast<char>(option));
    }
}

void Command_line_parser::take_program_option(char letter)
{
    const auto& options = m_options.program_options;
    const auto found = std::find_if(options.begin(), options.end(),
                                    [letter](const Program_option& option) { return option.letter() == letter; });
    // A listed-only letter is in the option string, so getopt accepts it, but it is refused here
    // with the same message as a letter the program never declared.
    if (found == options.end() || found->listed_only()) {
        throw option_error("Error: Unknown item specified. '", letter, m_usage);
    }
    const char* argument = found->takes_argument() ? optarg : nullptr;
    // When the take function rejects the argument, the error text is the option's own
    // invalid-argument text followed by the argument, a closing quote and the usage.
    if (!found->take(argument)) {
        throw option_error(found->invalid_argument_text(), argument ? argument : "", m_usage);
    }
}

// Throws unless the latest parse saw -c; a parser that has never parsed has no path either.
std::string Command_line_parser::get_config_path() const
{
    const std::string trace = m_options.trace_class + "::get_config_path";
    return traced(trace.c_str(), [&] {
        if (!m_parsed_config_path) throw Error_message("No configuration file path provided\n\n" + m_usage);
        return m_config_path;
    });
}

}  // namespace Common
