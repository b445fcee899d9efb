#include "programs/varsqueeze/varsqueeze.h"

#include "foundation/atomic_output.h"
#include "foundation/config_file.h"
#include "foundation/environment.h"
#include "foundation/failure_subject.h"
#include "foundation/in_place_lock.h"
#include "foundation/path_utilities.h"
#include "foundation/program_main.h"
#include "foundation/stat.h"
#include "foundation/string_utilities.h"
#include "foundation/temporary_file.h"
#include "foundation/user_message_output.h"
#include "netcdf_access/netcdf_handle.h"
#include "programs/varsqueeze/netcdf_copy.h"
#include "programs/varsqueeze/packer_line_parser.h"

#include <netcdf.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>

namespace {

// The directory PP_SCRATCH names, which must exist: the temporary file would
// otherwise be made in its parent. The checks are part of making the
// temporary file there, and are reported as such.
std::string scratch_directory()
{
    const std::string scratch = Common::get_environment_variable("PP_SCRATCH", true);
    Common::traced_as_temporary_file([&] {
        // Refused here: the atomic output would take an empty directory for
        // "beside the final file".
        if (scratch.empty()) throw Empty_path_message();
        const Common::Stat status(scratch);
        if (!status.exists)
            throw Error_message("Scratch directory " + Common::quoted_path(scratch) +
                                " named by PP_SCRATCH does not exist");
        if (!S_ISDIR(status.status.st_mode))
            throw Error_message("Scratch path " + Common::quoted_path(scratch) +
                                " named by PP_SCRATCH is not a directory");
    });
    return scratch;
}

// The programs that change a file in place under its lock. A killed run of
// either leaves its run directory, and in it a partial copy, beside the
// file; a run that gets the lock clears them, since varsqueeze may be the
// only program ever to change that file again.
const std::vector<std::string> in_place_programs = {"feedsum", "varsqueeze"};

// Whether path names an existing file that a rename over path replaces: not
// a symbolic link, which the rename replaces in place of the file it names.
bool names_existing_file(const std::string& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Whether both paths name one existing file.
bool same_file(const std::string& one, const std::string& other)
{
    struct stat first {};
    struct stat second {};
    return ::stat(one.c_str(), &first) == 0 && ::stat(other.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Runs the steps that write the output. The library's failures in them name
// at most the temporary copy in the scratch directory ("No space left on
// device" on a full disk, say), and a refusal of a value no file at all, so
// each such failure gets a line naming the output the run was making and its
// input; a failure that names the input or the output already, and not the
// copy, is left as it is.
template <typename Steps>
void naming_output_and_input(const std::string& input_path, const std::string& output_path,
                             const std::string& copy_path, Steps&& steps)
{
    try {
        steps();
    } catch (const User_message& failure) {
        const bool named = Common::names_file(failure, input_path) || Common::names_file(failure, output_path);
        if (!failure.error() || (named && !Common::names_file(failure, copy_path))) throw;
        throw Common::with_subject(
            failure, "While making " + Common::quoted_path(output_path) + " from " + Common::quoted_path(input_path));
    }
}

// Packs (or, with unpack, unpacks) the listed variables of the input into
// the output path; in place, into the file the lock holds. The lock, when
// there is one, holds the file the output replaces.
void squeeze(bool unpacking, const std::vector<std::string>& listed, const std::string& input_path,
             const std::string& output_path, const std::optional<Common::In_place_lock>& lock, bool in_place,
             const Config_file& settings)
{
    file_info input = open_nc_file(input_path, NC_NOWRITE, listed);
    Netcdf_handle input_file = Netcdf_handle::adopt(input.ncid);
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

    // A file that cannot be opened for writing is read, but not replaced;
    // with nothing to change the run has ended well above.
    if (in_place) lock->require_held();

    // A variable without elements is not redefined, so it must stay in the copy.
    std::vector<std::string> excluded;
    for (const std::string& name : names) {
        if (get_var_info(input, name).element_count == 0) continue;
        if (std::find(excluded.begin(), excluded.end(), name) == excluded.end()) excluded.push_back(name);
    }

    // Refused before the copy is made, in words of its own, rather than by
    // the rename at the end.
    Common::check_parent_directory_exists(output_path);
    const Common::Stat existing(output_path);
    if (existing.exists && S_ISDIR(existing.status.st_mode))
        throw Error_message("Output path " + Common::quoted_path(output_path) + " is a directory");

    const std::string scratch = scratch_directory();
    // In the run's own directory, so that what a killed run leaves is
    // cleaned by a later one; removed on every failure. The output has
    // always been made readable by the group and others, whatever the
    // file-creation mask, and has always been a temporary file moved into
    // place, as its failures are reported. The file it replaces keeps its
    // owner, so that a privileged run does not take it from its owner.
    Common::Atomic_output output(output_path, {.directory = scratch,
                                               .mode = Common::Output_mode::fixed(0664),
                                               .traced_as_temporary_file_and_move = true,
                                               .keeps_owner = true,
                                               .replaced_file_lock = lock ? &*lock : nullptr});
    naming_output_and_input(input_path, output_path, output.path(), [&] {
        file_info copy;
        copy.ncid = copy_without_variables(input.ncid, input_path, output.path(), excluded);
        Netcdf_handle copy_file = Netcdf_handle::adopt(copy.ncid);
        if (unpacking)
            unpack_variables(input, copy, names);
        else
            pack_variables(input, copy, settings, names);

        input_file.close();
        copy_file.close();
        output.commit();
    });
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
        } else if (const std::optional<stored_pack_info> packing = stored_packing(file, name); !packing) {
            Common::report(Notification_message("The variable " + name + " is not packed. It will not be unpacked."),
                           "", "varsqueeze");
        } else {
            // Before any file is made.
            refuse_unusable_packing(file, name, *packing);
            refuse_values_unpacking_to_fill(file, name, *packing);
            kept.push_back(name);
        }
    }
    return kept;
}

int varsqueeze_main(int argc, char** argv)
{
    Packer_line_parser parser;
    return Common::program_main(argc, argv, "varsqueeze", usage(), parser, [&](const std::vector<std::string>& operands) {
        if (operands.size() != 2 && operands.size() != 3) throw Error_message(usage());
        const std::vector<std::string> listed = Common::split(operands[0], ',');
        const std::string& input_path = operands[1];
        const std::string& output_operand = operands.size() == 3 ? operands[2] : input_path;

        const Config_file settings(parser.get_config_path());
        // A run that replaces its input holds it locked from its first read
        // until the packed file is in its place, so that another run that
        // changes the file meanwhile waits rather than has its change lost.
        // Through a symbolic link the file it names is replaced; the link
        // stays. That file is also the one read, by its own path rather than
        // through the link, which may have been pointed elsewhere meanwhile.
        // A run that replaces an existing output file takes the same lock on
        // it, so that it neither overtakes a run changing that file in place
        // nor is overtaken by one. An output it cannot open for writing has
        // always been replaced all the same, by a rename that needs only the
        // directory's permission: it still is, without the lock.
        const bool in_place = operands.size() == 2 || same_file(input_path, output_operand);
        std::optional<Common::In_place_lock> lock;
        if (in_place || names_existing_file(output_operand)) lock.emplace(output_operand, in_place_programs);
        const std::string read_path = in_place ? lock->reading_path(input_path) : input_path;
        squeeze(parser.get_pack_mode() == "unpack", listed, read_path, in_place ? lock->path() : output_operand, lock,
                in_place, settings);
    });
}
