#include "programs/subsetaudit/subsetaudit.h"

#include "foundation/program_main.h"
#include "foundation/string_utilities.h"
#include "foundation/user_message.h"
#include "programs/subsetaudit/command_line_parser.h"
#include "programs/subsetaudit/channel_manager.h"
#include "programs/subsetaudit/land_manager.h"
#include "streamflow/configuration_properties.h"
#include "streamflow/environment.h"
#include "streamflow/filesystem_helper.h"
#include "streamflow/log_manager.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

std::string usage_message()
{
    return "Compares the data in the netcdf channel_rt and land files\n"
           "given an output directory with the derived netcdf files and \n"
           "an input directory with netcdf raw files they were derived from\n"
           "the -q option allows user to select a random subset of the data from the\n"
           "output (rfc) file for test.  The size of the subset is determined by\n"
           "a percentage [0.0 - 1.0] the default is 0.1, the -x options lets the user\n"
           "specify the maximum number of tests per rfc file to perform. the default is 10000\n"
           "Usage: -v -q[0.%%] -x[####] -l[error log]  [input files] [output files] [range] [type] [variable name]\n"
           "Options:\n"
           "  -h                Print this message.\n"
           + Common::message_option_lines() +
           "  -s <log facility> Send messages to the specified syslog facility.\n"
           "  -q                Percentage of values per file to test.\n"
           "  -x                Max number of test per file.\n";
}

namespace {

const char* const program_name = "SUBSETAUDIT";
const char* const trace_name = "SUBSETAUDIT::main";

std::string lower_cased(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Keeps only the entries of the last three calendar days, today included.
void trim_processed_list(Log_manager& log_manager)
{
    const std::time_t cutoff = std::time(nullptr) - 259200;
    std::tm local{};
    localtime_r(&cutoff, &local);
    char date[100];
    if (std::strftime(date, sizeof date, "%Y%m%d", &local) == 0) {
        std::cout << "Problem formulating search string \n";
        return;
    }
    log_manager.truncate_log_file(date);
}

struct Operands {
    std::string input_directory;
    std::string output_directory;
    std::string range;
    std::string type;
    std::string variable;
};

// Lists the regional and national files and compares them as the type asks;
// 1 when a file could not be audited (each such file has been reported).
int audit(const Operands& operands, double fraction, unsigned long max_tests,
           const std::shared_ptr<Log_manager>& log_manager, const Environment_interface& environment,
           const std::shared_ptr<Configuration_properties>& properties)
{
    Filesystem_helper files;
    const std::vector<std::string> exclude{"ncks.tmp"};
    if (operands.type == "channel_rt") {
        const auto rfc_files =
            files.getfilelist(operands.output_directory, true, {operands.type, operands.range, "rfc"}, exclude, ".nc");
        const auto conus_files =
            files.getfilelist(operands.input_directory, true, {operands.type, operands.range, "conus"}, exclude, ".nc");
        if (!rfc_files.empty() && !conus_files.empty()) {
            Channel_manager manager(operands.variable, log_manager, environment, properties);
            manager.process(rfc_files, conus_files, fraction, max_tests);
            // Each file that could not be audited has been reported; the
            // others were audited and recorded all the same.
            if (manager.unaudited() > 0) return 1;
        } else if (rfc_files.empty() && !conus_files.empty()) {
            log_manager->output_error_message(std::string("No files found in the") + " output directory \n " +
                                                  Common::readable_path(operands.output_directory) + "\n",
                                              trace_name);
        } else if (!rfc_files.empty() && conus_files.empty()) {
            log_manager->output_error_message(std::string("No files found in the") + " input directory \n " +
                                                  Common::readable_path(operands.input_directory) + "\n",
                                              trace_name);
        }
        return 0;
    }
    if (operands.type == "land") {
        const auto rfc_files = files.getfilelist(operands.output_directory, true,
                                                 {operands.type, operands.range, "rfc", ".nc"}, exclude, ".nc");
        const auto conus_files = files.getfilelist(operands.input_directory, true,
                                                   {operands.type, operands.range, "conus", ".nc"}, exclude, ".nc");
        if (!rfc_files.empty() && !conus_files.empty()) {
            Land_manager manager(operands.variable, log_manager, environment, properties);
            manager.process(rfc_files, conus_files, fraction, max_tests);
            if (manager.unaudited() > 0) return 1;
        }
        return 0;
    }
    throw Error_message("Un-handled file type in user arguments " + operands.type + "\n");
}

}  // namespace

int subsetaudit_main(int argc, char** argv)
{
#ifdef __GLIBC__
    // Every regional file loads a whole variable and frees it again. Kept in
    // the heap, that memory serves the next file; mapped and unmapped each
    // time, every page of every grid is faulted in anew, which costs more
    // than reading the file.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
#endif
    std::optional<Environment_interface> environment;
    std::shared_ptr<Log_manager> log_manager;
    std::shared_ptr<Configuration_properties> properties;
    Command_line_parser parser;
    const std::string usage = usage_message();
    // Until an output option is parsed the log manager's reports, or else the
    // parser's own default output, name the messages; what reaches main is
    // reported by its text alone.
    const Common::Program_messages messages{.name = program_name,
                                            .module_name = "subsetaudit",
                                            .default_output_first = false,
                                            .main_trace = trace_name,
                                            .trace_kept = false};
    int audit_status = 0;
    const int status = Common::program_main(
        argc, argv, messages, usage, parser,
        [&](const std::vector<std::string>& operands) {
            if (operands.size() != 5) throw Error_message(usage);
            audit_status = audit({operands[0], operands[1], lower_cased(operands[2]), lower_cased(operands[3]), operands[4]},
                  parser.get_percentage_test(), parser.get_max_test(), log_manager, *environment, properties);
        },
        [&] {
            environment.emplace(EnvironDesc::OPERATIONAL);
            log_manager = std::make_shared<Log_manager>(program_name, "subauditing.log", *environment);
            // The list is trimmed before anything else, as every run must keep
            // it short; a list that cannot be rewritten (PP_LOGS unset, a
            // directory without write access) ends the run like any other
            // error. The properties are read before the options are looked
            // at, so an unreadable file ends a run with "-h" too.
            trim_processed_list(*log_manager);
            properties = std::make_shared<Configuration_properties>(environment->getvalue(EnvironVar::PP_CONFIG) +
                                                                    "/subaudit.config");
        });
    return status != 0 ? status : audit_status;
}
