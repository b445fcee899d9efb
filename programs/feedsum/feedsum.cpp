#include "programs/feedsum/feedsum.h"

#include "foundation/program_main.h"
#include "foundation/string_utilities.h"
#include "foundation/user_message.h"
#include "programs/feedsum/flow_calculator.h"
#include "streamflow/configuration_properties.h"
#include "streamflow/environment.h"
#include "streamflow/log_manager.h"

#include <memory>
#include <string>
#include <vector>

namespace {

const char* const main_trace = "Main_feedsum::main";
const char* const program_name = "feedsum";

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
    const Environment_interface environment(EnvironDesc::OPERATIONAL);
    // "-q" and "-x" are listed, each with an argument, and refused.
    Common::Command_line_parser parser(
        {.program_options = {{'q', Common::Option_argument::required}, {'x', Common::Option_argument::required}}});
    const std::string usage = usage_message();
    // The default output is installed first, so that the parser's own does
    // not name the messages; the outputs the options build take the title,
    // and what reaches main is reported with its own text only: the
    // operations it passed through are not named.
    const Common::Program_messages messages{
        .name = program_name, .module_name = "Feedsum", .main_trace = main_trace, .trace_kept = false};
    return Common::program_main(
        argc, argv, messages, usage, parser,
        [&](const std::vector<std::string>& operands) {
            // The directories are looked up after the options, so that help
            // works without them.
            const auto log_manager = std::make_shared<Log_manager>(program_name, "feedsum.log", environment);
            std::string properties_path = environment.getvalue(EnvironVar::PP_CONFIG) + "/feedsum.config";
            if (operands.size() != 2) {
                throw Error_message("wrong number of arguments\n to name : " +
                                    (operands.size() > 0 ? Common::readable_path(operands[0]) : "") + "\nfrom name : " +
                                    (operands.size() > 1 ? Common::readable_path(operands[1]) : "") + "\n" + usage);
            }
            if (parser.parsed_config_path()) properties_path = parser.get_config_path();
            const auto properties = std::make_shared<Configuration_properties>(properties_path);

            Flow_calculator calculator(operands[0], operands[1], log_manager, properties, environment);
            calculator.add_upstream_flow();
        });
}
