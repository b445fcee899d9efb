#include "programs/varsqueeze/varsqueeze.h"

#include "foundation/config_file.h"
#include "foundation/environment.h"
#include "foundation/execute_on_destruction.h"
#include "foundation/file_utilities.h"
#include "foundation/path_utilities.h"
#include "foundation/program_main.h"
#include "foundation/run_directory.h"
#include "foundation/stat.h"
#include "foundation/string_utilities.h"
#include "foundation/temporary_file.h"
#include "foundation/tool_command.h"
#include "foundation/user_message_output.h"
#include "programs/varsqueeze/packer_line_parser.h"
#include "streamflow/call_netcdf.h"

#include <netcdf.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <set>

namespace {

std::set<std::string> variable_names(int ncid)
{
    int count = 0;
    call_netcdf(nc_inq_varids, ncid, &count, static_cast<int*>(nullptr));
    std::vector<int> ids(static_cast<size_t>(count));
    call_netcdf(nc_inq_varids, ncid, &count, ids.data());
    std::set<std::string> names;
    for (const int id : ids) {
        char name[NC_MAX_NAME + 1] = {};
        call_netcdf(nc_inq_varname, ncid, id, name);
        names.emplace(name);
    }
    return names;
}

std::string joined(const std::vector<std::string>& names, const std::string& separator)
{
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : separator) + name;
    return text;
}

// ncks is trusted with the bulk of the data, so what it made is checked:
// exactly the variables that were not excluded must be in the copy.
// work: "packed" or "unpacked".
void check_copy(int input_ncid, int copy_ncid, const std::vector<std::string>& excluded, const std::string& input_path,
                const std::string& work)
{
    std::set<std::string> expected = variable_names(input_ncid);
    for (const std::string& name : excluded) expected.erase(name);
    const std::set<std::string> copied = variable_names(copy_ncid);
    std::vector<std::string> missing, extra;
    std::set_difference(expected.begin(), expected.end(), copied.begin(), copied.end(), std::back_inserter(missing));
    std::set_difference(copied.begin(), copied.end(), expected.begin(), expected.end(), std::back_inserter(extra));
    if (!missing.empty())
        throw Error_message("The copy of \"" + input_path + "\" made by ncks lacks the variables " +
                            joined(missing, ", ") + ", which were not to be " + work);
    if (!extra.empty())
        throw Error_message("The copy of \"" + input_path + "\" made by ncks still holds the variables " +
                            joined(extra, ", ") + ", which were to be left out");
}

void close_quietly(int ncid) { nc_close(ncid); }

// The directory PP_SCRATCH names, which must exist: the temporary file would
// otherwise be made in its parent.
std::string scratch_directory()
{
    const std::string scratch = Common::get_environment_variable("PP_SCRATCH", true);
    // An empty value is refused when the temporary file is made.
    if (scratch.empty()) return scratch;
    const Common::Stat status(scratch);
    if (!status.exists)
        throw Error_message("Scratch directory \"" + scratch + "\" named by PP_SCRATCH does not exist");
    if (!S_ISDIR(status.status.st_mode))
        throw Error_message("Scratch path \"" + scratch + "\" named by PP_SCRATCH is not a directory");
    return scratch;
}

// Packs (or, with unpack, unpacks) the listed variables of the input into
// the output path.
void squeeze(bool unpacking, const std::vector<std::string>& listed, const std::string& input_path,
             const std::string& output_path, const Config_file& settings)
{
    file_info input = open_nc_file(input_path, NC_NOWRITE, listed);
    auto close_input = Common::make_execute_on_destruction(close_quietly, input.ncid);
    const std::vector<std::string> names =
        unpacking ? trim_unpacking_list(input, listed) : trim_packing_list(input, listed);
    if (names.empty()) {
        Common::report(Notification_message(unpacking ? "All provided variables are not present in the file or are "
                                                        "not packed. Done."
                                                      : "All provided variables are not present in the file or are "
                                                        "already packed. Done."),
                       "", "varsqueeze");
        return;
    }

    // A variable without elements is not redefined, so it must stay in the copy.
    std::vector<std::string> excluded;
    for (const std::string& name : names) {
        if (get_var_info(input, name).element_count == 0) continue;
        if (std::find(excluded.begin(), excluded.end(), name) == excluded.end()) excluded.push_back(name);
    }

    // Refused before the copy: a directory would receive the packed file
    // under the temporary name.
    Common::check_parent_directory_exists(output_path);
    const Common::Stat existing(output_path);
    if (existing.exists && S_ISDIR(existing.status.st_mode))
        throw Error_message("Output path \"" + output_path + "\" is a directory");

    const std::string scratch = scratch_directory();
    // In the run's own directory, so that what a killed run leaves is
    // cleaned by a later one; removed on every failure, only the move into
    // place keeps it.
    const auto run_directory = Common::acquire_run_directory(scratch);
    Common::Temporary_file temporary(run_directory->get_path());
    std::vector<std::string> command = {"ncks", "-O", "--rad", "--no_tmp_fl"};
    if (!excluded.empty()) {
        std::vector<std::string> patterns;
        for (const std::string& name : excluded) patterns.push_back(ncks_exact_name(name));
        command.insert(command.end(), {"-x", "-v", joined(patterns, ",")});
    }
    command.insert(command.end(), {"--", input_path, temporary.get_path()});
    Common::run_tool(command);

    file_info copy = open_nc_file(temporary.get_path(), NC_WRITE, {});
    auto close_copy = Common::make_execute_on_destruction(close_quietly, copy.ncid);
    check_copy(input.ncid, copy.ncid, excluded, input_path, unpacking ? "unpacked" : "packed");
    if (unpacking)
        unpack_variables(input, copy, names);
    else
        pack_variables(input, copy, settings, names);

    close_input.disengage();
    call_netcdf(nc_close, input.ncid);
    close_copy.disengage();
    call_netcdf(nc_close, copy.ncid);
    Common::move_file_directory(temporary.get_path(), output_path);
    temporary.remove_on_destruction = false;
}

}  // namespace

std::string usage()
{
    return "Pack or unpack the given variable in the given NetCDF file\n"
           "according to the JOV interpretation of the CF standard,\n"
           "S8.1. In this interpretation, the fill value is packed\n"
           "along with the rest of the data. This interpretation is\n"
           "also the one Arc uses.\n"
           "Usage: ./varsqueeze [options] <variable_list> <input_path> [output_path]\n"
           "Options:\n"
           "  -h                Print this message.\n"
           + Common::message_option_lines() +
           "  -s <log facility> Send messages to the specified syslog factility.\n"
           "  -u                Unpack the variable.\n"
           "  -p                Pack the variable (default).\n"
           "  -c                The configuration file that provides packing info.\n"
           "Arguments:\n"
           "  variable_list:    A comma-separated list of variables.\n"
           "  input_path:       The path to the file containing the data\n"
           "                    to pack. May also be the output file if\n"
           "                    none is provided.\n"
           "  output_path:      The path that will contain the a copy of\n"
           "                    the input file, but with packed output.\n";
}

std::vector<std::string> trim_packing_list(file_info file, const std::vector<std::string>& names)
{
    return Common::traced("varsqueeze::trim_packing_list", [&] {
        std::vector<std::string> kept;
        for (const std::string& name : names) {
            const auto found = file.variable_ids.find(name);
            if (found == file.variable_ids.end()) {
                Common::report(Notification_message("The variable " + name +
                                                    " was not present in the file. It will not be packed."),
                               "", "varsqueeze");
                continue;
            }
            const std::optional<float> scale = packing_attribute(file.ncid, found->second, "scale_factor");
            const std::optional<float> offset =
                scale ? packing_attribute(file.ncid, found->second, "add_offset") : std::nullopt;
            if (!scale || !offset || (*scale == 1.0f && *offset == 0.0f)) kept.push_back(name);
        }
        return kept;
    });
}

std::vector<std::string> trim_unpacking_list(file_info file, const std::vector<std::string>& names)
{
    std::vector<std::string> kept;
    for (const std::string& name : names) {
        if (file.variable_ids.count(name) == 0) {
            Common::report(Notification_message("The variable " + name +
                                                " was not present in the file. It will not be unpacked."),
                           "", "varsqueeze");
        } else if (!stored_packing(file, name)) {
            Common::report(Notification_message("The variable " + name + " is not packed. It will not be unpacked."),
                           "", "varsqueeze");
        } else {
            kept.push_back(name);
        }
    }
    return kept;
}

std::string ncks_exact_name(const std::string& name)
{
    std::string pattern = "^";
    for (const char c : name) {
        if (std::string_view("\\.^$*+?()[]{}|").find(c) != std::string_view::npos) pattern += '\\';
        pattern += c;
    }
    return pattern + "$";
}

int varsqueeze_main(int argc, char** argv)
{
    Packer_line_parser parser;
    return Common::program_main(argc, argv, "varsqueeze", usage(), parser, [&](const std::vector<std::string>& operands) {
        if (operands.size() != 2 && operands.size() != 3) throw Error_message(usage());
        const std::vector<std::string> listed = Common::split(operands[0], ',');
        const std::string& input_path = operands[1];
        const std::string& output_path = operands.size() == 3 ? operands[2] : input_path;

        const Config_file settings(parser.get_config_path());
        squeeze(parser.get_pack_mode() == "unpack", listed, input_path, output_path, settings);
    });
}
