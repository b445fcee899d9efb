#include "foundation/in_place_lock.h"

#include "foundation/user_message.h"
#include "foundation/user_message_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

namespace Common {

namespace {

bool in_group(gid_t group)
{
    if (::getegid() == group) return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int listed = ::getgroups(count, groups.data());
    return listed > 0 && std::find(groups.begin(), groups.begin() + listed, group) != groups.begin() + listed;
}

// What the permission bits allow this process, as the system judges an
// ordinary user: the owner's bits for the owner, else the group's for a
// member, else the others'.
bool writable_by_mode_bits(const struct stat& status)
{
    if (::geteuid() == status.st_uid) return (status.st_mode & S_IWUSR) != 0;
    if (in_group(status.st_gid)) return (status.st_mode & S_IWGRP) != 0;
    return (status.st_mode & S_IWOTH) != 0;
}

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

In_place_lock::In_place_lock(const std::string& path)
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
        // The system lets a privileged run open any file for writing; such
        // a run is judged by the permission bits like any other user.
        if (::geteuid() == 0 && !writable_by_mode_bits(locked)) {
            m_open_error = EACCES;
            ::close(descriptor);
            return;
        }
        int error_number = take_lock(descriptor, false);
        if (error_number == EAGAIN) {
            report(Notification_message("Waiting for another run to finish changing file " + m_path));
            error_number = take_lock(descriptor, true);
        }
        if (error_number != 0) {
            ::close(descriptor);
            throw System_error_message("Couldn't lock file " + m_path + " against other runs that change it",
                                       error_number);
        }
        // A run that held the lock before may have renamed its result over
        // the path meanwhile: that result is the file to change.
        struct stat current {};
        if (::stat(m_path.c_str(), &current) == 0 && current.st_dev == locked.st_dev &&
            current.st_ino == locked.st_ino) {
            m_descriptor = descriptor;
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

void In_place_lock::require_held() const
{
    if (m_descriptor < 0) throw System_error_message("Couldn't open file " + m_path + " for writing", m_open_error);
}

}  // namespace Common
