/*
 * Removes, copies and compresses files and directory trees by running rm, cp, pigz or gzip as
 * child processes, and polls a file's size until two readings agree. A copy checks its arguments
 * through check_source_and_destination, then builds a cp command whose flags depend on the kernel
 * name from uname. It runs cp while collecting its output, then confirms that the destination
 * exists and, for non-directories, has the source's size.
 */
#include "foundation/file_utilities.h"

#include "foundation/environment.h"
#include "foundation/lexical_cast.h"
#include "foundation/path_utilities.h"
#include "foundation/process.h"
#include "foundation/stat.h"
#include "foundation/string_utilities.h"
#include "foundation/tool_command.h"
#include "foundation/user_message.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

namespace Common {

namespace {

int32_t run(const std::string& command)
{
    Process process(command, 0);
    return process.wait();
}

// GNU cp on Linux takes --preserve=mode,timestamps; any other kernel name gets -p. The name is
// compared without regard to case.
std::string copy_command()
{
    utsname system{};
    if (uname(&system) != 0) {
        const int uname_error = errno;
        throw System_error_message("Unable to query operating system", uname_error);
    }
    return string_equality_case_insensitive(system.sysname, "Linux") ? "cp -f -R --preserve=mode,timestamps"
                                                                      : "cp -f -R -p";
}

}  // namespace

Stat check_source_and_destination(const std::string& source, const std::string& destination)
{
    if (source.empty() || destination.empty()) throw Empty_path_message("source and destination");
    Stat status(source);
    if (!status.exists) throw Missing_file_message(source);
    check_parent_directory_exists(destination);
    return status;
}

void remove_file_directory(const std::string& path)
{
    // The exit status is discarded, and "--" keeps a name that begins with "-" from being read as
    // an option.
    traced("Common::remove_file_directory", [&] { run("rm -r -f -- " + shell_quote(path)); });
}

void copy_file_directory(const std::string& source, const std::string& destination)
{
    traced("Common::copy_file_directory", [&] {
        // Identical non-empty texts return before any check or command; empty texts fall through
        // to the check, which throws.
        if (!source.empty() && source == destination) return;
        const Stat original = check_source_and_destination(source, destination);
        const std::string command = copy_command() + " -- " + shell_quote(source) + " " + shell_quote(destination);
        // cp's own words carry the system's reason ("No space left on
        // device"), which its status does not.
        const auto [status, said] = run_collecting_output(command);
        if (status != 0)
            throw Error_message("Unable to copy file " + quoted_path(source) + " to " + quoted_path(destination) +
                                ": cp ended with status " + std::to_string(status) + (said.empty() ? "" : "\n" + said));
        // When the destination is an existing directory, cp puts the source inside it, but this
        // Stat reads the directory itself, so the size check below is skipped as S_ISDIR.
        const Stat copy(destination);
        if (!copy.exists)
            throw Error_message("Successfully copied file " + readable_path(destination) + " does not exist");
        // Sizes are compared only when neither side is a directory. For example, a 4096-byte
        // source whose copy reports 0 bytes throws.
        if (!S_ISDIR(copy.status.st_mode) && !S_ISDIR(original.status.st_mode) &&
            copy.status.st_size != original.status.st_size)
            throw Error_message("Successfully copied file " + quoted_path(destination) + " has incorrect size of " +
                                std::to_string(copy.status.st_size) + " bytes - should be " +
                                std::to_string(original.status.st_size) + " bytes");
    });
}

void zip_file(const std::string& path, const std::string& suffix)
{
    traced("Common::zip_file", [&] {
        std::string tool;
        // Only the exit status of which decides, and pigz is tried first.
        if (run("which pigz 1>/dev/null 2>&1") == 0)
            tool = "pigz";
        else if (run("which gzip 1>/dev/null 2>&1") == 0)
            tool = "gzip";
        else
            throw Error_message("Unable to find a pigz or gzip executable");
        std::string command = tool + " -f";
        if (!suffix.empty()) command += " -S " + shell_quote(suffix);
        command += " -- " + shell_quote(path);
        if (run(command) != 0) {
            const int last_error = errno;
            throw System_error_message("Unable to execute " + quoted_path(command), last_error);
        }
    });
}

void check_file_stopped_growing(std::string path, bool& stopped, int64_t& size)
{
    traced("Common::check_file_stopped_growing", [&] {
        remove_surrounding_blank_space(path);
        // The true argument makes the variable required, and a value lexical_cast refuses throws.
        // A value beyond unsigned int, such as 5000000000, is clamped to the largest unsigned int
        // because sleep takes an unsigned int.
        const auto pause = lexical_cast<uint64_t>(get_environment_variable("TOLVA_FILE_SIZE_PAUSE_SECONDS", true));
        const unsigned int pause_seconds =
            pause > std::numeric_limits<unsigned int>::max() ? std::numeric_limits<unsigned int>::max()
                                                             : static_cast<unsigned int>(pause);
        // No st_size equals -1, so the first reading always leads to a pause and a second reading.
        int64_t previous = -1;
        Stat status(path);
        for (;;) {
            if (!status.exists) {
                stopped = false;
                size = 0;
                return;
            }
            const int64_t current = status.status.st_size;
            // Sizes 100, 250, 250 give two pauses and end with stopped true and size 250.
            if (current == previous) {
                stopped = true;
                size = current;
                return;
            }
            // An interrupted pause is not resumed: the next reading comes early.
            ::sleep(pause_seconds);
            previous = current;
            status = Stat(path);
        }
    });
}

}  // namespace Common
