// The options every program shares: help, verbosity, the choice of message
// output, the configuration-file path and a manual instruction.
//
// Parsing installs the chosen message output as the process-wide destination
// and returns where the operands begin (getopt moves them behind the
// options). An option error is thrown as an Error_message carrying the usage
// text; the destination installed before parsing reports it.
//
// The streamflow programs use the older flavour `Command_line_parser` outside
// the namespace: one parser whose flavour says what it does with the
// sampling options "-q" and "-x".
#pragma once

#include <cstdint>
#include <string>

namespace Common {

class Command_line_parser {
public:
    Command_line_parser();
    // Parses at once; the operand index is not kept.
    Command_line_parser(int argument_count, char** arguments, const std::string& usage_text,
                        const std::string& module_name);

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

protected:
    // What a flavour does with "-q" and "-x".
    enum class Sampling_options {
        not_listed,  // unknown options, like any other letter
        refused,     // listed, each with an argument, then refused as unknown items
        taken,       // a test fraction and a test maximum
    };

    // The forms of the e-mail and log-file outputs to build.
    enum class Output_forms {
        current,
        older,  // the forms flowranks and gaugepick carry
    };

    // The option that names the work to do.
    enum class Mode_options {
        manual_instruction,  // "-m" with an argument
        pack_mode,           // "-p" packs (the default), "-u" unpacks; no "-m"
    };

    Command_line_parser(Sampling_options sampling_options, Output_forms output_forms);
    // trace_class names the class in the traces of parse_command_line and
    // get_config_path.
    Command_line_parser(Mode_options mode_options, const char* trace_class);

    double m_percentage_test = 0.2;
    std::uint64_t m_max_test = UINT64_MAX;
    std::string m_pack_mode = "pack";

private:
    Sampling_options m_sampling_options = Sampling_options::not_listed;
    Output_forms m_output_forms = Output_forms::current;
    Mode_options m_mode_options = Mode_options::manual_instruction;
    std::string m_trace_class = "Command_line_parser";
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

// The message-output lines, "-v" to "-r", that the older usage texts of
// subsetaudit, feedsum, flowranks, varsqueeze and gaugepick share; each
// program puts its own "-h", "-s" and further lines around them.
std::string message_option_lines();

}  // namespace Common

// The older flavour linked into subsetaudit, feedsum, flowranks and gaugepick:
// the same options, texts and trace names.
class Command_line_parser : public Common::Command_line_parser {
public:
    enum class Flavour {
        // flowranks and gaugepick: the shared options, building the older
        // forms of the e-mail and log-file outputs.
        older_outputs,
        // feedsum: "-q" and "-x" are listed, each with an argument, and refused.
        sampling_options_refused,
        // subsetaudit: "-q" and "-x" set the fraction and the maximum number
        // of values to test per file.
        sampling_options,
    };

    explicit Command_line_parser(Flavour flavour = Flavour::older_outputs);

    // 0.2 until "-q" is given.
    double get_percentage_test() const { return m_percentage_test; }
    // All bits set (no limit) until "-x" is given; a negative "-x" is stored
    // sign-extended, so it too sets no limit.
    unsigned long get_max_test() const { return static_cast<unsigned long>(m_max_test); }
};
