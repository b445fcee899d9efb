#include "streamflow/filesystem_helper.h"

#include "foundation/path_utilities.h"
#include "foundation/run_directory.h"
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
            throw Error_message("Error(" + std::to_string(error_number) + ") opening " + path + "\n");
        }
    }
    ~Directory_listing() { closedir(m_directory); }
    Directory_listing(const Directory_listing&) = delete;
    Directory_listing& operator=(const Directory_listing&) = delete;
    dirent* next() { return readdir(m_directory); }

private:
    DIR* m_directory;
};

void write_all(int descriptor, const std::string& text, const std::string& path)
{
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = ::write(descriptor, text.data() + written, text.size() - written);
        if (count < 0) {
            if (errno == EINTR) continue;
            throw Error_write_file_message(path);
        }
        written += static_cast<std::size_t>(count);
    }
}

}  // namespace

// The file is made with mkstemp here rather than with the shared temporary
// file, which removes through "rm": the streamflow programs start no other
// program. It lies in the run's own directory beside path, so that what a
// run killed while writing leaves is removed by a later run, within the
// process too.
void replace_file_contents(const std::string& path, const std::string& text)
{
    if (path.empty()) throw Error_message("Couldn't open file " + path);
    std::shared_ptr<const Common::Run_directory> directory;
    try {
        directory = Common::acquire_run_directory(path, Common::Orphan_removal::in_process);
    } catch (const User_message&) {
        throw Error_message("Couldn't open file " + path);
    }
    std::string temporary = directory->get_path() + "/" + Common::basename(path) + ".XXXXXX";
    const int descriptor = mkstemp(temporary.data());
    if (descriptor < 0) throw Error_message("Couldn't open file " + path);
    try {
        struct stat old_status;
        if (::stat(path.c_str(), &old_status) == 0) {
            fchmod(descriptor, old_status.st_mode & 07777);
        } else {
            // A new file gets the permissions an ordinary creation would.
            const mode_t creation_mask = umask(0);
            umask(creation_mask);
            fchmod(descriptor, 0666 & ~creation_mask);
        }
        write_all(descriptor, text, temporary);
        if (fsync(descriptor) != 0) throw Error_write_file_message(temporary);
        if (::close(descriptor) != 0) {
            const int error_number = errno;
            std::remove(temporary.c_str());
            throw System_error_message("Couldn't close file " + temporary, error_number);
        }
    } catch (...) {
        ::close(descriptor);
        std::remove(temporary.c_str());
        throw;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error_number = errno;
        std::remove(temporary.c_str());
        throw System_error_message("Couldn't replace file " + path, error_number);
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
