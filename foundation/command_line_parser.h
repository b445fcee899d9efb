// The options every program shares: help, verbosity, the choice of message
// output, the configuration-file path and a manual instruction; and beside
// them the options a program hands the parser in a table of its own.
//
// Parsing installs the chosen message output as the process-wide destination
// and returns where the operands begin (getopt moves them behind the
// options). An option error is thrown as an Error_message carrying the usage
// text; the destination installed before parsing reports it.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace Common {

enum class Option_argument { none, required };

// An option a program adds to the shared ones, under a letter of its own.
class Program_option {
public:
    // Takes the option's argument (nullptr for an option without one) when
    // the option is met, in the order the options stand, and says whether
    // the argument is acceptable. A refused one ends the parse with an error
    // reading invalid_argument_text, the argument, "'", two line feeds and
    // the usage.
    using Take = std::function<bool(const char* argument)>;

    // Listed, so that its argument is not taken for an operand, and then
    // refused as an unknown item.
    Program_option(char letter, Option_argument argument);
    Program_option(char letter, Option_argument argument, Take take, std::string invalid_argument_text = "");

    char letter() const { return m_letter; }
    bool takes_argument() const { return m_argument == Option_argument::required; }
    bool listed_only() const { return !m_take; }
    bool take(const char* argument) const { return m_take(argument); }
    const std::string& invalid_argument_text() const { return m_invalid_argument_text; }

private:
    char m_letter;
    Option_argument m_argument;
    Take m_take;
    std::string m_invalid_argument_text;
};

// The forms of the e-mail and log-file outputs the options build.
enum class Output_forms {
    current,
    // The standard-output block appended to the log without a file lock, and
    // e-mail failures told as the first builds of the programs told them.
    older,
};

// What a program adds to the shared options and how it names them.
struct Command_line_options {
    std::vector<Program_option> program_options{};
    // "-m" with an instruction; without it "-m" is an unknown option.
    bool manual_instruction = true;
    Output_forms output_forms = Output_forms::current;
    // Names the class in the traces of parse_command_line and get_config_path.
    std::string trace_class = "Command_line_parser";
};

class Command_line_parser {
public:
    Command_line_parser();
    // The program options' actions may refer to the object that hands them
    // over, so a parser is neither copied nor moved.
    explicit Command_line_parser(Command_line_options options);
    // Parses at once; the operand index is not kept.
    Command_line_parser(int argument_count, char** arguments, const std::string& usage_text,
                        const std::string& module_name);
    Command_line_parser(const Command_line_parser&) = delete;
    Command_line_parser& operator=(const Command_line_parser&) = delete;

    // The index in arguments of the first operand.
    int parse_command_line(int argument_count, char** arguments, const std::string& usage_text,
                           const std::string& module_name);

    bool parsed_successfully() const { return m_parsed_successfully; }
    bool help_requested() const { return m_help_requested; }
    bool parsed_config_path() const { return m_parsed_config_path; }
    bool parsed_manual_instruction() const { return m_parsed_manual_instruction; }
    std::string get_manual_instruction() const { return m_manual_instruction; }
    // Throws "No configuration file path provided" and the usage without "-c".
    std::string get_config_path() const;

private:
    void start(int argument_count, char** arguments, const std::string& usage_text);
    bool help_in_first_pass(int argument_count, char** arguments, bool& verbose);
    int take_options(int argument_count, char** arguments, const std::string& module_name, bool verbose);
    void take_option(int option);
    void take_program_option(char letter);

    Command_line_options m_options;
    std::string m_option_string;
    bool m_parsed_successfully = false;
    bool m_help_requested = false;
    bool m_parsed_config_path = false;
    bool m_parsed_manual_instruction = false;
    std::string m_manual_instruction;
    std::string m_config_path;
    std::string m_usage;
};

// The lines of the options every program shares, "-h" to "-s", as each
// program's help text lists them under "Options:".
std::string shared_option_lines();

// The message-output lines, "-v" to "-r", that the older usage texts share;
// each program puts its own "-h", "-s" and further lines around them.
std::string message_option_lines();

}  // namespace Common
