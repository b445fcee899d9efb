#include "programs/regioncut/busy_file.h"

#include "foundation/date_time.h"
#include "foundation/file_lock.h"
#include "foundation/stat.h"
#include "foundation/string_utilities.h"
#include "foundation/user_message_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

// The file at path as it is now; false when it cannot be read as a file.
bool read_identity(const std::string& path, dev_t& device, ino_t& inode, std::string& content)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat status {};
    bool ok = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    content.clear();
    char buffer[256];
    while (ok) {
        const ssize_t length = read(fd, buffer, sizeof buffer);
        if (length < 0) ok = false;
        if (length <= 0) break;
        content.append(buffer, static_cast<size_t>(length));
    }
    close(fd);
    device = status.st_dev;
    inode = status.st_ino;
    return ok;
}

// Removes path when it still is the file described; a file already gone or
// replaced by another run's counts as no longer ours and is left alone.
// Returns errno of a failed removal, 0 otherwise.
int remove_if_same(const std::string& path, dev_t device, ino_t inode, const std::string& content)
{
    dev_t now_device = 0;
    ino_t now_inode = 0;
    std::string now_content;
    if (!read_identity(path, now_device, now_inode, now_content)) return 0;
    if (now_device != device || now_inode != inode || now_content != content) return 0;
    if (std::remove(path.c_str()) != 0 && errno != ENOENT) return errno;
    return 0;
}

}  // namespace

namespace {

// Runs that judge a busy file stale take it over one at a time under this
// lock, each judging it again first.
std::unique_ptr<Common::File_lock> lock_beside(const std::string& path)
{
    return std::make_unique<Common::File_lock>(path + ".lock");
}

bool same_file(const Common::Stat& first, const Common::Stat& second)
{
    return first.status.st_dev == second.status.st_dev && first.status.st_ino == second.status.st_ino &&
           first.status.st_mtim.tv_sec == second.status.st_mtim.tv_sec &&
           first.status.st_mtim.tv_nsec == second.status.st_mtim.tv_nsec;
}

}  // namespace

Busy_file::Busy_file(const std::string& path, int stale_hours) : m_path(path), m_stale_hours(stale_hours)
{
    Common::traced("Busy_file::Busy_file", [&] {
        if (!check_if_busy()) create();
    });
}

Busy_file::~Busy_file()
{
    try {
        no_longer_busy();
    } catch (...) {
        Default_user_message_output output("Unspecified");
        output_as_user_message(output, "Busy_file::~Busy_file");
    }
}

bool Busy_file::check_if_busy()
{
    return Common::traced("Busy_file::check_if_busy", [&] {
        if (m_path.empty()) return false;
        if (m_created) throw Error_message("Busy file " + Common::readable_path(m_path) + " already created");
        const Common::Stat status(m_path);
        if (!status.exists) return false;
        Time::Date_time modified = status.get_modification_time();
        if (m_stale_hours >= 0 &&
            modified.difference_in_hours(Time::Date_time::current_time_utc()) > m_stale_hours) {
            // Every run that finds the stale file judges it so; only the
            // first to hold the lock and find the very same file there
            // still may remove it. The others find it gone (and race by
            // exclusive creation) or find the winner's new file, busy.
            const auto lock = lock_beside(m_path);
            const Common::Stat again(m_path);
            if (!again.exists) return false;
            if (!same_file(status, again)) {
                modified = again.get_modification_time();  // the new file of the run that took it over
            } else {
                // Note what is judged stale before reporting, so that only
                // that file is removed below.
                dev_t device = 0;
                ino_t inode = 0;
                std::string content;
                const bool is_file = read_identity(m_path, device, inode, content);
                Common::report(Error_message("Removing old busy file " + Common::quoted_path(m_path) + " from " +
                                             modified.to_string()),
                               "Busy_file::check_if_busy");
                int error_number = 0;
                if (is_file) {
                    error_number = remove_if_same(m_path, device, inode, content);
                } else if (std::remove(m_path.c_str()) != 0 && errno != ENOENT) {
                    error_number = errno;  // a directory, judged by its age alone
                }
                if (error_number != 0)
                    throw System_error_message("Unable to remove " + Common::readable_path(m_path), error_number);
                return false;
            }
        }
        Common::report(Notification_message("Lock file " + Common::quoted_path(m_path) + " has been busy since " +
                                            modified.to_string()),
                       "Busy_file::check_if_busy");
        return true;
    });
}

bool Busy_file::create()
{
    return Common::traced("Busy_file::create", [&] {
        if (m_path.empty()) return true;
        if (m_created) throw Error_message("Busy file already created");
        const std::string content = std::to_string(getpid()) + "\n";
        const int fd = open(m_path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        if (fd < 0) {
            if (errno == EEXIST) return false;
            throw System_error_message("Unable to create " + Common::readable_path(m_path), errno);
        }
        struct stat status {};
        fstat(fd, &status);
        m_identity = Identity{status.st_dev, status.st_ino, content};
        m_created = true;
        const ssize_t written = write(fd, content.data(), content.size());
        const int write_error = errno;
        close(fd);
        if (written < 0) {
            no_longer_busy();
            throw System_error_message("Unable to write to " + Common::readable_path(m_path), write_error);
        }
        dev_t device = 0;
        ino_t inode = 0;
        std::string read_back;
        const bool readable = read_identity(m_path, device, inode, read_back);
        if (!readable || read_back != content || device != m_identity.device || inode != m_identity.inode) {
            // Still our own file, only not what we wrote: remove it as it is.
            if (readable && device == m_identity.device && inode == m_identity.inode) m_identity.content = read_back;
            no_longer_busy();
            Common::report(Notification_message("Busy. Unable to guarantee uniqueness of lock file " +
                                                Common::quoted_path(m_path)),
                           "Busy_file::create");
            return false;
        }
        return m_created;
    });
}

void Busy_file::no_longer_busy()
{
    Common::traced("Busy_file::no_longer_busy", [&] {
        if (!m_created) return;
        const int error_number = remove_if_same(m_path, m_identity.device, m_identity.inode, m_identity.content);
        if (error_number != 0)
            throw System_error_message("Unable to remove " + Common::readable_path(m_path), error_number);
        m_created = false;
    });
}
