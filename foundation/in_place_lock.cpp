#include "foundation/in_place_lock.h"

#include "foundation/path_utilities.h"
#include "foundation/run_directory.h"
#include "foundation/string_utilities.h"
#include "foundation/user_message.h"
#include "foundation/user_message_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace Common {

namespace {

// 0 once the whole file is write-locked; EAGAIN when another holder has the
// lock and waiting is not wanted; else the system's error number.
int take_lock(int descriptor, bool wait)
{
    struct flock region {};
    region.l_type = F_WRLCK;
    region.l_whence = SEEK_SET;
    region.l_start = 0;
    region.l_len = 0;
    while (::fcntl(descriptor, wait ? F_OFD_SETLKW : F_OFD_SETLK, &region) != 0) {
        if (errno == EINTR) continue;
        return !wait && errno == EACCES ? EAGAIN : errno;
    }
    return 0;
}

}  // namespace

std::string resolved_path(const std::string& path)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return path;
    std::string target(resolved);
    std::free(resolved);
    return target;
}

In_place_lock::In_place_lock(const std::string& path, const std::vector<std::string>& programs)
{
    for (;;) {
        m_path = resolved_path(path);
        // Only the file is examined here: a file that is missing, or no
        // NetCDF file, is reported by the run's own reading of it.
        const int descriptor = ::open(m_path.c_str(), O_RDWR | O_CLOEXEC);
        if (descriptor < 0) {
            m_open_error = errno;
            return;
        }
        struct stat locked {};
        if (::fstat(descriptor, &locked) != 0) {
            m_open_error = errno;
            ::close(descriptor);
            return;
        }
        // The system lets a privileged run open any file for writing; a file
        // its owner made read-only for everyone is refused also to such a run.
        if (::geteuid() == 0 && (locked.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
            m_read_only_mode = locked.st_mode & 07777;
            ::close(descriptor);
            return;
        }
        int error_number = take_lock(descriptor, false);
        if (error_number == EAGAIN) {
            report(Notification_message("Waiting for another run to finish changing file " + readable_path(m_path)));
            error_number = take_lock(descriptor, true);
        }
        if (error_number != 0) {
            ::close(descriptor);
            throw System_error_message(
                "Couldn't lock file " + readable_path(m_path) + " against other runs that change it", error_number);
        }
        // The path may name another file by now: a run that held the lock
        // before renamed its result over it, or a link on the way was
        // pointed elsewhere (as "latest file" links are). The file the path
        // names now is the one to change; the run must never read one file
        // and replace another.
        struct stat current {};
        if (resolved_path(path) == m_path && ::stat(m_path.c_str(), &current) == 0 &&
            current.st_dev == locked.st_dev && current.st_ino == locked.st_ino) {
            m_descriptor = descriptor;
            remove_orphaned_run_directories(dirname(m_path), programs, Orphan_removal::in_process);
            return;
        }
        ::close(descriptor);
    }
}

In_place_lock::~In_place_lock()
{
    // Closing the only descriptor of the open file releases the lock.
    if (m_descriptor >= 0) ::close(m_descriptor);
}

std::string In_place_lock::reading_path(const std::string& name) const
{
    if (m_descriptor < 0) return name;
    // Made absolute by the working directory alone: a normalised form would
    // take "l/../f.nc" for "f.nc" whatever "l" links to.
    std::error_code failed;
    const std::filesystem::path absolute = std::filesystem::absolute(name, failed);
    return !failed && absolute.string() == m_path ? name : m_path;
}

void In_place_lock::require_named_by(const std::string& path) const
{
    if (m_descriptor < 0) return;
    struct stat locked {};
    struct stat named {};
    if (::fstat(m_descriptor, &locked) == 0 && ::stat(path.c_str(), &named) == 0 && named.st_dev == locked.st_dev &&
        named.st_ino == locked.st_ino)
        return;
    throw Error_message("File " + readable_path(path) +
                        " was replaced or removed by another program while this run was changing it" +
                        "\nThe result made from the earlier file is not put in its place");
}

void In_place_lock::require_held() const
{
    if (m_descriptor >= 0) return;
    if (m_read_only_mode) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(*m_read_only_mode));
        throw Error_message("Couldn't open file " + readable_path(m_path) +
                            " for writing\nThe file is read-only (mode " + mode +
                            "): no one has permission to write it");
    }
    throw System_error_message("Couldn't open file " + readable_path(m_path) + " for writing", m_open_error);
}

}  // namespace Common
