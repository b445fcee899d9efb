#include "programs/flowranks/flowranks.h"

#include "programs/flowranks/anomaly_file.h"
#include "programs/flowranks/anomaly_support.h"
#include "programs/flowranks/forecast.h"
#include "programs/flowranks/large_buffer.h"

#include "foundation/allocation_failure.h"
#include "foundation/program_main.h"
#include "foundation/user_message.h"
#include "streamflow/environment.h"
#include "streamflow/log_manager.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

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
    std::optional<Environment_interface> environment;
    std::shared_ptr<Log_manager> log_manager;
    // The log and e-mail outputs keep the forms this program's readers know.
    Common::Command_line_parser parser({.output_forms = Common::Output_forms::older});
    const std::string usage = usage_message();
    return Common::program_main(
        argc, argv, "flowranks", usage, parser,
        [&](const std::vector<std::string>& operands) {
            if (operands.size() != 3) throw Error_message(usage);
            const Forecast forecast = read_forecast(operands[0]);
            Anomaly_support support(log_manager, *environment);
            // The lookup map names its own data; what is left to fit is one
            // category, and chunk copies, per forecast flow.
            const std::vector<float> categories = Common::name_allocation_failure("streamflow", operands[0], [&] {
                return support.get_anomaly_categories(operands[1], forecast.initialization_time, forecast.ids,
                                                      forecast.flows);
            });
            write_anomaly_file(operands[2], forecast, categories);
        },
        // Made before the options are parsed, so the processed-files list's
        // own reports go to standard output whatever output the options choose.
        [&] {
            environment.emplace(EnvironDesc::OPERATIONAL);
            log_manager = std::make_shared<Log_manager>("FLOWRANK", "flowrank.log", *environment);
        });
}
