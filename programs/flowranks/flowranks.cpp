#include "programs/flowranks/flowranks.h"

#include "programs/flowranks/anomaly_file.h"
#include "programs/flowranks/anomaly_support.h"
#include "programs/flowranks/forecast.h"
#include "programs/flowranks/large_buffer.h"

#include "foundation/command_line_parser.h"
#include "foundation/user_message_output.h"
#include "streamflow/environment.h"
#include "streamflow/log_manager.h"

#include <memory>

std::string usage_message()
{
    return "Compute the anomaly values for the forecast data from the\n"
           "given input file, based on the given normal file, and\n"
           "create a new output file at the given output path.\n"
           "Usage: ./flowranks [options] <input forecasts> <lookup path> <output anomalies>\n"
           "Options:\n"
           "  -h                Print this message.\n"
           + Common::message_option_lines() +
           "  -s <log facility> Send messages to the specified syslog facility.\n";
}

int flowranks_main(int argc, char** argv)
{
    prepare_heap_for_large_buffers();
    Default_user_message_output output("flowranks");
    try {
        const Environment_interface environment(EnvironDesc::OPERATIONAL);
        // Made before the options are parsed, so its own reports go to
        // standard output whatever output the options choose.
        const auto log_manager = std::make_shared<Log_manager>("FLOWRANK", "flowrank.log", environment);

        const std::string usage = usage_message();
        Command_line_parser parser;
        const int first_operand = parser.parse_command_line(argc, argv, usage, "flowranks");
        if (!parser.parsed_successfully()) return 1;
        if (parser.help_requested()) return 0;
        if (argc - first_operand != 3) throw Error_message(usage);
        const std::string forecast_path = argv[first_operand];
        const std::string lookup_directory = argv[first_operand + 1];
        const std::string output_path = argv[first_operand + 2];

        const Forecast forecast = read_forecast(forecast_path);
        Anomaly_support support(log_manager, environment);
        const std::vector<float> categories = support.get_anomaly_categories(
            lookup_directory, forecast.initialization_time, forecast.ids, forecast.flows);
        write_anomaly_file(output_path, forecast, categories);
    } catch (...) {
        output_as_user_message(output, "main");
        return 1;
    }
    return 0;
}
