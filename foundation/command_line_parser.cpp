#include "foundation/command_line_parser.h"

#include "foundation/make_unique.h"
#include "foundation/user_message.h"
#include "foundation/user_message_email.h"
#include "foundation/user_message_log.h"
#include "foundation/user_message_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <algorithm>
#include <memory>
#include <vector>

namespace Common {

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

namespace {

// A leading colon makes getopt tell a missing argument (':') from an
// unknown option ('?').
const char* option_string(bool sampling_options_listed, bool pack_mode_listed)
{
    if (pack_mode_listed) return ":hve:l:ors:c:up";
    return sampling_options_listed ? ":hve:l:ors:c:m:q:x:" : ":hve:l:ors:c:m:";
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

int facility_code(const std::string& name)
{
    for (const Facility& facility : facilities) {
        if (name == facility.name) return facility.code;
    }
    throw Error_message("Error: Valid syslog facilities are LOG_LOCAL0-7.");
}

Error_message option_error(const std::string& text, char option, const std::string& usage)
{
    return Error_message(text + option + "'\n\n" + usage);
}

// A maximum that is no number would read as 0 and silently turn every
// comparison off, so only a whole number (surrounding blanks allowed) passes.
// The value then takes the path of strtol: clamped to long, narrowed to 32
// bits and widened with its sign.
std::uint64_t whole_number_maximum(const char* text, const std::string& usage)
{
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    bool digits = end != text;
    while (digits && *end != '\0' && (*end == ' ' || (*end >= '\t' && *end <= '\r'))) ++end;
    if (!digits || *end != '\0') {
        throw Error_message(std::string("Error: Invalid option argument for '-x': '") + text + "'\n\n" + usage);
    }
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(value)));
}

}  // namespace

Command_line_parser::Command_line_parser() = default;

Command_line_parser::Command_line_parser(Sampling_options sampling_options, Output_forms output_forms)
    : m_sampling_options(sampling_options), m_output_forms(output_forms)
{
}

Command_line_parser::Command_line_parser(Mode_options mode_options, const char* trace_class)
    : m_mode_options(mode_options), m_trace_class(trace_class)
{
}

Command_line_parser::Command_line_parser(int argument_count, char** arguments, const std::string& usage_text,
                                         const std::string& module_name)
{
    traced("Command_line_parser::Command_line_parser",
           [&] { parse_command_line(argument_count, arguments, usage_text, module_name); });
}

int Command_line_parser::parse_command_line(int argument_count, char** arguments, const std::string& usage_text,
                                            const std::string& module_name)
{
    opterr = 0;
    m_parsed_successfully = false;
    m_help_requested = false;
    m_parsed_config_path = false;
    m_parsed_manual_instruction = false;
    m_manual_instruction.clear();
    m_pack_mode = "pack";
    const char* program_path = argument_count > 0 && arguments[0] != nullptr ? arguments[0] : "";
    m_usage = std::string("Usage: ") + program_path + " [options]\n\n" + usage_text + "\n";

    const char* options = option_string(m_sampling_options != Sampling_options::not_listed,
                                        m_mode_options == Mode_options::pack_mode);

    // First pass: help wins over everything, errors included; verbosity
    // applies to whichever output is chosen, wherever "-v" stands. Each pass
    // starts from the first argument (0 makes glibc forget any earlier scan).
    // The pass runs on a copy of the argument list: getopt moves operands
    // behind the options as it goes, and an option left without its argument
    // at the end would otherwise come to stand before the operands, where the
    // second pass would take an operand as its argument.
    bool verbose = false;
    std::vector<char*> first_pass_arguments(arguments, arguments + std::max(argument_count, 0));
    first_pass_arguments.push_back(nullptr);
    optind = 0;
    for (int option; (option = getopt(argument_count, first_pass_arguments.data(), options)) != -1;) {
        if (option == 'h') {
            std::cout << m_usage;
            m_parsed_successfully = true;
            m_help_requested = true;
            return optind;
        }
        if (option == 'v') verbose = true;
    }

    const std::string parse_trace = m_trace_class + "::parse_command_line";
    return traced(parse_trace.c_str(), [&] {
        const Default_user_message_output unspecified("Unspecified");
        // The last output option wins; a replaced candidate has written nothing.
        std::unique_ptr<User_message_output> candidate;
        const bool older = m_output_forms == Output_forms::older;
        optind = 0;
        for (int option; (option = getopt(argument_count, arguments, options)) != -1;) {
            switch (option) {
            case 'v':
            case 'o':
                candidate = std::make_unique<User_message_standard_out>(module_name, verbose);
                break;
            case 'r':
                candidate = std::make_unique<User_message_standard_error>(module_name, verbose);
                break;
            case 'l':
                candidate = std::make_unique<User_message_log>(
                    optarg, module_name, verbose,
                    older ? User_message_log::Layout::unlocked_block : User_message_log::Layout::locked_line);
                break;
            case 'e':
                candidate = std::make_unique<User_message_email>(
                    module_name, optarg, verbose,
                    older ? User_message_email::Form::older : User_message_email::Form::current);
                break;
            case 's':
                candidate = Common::make_unique<User_message_syslog>(module_name, facility_code(optarg), verbose);
                break;
            case 'c':
                m_config_path = optarg;
                m_parsed_config_path = true;
                break;
            case 'm':
                m_manual_instruction = optarg;
                m_parsed_manual_instruction = true;
                break;
            case 'p':
                m_pack_mode = "pack";
                break;
            case 'u':
                m_pack_mode = "unpack";
                break;
            case 'q':
            case 'x':
                // Listed but refused by the flavours that do not sample.
                if (m_sampling_options != Sampling_options::taken) {
                    throw option_error("Error: Unknown item specified. '", static_cast<char>(option), m_usage);
                }
                if (option == 'q') {
                    m_percentage_test = std::strtod(optarg, nullptr);
                } else {
                    m_max_test = whole_number_maximum(optarg, m_usage);
                }
                break;
            case ':':
                throw option_error("Error: Missing option argument for '-", static_cast<char>(optopt), m_usage);
            case '?':
                throw option_error("Error: Unknown option '-", static_cast<char>(optopt), m_usage);
            default:
                throw option_error("Error: Unknown item specified. '", static_cast<char>(option), m_usage);
            }
        }
        if (candidate) Default_user_message_output::set_destination(*candidate);
        m_parsed_successfully = true;
        return optind;
    });
}

std::string Command_line_parser::get_config_path() const
{
    const std::string trace = m_trace_class + "::get_config_path";
    return traced(trace.c_str(), [&] {
        if (!m_parsed_config_path) throw Error_message("No configuration file path provided\n\n" + m_usage);
        return m_config_path;
    });
}

}  // namespace Common

Command_line_parser::Command_line_parser(Flavour flavour)
    : Common::Command_line_parser(
          flavour == Flavour::sampling_options_refused ? Sampling_options::refused
          : flavour == Flavour::sampling_options       ? Sampling_options::taken
                                                       : Sampling_options::not_listed,
          flavour == Flavour::older_outputs ? Output_forms::older : Output_forms::current)
{
}
