#include "foundation/file_utilities.h"

#include "foundation/environment.h"
#include "foundation/lexical_cast.h"
#include "foundation/path_utilities.h"
#include "foundation/process.h"
#include "foundation/run_directory.h"
#include "foundation/stat.h"
#include "foundation/string_utilities.h"
#include "foundation/temporary_file.h"
#include "foundation/user_message.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <limits>

namespace Common {

namespace {

int32_t run(const std::string& command)
{
    Process process(command, 0);
    return process.wait();
}

// The source's status.
Stat check_source_and_destination(const std::string& source, const std::string& destination)
{
    if (source.empty() || destination.empty()) throw Empty_path_message("source and destination");
    Stat status(source);
    if (!status.exists) throw Missing_file_message(source);
    check_parent_directory_exists(destination);
    return status;
}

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

System_error_message rename_error(const std::string& source, const std::string& destination, int error_number)
{
    return System_error_message("Unable to rename file " + double_quote(source) + " to " + double_quote(destination),
                                error_number);
}

// True when renamed; false when the two paths lie on different file systems.
bool renamed(const std::string& source, const std::string& destination)
{
    if (std::rename(source.c_str(), destination.c_str()) == 0) return true;
    if (errno == EXDEV) return false;
    throw rename_error(source, destination, errno);
}

// Where a source moved onto destination ends up: inside an existing
// destination directory under its own name, as with cp.
std::string final_path_of_move(const std::string& source, const std::string& destination)
{
    std::string name = source;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    name = basename(name);
    const Stat existing(destination);
    return existing.exists && S_ISDIR(existing.status.st_mode) ? destination + "/" + name : destination;
}

bool same_file_system(const std::string& source, const std::string& destination)
{
    const Stat from(source);
    const Stat to_directory(dirname(destination));
    return from.exists && to_directory.exists && from.status.st_dev == to_directory.status.st_dev;
}

}  // namespace

void remove_file_directory(const std::string& path)
{
    traced("Common::remove_file_directory", [&] { run("rm -r -f -- " + shell_quote(path)); });
}

void copy_file_directory(const std::string& source, const std::string& destination)
{
    traced("Common::copy_file_directory", [&] {
        if (!source.empty() && source == destination) return;
        const Stat original = check_source_and_destination(source, destination);
        const std::string command = copy_command() + " -- " + shell_quote(source) + " " + shell_quote(destination);
        const int32_t status = run(command);
        if (status != 0)
            throw Error_message("Unable to copy file " + double_quote(source) + " to " + double_quote(destination) +
                                ": cp ended with status " + std::to_string(status));
        const Stat copy(destination);
        if (!copy.exists) throw Error_message("Successfully copied file " + destination + " does not exist");
        if (!S_ISDIR(copy.status.st_mode) && !S_ISDIR(original.status.st_mode) &&
            copy.status.st_size != original.status.st_size)
            throw Error_message("Successfully copied file " + double_quote(destination) + " has incorrect size of " +
                                std::to_string(copy.status.st_size) + " bytes - should be " +
                                std::to_string(original.status.st_size) + " bytes");
    });
}

void move_file_directory(const std::string& source, const std::string& destination)
{
    traced("Common::move_file_directory", [&] {
        if (!source.empty() && source == destination) return;
        Staged_move(source, destination).commit();
    });
}

Staged_move::Staged_move(const std::string& source, const std::string& destination)
    : m_source(source), m_final_path(destination), m_staged(source)
{
    check_source_and_destination(source, destination);
    if (!same_file_system(source, destination)) stage();
}

Staged_move::~Staged_move() = default;

void Staged_move::stage()
{
    // The copy is built in a private directory beside the final path, so it
    // reaches that path only by a rename, complete; the private directory
    // and whatever it still holds go away on every path out.
    m_final_path = final_path_of_move(m_source, m_final_path);
    // In the run's own directory there, so that a copy cut short by a kill
    // is cleaned by a later run.
    m_staging.reset();
    m_run_directory = acquire_run_directory(dirname(m_final_path));
    m_staging = std::make_unique<Temporary_directory>(m_run_directory->get_path());
    m_staged = m_staging->get_path() + "/" + basename(m_final_path);
    copy_file_directory(m_source, m_staged);
}

void Staged_move::commit()
{
    if (m_committed) return;
    if (!renamed(m_staged, m_final_path)) {
        // The file systems were judged alike wrongly (a bind mount, say).
        if (m_staging) throw rename_error(m_staged, m_final_path, EXDEV);
        stage();
        if (!renamed(m_staged, m_final_path)) throw rename_error(m_staged, m_final_path, EXDEV);
    }
    m_committed = true;
    if (m_staged != m_source) remove_file_directory(m_source);
}

void zip_file(const std::string& path, const std::string& suffix)
{
    traced("Common::zip_file", [&] {
        std::string tool;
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
            throw System_error_message("Unable to execute " + double_quote(command), last_error);
        }
    });
}

void check_file_stopped_growing(std::string path, bool& stopped, int64_t& size)
{
    traced("Common::check_file_stopped_growing", [&] {
        remove_surrounding_blank_space(path);
        const auto pause = lexical_cast<uint64_t>(get_environment_variable("TOLVA_FILE_SIZE_PAUSE_SECONDS", true));
        const unsigned int pause_seconds =
            pause > std::numeric_limits<unsigned int>::max() ? std::numeric_limits<unsigned int>::max()
                                                             : static_cast<unsigned int>(pause);
        int64_t previous = -1;
        Stat status(path);
        for (;;) {
            if (!status.exists) {
                stopped = false;
                size = 0;
                return;
            }
            const int64_t current = status.status.st_size;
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
