// Outputs are built in a uniquely named temporary file and moved over their
// final path only when complete, so a failed run leaves neither a partial
// file at the final path nor a stray temporary file.
#include "gridded_netcdf/netcdf_file.h"

#include "foundation/atomic_output.h"
#include "foundation/environment.h"
#include "foundation/execute_on_destruction.h"
#include "foundation/file_utilities.h"
#include "foundation/make_unique.h"
#include "foundation/path_utilities.h"
#include "foundation/stat.h"
#include "foundation/string_utilities.h"
#include "foundation/user_message_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <vector>

std::string Netcdf_file::determine_scratch_path() const
{
    return Common::traced("Netcdf_file::determine_scratch_path", [&] {
        const std::string scratch = Common::get_scratch_directory_path();
        return scratch.empty() ? data_file_pathname : scratch;
    });
}

std::string Netcdf_file::get_expected_path() const
{
    return Common::traced("Netcdf_file::get_expected_path", [&] {
        const std::string stem = data_file_pathname.empty() ? std::string("BASEPATH") : data_file_pathname;
        const std::string::size_type dot = stem.rfind('.');
        if (dot == std::string::npos || dot == 0) return stem + ".nc";
        return stem.substr(0, dot) + ".nc";
    });
}

void Netcdf_file::check_output_files_present(bool overwrite)
{
    Common::traced("Netcdf_file::check_output_files_present", [&] {
        // The place examined, and replaced on request, is exactly the final
        // path: the expected ".nc" form of a path without that ending can
        // name another file altogether (/data.old/rain gives /data.nc).
        const std::string& final_path = data_file_pathname;
        replaced_file = Replaced_file{};
        Common::check_parent_directory_exists(final_path);
        const Common::Stat existing(final_path);
        if (!existing.exists) return;
        if (!overwrite) throw Error_existing_file_message(final_path);
        // A forced overwrite replaces one file, never a directory tree that
        // happens to carry its name.
        if (S_ISDIR(existing.status.st_mode))
            throw Error_message("Existing data file path " + Common::quoted_path(final_path) +
                                " is a directory, which is never removed");
        replaced_file = Replaced_file{true, static_cast<unsigned long long>(existing.status.st_dev),
                                      static_cast<unsigned long long>(existing.status.st_ino)};
    });
}

bool Netcdf_file::final_path_changed_since_check() const
{
    const Common::Stat now(temporary_output ? permanent_data_file_pathname : data_file_pathname);
    if (!now.exists) return false;
    return !replaced_file.present || static_cast<unsigned long long>(now.status.st_dev) != replaced_file.device ||
           static_cast<unsigned long long>(now.status.st_ino) != replaced_file.inode;
}

void Netcdf_file::check_input_files_present(bool) const
{
    Common::traced("Netcdf_file::check_input_files_present", [&] {
        if (!Common::Stat(data_file_pathname).exists) {
            Common::check_parent_directory_exists(data_file_pathname);
            throw Missing_file_message(data_file_pathname);
        }
        const std::string expected = get_expected_path();
        if (data_file_pathname != expected)
            throw Error_message("Raster data file path expected to be " + Common::quoted_path(expected) + " but was " +
                                Common::quoted_path(data_file_pathname));
    });
}

void Netcdf_file::work_on_temporary_output_file()
{
    Common::traced("Netcdf_file::work_on_temporary_output_file", [&] {
        if (temporary_output)
            throw Error_message("Attempting to start working on a temporary file with raster file " +
                                Common::quoted_path(permanent_data_file_pathname) + " when already doing so");
        check_is_closed();
        std::string final_path = data_file_pathname;
        // Declared before the temporary file so that unwinding removes the
        // temporary file first, then restores the path, then closes.
        auto close_file = Common::make_execute_on_destruction(&Netcdf_file::close, std::ref(*this));
        auto restore_path = Common::make_execute_on_destruction(&Netcdf_file::set_data_file_pathname,
                                                                 std::ref(*this), std::cref(final_path));
        permanent_data_file_pathname = final_path;
        const bool extend = !replaced_file.present && Common::Stat(final_path).exists;
        // An extended output keeps the permissions of the file it extends; a
        // new one gets those of any newly created file. The output was a
        // temporary file moved into place, and its failures are reported so.
        auto temporary = Common::make_unique<Common::Atomic_output>(
            final_path, Common::Atomic_output_settings{.directory = determine_scratch_path(),
                                                       .mode = extend ? Common::Output_mode::of_replaced_file()
                                                                      : Common::Output_mode::new_file(),
                                                       .traced_as_temporary_file_and_move = true});
        data_file_pathname = temporary->path();
        if (extend) {
            Common::copy_file_directory(final_path, data_file_pathname);
            open_read_write();
        } else {
            // The library's create refuses an existing file; the name lies in
            // the run's private directory, where no one else makes files.
            // The empty file just reserved is unlinked here rather than by a
            // shell's rm: a program writing many outputs would otherwise
            // start two processes for each. What cannot be removed is left
            // to the create, which then names the path in its failure.
            ::unlink(data_file_pathname.c_str());
            create();
        }
        temporary_output = std::move(temporary);
        restore_path.disengage();
        close_file.disengage();
    });
}

void Netcdf_file::make_temporary_output_file_permanent()
{
    Common::traced("Netcdf_file::make_temporary_output_file_permanent", [&] { finish_temporary_outputs({this}); });
}

// Stands for making each of the files permanent, and is reported as such.
void Netcdf_file::make_temporary_output_files_permanent(const std::vector<Netcdf_file*>& files)
{
    Common::traced("Netcdf_file::make_temporary_output_file_permanent", [&] { finish_temporary_outputs(files); });
}

void Netcdf_file::finish_temporary_outputs(const std::vector<Netcdf_file*>& files)
{
    for (const Netcdf_file* file : files) {
        if (!file->temporary_output)
            throw Error_message("Attempting to make temporary data file permanent for raster file " +
                                Common::quoted_path(file->data_file_pathname) + " when not working on temporary file");
    }
    for (Netcdf_file* file : files) {
        file->update_header();
        file->close();
    }
    for (Netcdf_file* file : files) file->temporary_output->stage();
    for (Netcdf_file* file : files) {
        file->data_file_pathname = file->permanent_data_file_pathname;
        // The rename replaces an old output only now, complete.
        file->temporary_output->commit();
        file->temporary_output.reset();
        file->permanent_data_file_pathname.clear();
    }
    for (Netcdf_file* file : files) {
        if (!file->replaced_file.present) continue;
        file->replaced_file = Replaced_file{};
        Common::report(
            Notification_message("Removed existing data file " + Common::quoted_path(file->data_file_pathname)),
            "Netcdf_file::make_temporary_output_file_permanent");
    }
}
