#include "programs/feedsum/feedsum.h"

#include "foundation/command_line_parser.h"
#include "foundation/user_message_output.h"
#include "programs/feedsum/flow_calculator.h"
#include "streamflow/configuration_properties.h"
#include "streamflow/environment.h"
#include "streamflow/log_manager.h"

#include <exception>
#include <memory>
#include <vector>

namespace {

const char* const main_trace = "Main_feedsum::main";
const char* const program_name = "feedsum";

// What reaches main is reported with its own text only: the operations it
// passed through are not named.
void report(const std::string& text) { Common::report(Error_message(text), main_trace, program_name); }

std::string text_of_current_exception()
{
    try {
        throw;
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "Unknown exception type thrown";
    }
}

}  // namespace

std::string usage_message()
{
    return "Calculate and append upstream data for USGS stations\n"
           "Usage: -c[config path] -v -l[error log] -o -r -s[log facility] [rfc file] [conus file]\n"
           "Options:\n"
           "  -h                Print this message.\n"
           "  -c <config path>  Specify configuration file path.\n"
           + Common::message_option_lines() +
           "  -s <log facility> Send messages to the specified syslog facility.\n";
}

int feedsum_main(int argc, char** argv)
{
    const std::string title = "Feedsum";
    // Installed first, so that the parser's own default output does not
    // name the messages.
    const Default_user_message_output output(program_name);
    const Environment_interface environment(EnvironDesc::OPERATIONAL);
    try {
        Command_line_parser parser(Command_line_parser::Flavour::sampling_options_refused);
        const int first_operand = parser.parse_command_line(argc, argv, usage_message(), title);
        if (parser.help_requested()) return 0;
        // The directories are looked up after the options, so that help
        // works without them.
        const auto log_manager = std::make_shared<Log_manager>(program_name, "feedsum.log", environment);
        std::string properties_path = environment.getvalue(EnvironVar::PP_CONFIG) + "/feedsum.config";
        if (!parser.parsed_successfully()) {
            report("error parsing command line arguments");
            return 1;
        }

        const std::vector<std::string> operands(argv + first_operand, argv + argc);
        if (operands.size() != 2) {
            report("wrong number of arguments\n to name : " + (operands.size() > 0 ? operands[0] : "") +
                   "\nfrom name : " + (operands.size() > 1 ? operands[1] : "") + "\n" + usage_message());
            return 1;
        }
        if (parser.parsed_config_path()) properties_path = parser.get_config_path();
        const auto properties = std::make_shared<Configuration_properties>(properties_path);

        Flow_calculator calculator(operands[0], operands[1], log_manager, properties, environment);
        calculator.add_upstream_flow();
        return 0;
    } catch (...) {
        report(text_of_current_exception());
        return 1;
    }
}
