/*
 * Runs each main's work inside one reporting wrapper: reported_run optionally builds the default
 * output, runs the body, and turns anything thrown into a report and status 1. The program_main
 * forms differ only in who builds the parser and what run receives. The form that takes a program
 * name and a parser forwards to the Program_messages form.
 */
#include "foundation/program_main.h"

#include "foundation/user_message_output.h"

#include <exception>
#include <optional>

namespace Common {

namespace {

// Called inside a handler: reports what is being handled as messages asks.
void report_escaped(const Program_messages& messages)
{
    // With trace_kept, the exception in flight is written through a new default output named after
    // the program, with main_trace added.
    if (messages.trace_kept) {
        Default_user_message_output output(messages.name);
        output_as_user_message(output, messages.main_trace);
        return;
    }
    std::string text = "Unknown exception type thrown";
    try {
        // Rethrowing the exception being handled keeps a std::exception's text; any other type
        // keeps the fixed text.
        throw;
    } catch (const std::exception& error) {
        text = error.what();
    } catch (...) {
    }
    report(Error_message(text), messages.main_trace, messages.name);
}

// The ending every form shares: body's status, or 1 with whatever escapes it
// reported.
int reported_run(const Program_messages& messages, const std::function<int()>& body)
{
    // Held in an optional, so the output lives through the whole run, including the report made in
    // the handler.
    std::optional<Default_user_message_output> output;
    if (messages.default_output_first) output.emplace(messages.name);
    try {
        return body();
    } catch (...) {
        report_escaped(messages);
        return 1;
    }
}

// An option error is normally thrown; a parser that reports it instead must
// end the run just the same. Help ends it too.
bool parsing_ends_run(const Command_line_parser& parser) { return !parser.parsed_successfully() || parser.help_requested(); }

}  // namespace

int program_main(int argc, char** argv, const std::string& program_name, const std::string& usage,
                 const std::function<void(const Command_line_parser&)>& run)
{
    return reported_run({.name = program_name}, [&] {
        Command_line_parser parser(argc, argv, usage, program_name);
        // A help request with successful parsing gives 0, and a failed parse gives 1, before run
        // is ever called.
        if (parsing_ends_run(parser)) return parser.parsed_successfully() ? 0 : 1;
        run(parser);
        return 0;
    });
}

int program_main(int argc, char** argv, const Program_messages& messages, const std::string& usage,
                 Command_line_parser& parser, const std::function<void(const std::vector<std::string>&)>& run,
                 const std::function<void()>& prepare)
{
    return reported_run(messages, [&] {
        if (prepare) prepare();
        const std::string& module_name = messages.module_name.empty() ? messages.name : messages.module_name;
        const int first_operand = parser.parse_command_line(argc, argv, usage, module_name);
        if (parsing_ends_run(parser)) return parser.parsed_successfully() ? 0 : 1;
        // Example: argc 4 with first_operand 2 gives run argv[2] and argv[3].
        run(std::vector<std::string>(argv + first_operand, argv + argc));
        return 0;
    });
}

int program_main(int argc, char** argv, const std::string& program_name, const std::string& usage,
                 Command_line_parser& parser, const std::function<void(const std::vector<std::string>&)>& run,
                 const std::function<void()>& prepare)
{
    return program_main(argc, argv, Program_messages{.name = program_name}, usage, parser, run, prepare);
}

}  // namespace Common
