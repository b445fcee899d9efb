#include "foundation/program_main.h"

#include "foundation/user_message_output.h"

namespace Common {

namespace {

// The ending both forms share: body's status, or 1 with whatever escapes it
// reported under "main" through the default output named after the program.
int reported_run(const std::string& program_name, const std::function<int()>& body)
{
    Default_user_message_output output(program_name);
    try {
        return body();
    } catch (...) {
        output_as_user_message(output, "main");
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
    return reported_run(program_name, [&] {
        Command_line_parser parser(argc, argv, usage, program_name);
        if (parsing_ends_run(parser)) return parser.parsed_successfully() ? 0 : 1;
        run(parser);
        return 0;
    });
}

int program_main(int argc, char** argv, const std::string& program_name, const std::string& usage,
                 Command_line_parser& parser, const std::function<void(const std::vector<std::string>&)>& run,
                 const std::function<void()>& prepare)
{
    return reported_run(program_name, [&] {
        if (prepare) prepare();
        const int first_operand = parser.parse_command_line(argc, argv, usage, program_name);
        if (parsing_ends_run(parser)) return parser.parsed_successfully() ? 0 : 1;
        run(std::vector<std::string>(argv + first_operand, argv + argc));
        return 0;
    });
}

}  // namespace Common
