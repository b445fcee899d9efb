#include "streamflow/filesystem_helper.h"

#include "foundation/atomic_output.h"
#include "foundation/file_descriptor.h"
#include "foundation/path_utilities.h"
#include "foundation/string_utilities.h"
#include "foundation/user_message.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

bool keep_file(const std::string& path, const std::vector<std::string>& include,
               const std::vector<std::string>& exclude, const std::string& suffix)
{
    for (const auto& text : include)
        if (!filename_search(path, text)) return false;
    for (const auto& text : exclude)
        if (filename_search(path, text)) return false;
    return path.ends_with(suffix);
}

// Closes the listing however the walk of one directory ends.
class Directory_listing {
public:
    explicit Directory_listing(const std::string& path) : m_directory(opendir(path.c_str()))
    {
        if (!m_directory) {
            const int error_number = errno;
            // The number is for scripts that look for it; the line after it
            // says the reason in words, and which directory, quoted.
            throw Error_message("Error(" + std::to_string(error_number) + ") opening " + Common::readable_path(path) +
                                "\nUnable to open the directory " + Common::quoted_path(path) + ": " +
                                error_number_description(error_number));
        }
    }
    ~Directory_listing() { closedir(m_directory); }
    Directory_listing(const Directory_listing&) = delete;
    Directory_listing& operator=(const Directory_listing&) = delete;
    dirent* next() { return readdir(m_directory); }

private:
    DIR* m_directory;
};

}  // namespace

// The streamflow library's failures carry no trace names, so neither do the
// foundation's on their way through it. The new file lies in the run's own
// directory beside path, so that what a run killed while writing leaves is
// removed by a later run; the streamflow programs start no other program, so
// that removal, like everything here, is made within the process.
void replace_file_contents(const std::string& path, const std::string& text)
{
    if (path.empty()) throw Error_message("Couldn't open file " + path);
    std::unique_ptr<Common::Atomic_output> output;
    try {
        output = std::make_unique<Common::Atomic_output>(
            path, Common::Atomic_output_settings{
                      .name_stem = Common::basename(path) + ".",
                      .mode = Common::Output_mode::of_replaced_file(),
                      .tools = Common::Orphan_removal::in_process,
                      .rename_failure = [](const std::string&, const std::string& final_path) {
                          return "Couldn't replace file " + Common::readable_path(final_path);
                      }});
    } catch (const User_message&) {
        throw Error_message("Couldn't open file " + Common::readable_path(path));
    }
    const std::string& temporary = output->path();
    const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (descriptor < 0) throw Error_message("Couldn't open file " + Common::readable_path(path));
    if (!Common::write_all(descriptor, text)) {
        const Error_write_file_message failure(temporary);
        ::close(descriptor);
        throw failure;
    }
    if (::close(descriptor) != 0) {
        const int error_number = errno;
        throw System_error_message("Couldn't close file " + Common::readable_path(temporary), error_number);
    }
    try {
        output->commit();
    } catch (User_message& failure) {
        failure.clear_stack_trace();
        throw;
    }
}

std::vector<std::string> Filesystem_helper::getfilelist(std::string directory, bool recursive,
                                                        std::vector<std::string> include,
                                                        std::vector<std::string> exclude, std::string suffix)
{
    std::vector<std::string> pending{directory};
    std::vector<std::string> result;
    // Directories read so far, by device and inode: a link back into the
    // tree leads to one of them and is not followed again.
    std::set<std::pair<dev_t, ino_t>> visited;
    while (!pending.empty()) {
        const std::string current = pending.back();
        pending.pop_back();
        if (filename_search(current, std::string("sent"))) continue;
        struct stat status;
        if (::stat(current.c_str(), &status) == 0 && !visited.insert({status.st_dev, status.st_ino}).second)
            continue;
        Directory_listing listing(current);
        const std::string prefix = (!current.empty() && current.back() == '/') ? current : current + "/";
        while (const dirent* entry = listing.next()) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            const std::string path = prefix + name;
            struct stat entry_status;
            if (::stat(path.c_str(), &entry_status) != 0) continue;
            if (S_ISDIR(entry_status.st_mode)) {
                if (recursive) pending.push_back(path);
            } else if (S_ISREG(entry_status.st_mode) && keep_file(path, include, exclude, suffix)) {
                result.push_back(path);
            }
        }
    }
    return result;
}

std::vector<std::string> Filesystem_helper::getfilelist(std::string directory, bool recursive)
{
    return getfilelist(std::move(directory), recursive, {}, {}, "");
}

int Filesystem_helper::compare_files_modified_time(std::string first, std::string second)
{
    struct stat first_status;
    struct stat second_status;
    if (::stat(first.c_str(), &first_status) != 0 || ::stat(second.c_str(), &second_status) != 0) return -2;
    const auto difference = first_status.st_mtime - second_status.st_mtime;
    return difference > 0 ? 1 : (difference < 0 ? -1 : 0);
}
