// The start-up and ending that every program built on the shared option
// parser goes through, so that each main reads the same.
#pragma once

#include "foundation/command_line_parser.h"

#include <functional>
#include <string>
#include <vector>

namespace Common {

// Builds the default output named after the program, parses the options and
// ends with status 0 after help and 1 after an option error; otherwise hands
// the parser to run. Whatever escapes run is reported with "main" in its
// trace and gives status 1; a run that returns gives 0.
int program_main(int argc, char** argv, const std::string& program_name, const std::string& usage,
                 const std::function<void(const Command_line_parser&)>& run);

// How a program's main names its messages and reports what ends its run.
// Most programs need only their name; the streamflow programs keep the
// names, the first output and the reports their scripts and logs know.
struct Program_messages {
    // Names the default output and the report of what reaches main.
    std::string name{};
    // Names the outputs the options build; the name when empty.
    std::string module_name{};
    // Whether main builds its default output before anything else. Without
    // it the first report, or else the option parser, installs one.
    bool default_output_first = true;
    // Added to the trace of what reaches main.
    std::string main_trace = "main";
    // Whether that report keeps the trace the error gathered; without it
    // only the error's text is reported, under main_trace alone.
    bool trace_kept = true;
};

// The same for a program that takes operands and parses with a parser of its
// own flavour, made by the caller and not yet parsed: run gets the operands,
// in order. prepare, when given, runs inside the same reporting before the
// options are parsed, so what it reports goes to the output installed first
// whatever output the options choose.
int program_main(int argc, char** argv, const Program_messages& messages, const std::string& usage,
                 Command_line_parser& parser, const std::function<void(const std::vector<std::string>&)>& run,
                 const std::function<void()>& prepare = {});

int program_main(int argc, char** argv, const std::string& program_name, const std::string& usage,
                 Command_line_parser& parser, const std::function<void(const std::vector<std::string>&)>& run,
                 const std::function<void()>& prepare = {});

}  // namespace Common
