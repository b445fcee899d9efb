#include "foundation/program_main.h"

#include "foundation/user_message_output.h"

namespace Common {

int program_main(int argc, char** argv, const std::string& program_name, const std::string& usage,
                 const std::function<void(const Command_line_parser&)>& run)
{
    Default_user_message_output output(program_name);
    try {
        Command_line_parser parser(argc, argv, usage, program_name);
        // An option error is normally thrown; a parser that reports it
        // instead must end the run just the same.
        if (!parser.parsed_successfully()) return 1;
        if (parser.help_requested()) return 0;
        run(parser);
    } catch (...) {
        output_as_user_message(output, "main");
        return 1;
    }
    return 0;
}

}  // namespace Common
