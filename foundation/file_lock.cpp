/*
 * Opens or creates the lock file and blocks in flock until an exclusive lock is held. The
 * descriptor is kept for the object's life, so the destructor's close ends the lock.
 */
#include "foundation/file_lock.h"

#include "foundation/string_utilities.h"
#include "foundation/user_message.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace Common {

File_lock::File_lock(const std::string& path)
{
    // O_NOFOLLOW refuses a symbolic link as the final component. O_CLOEXEC keeps the descriptor,
    // and so the lock, out of programs this process executes.
    m_descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_descriptor < 0) throw System_error_message("Unable to open lock file " + quoted_path(path), errno);
    while (::flock(m_descriptor, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        // errno is saved first because close may overwrite it.
        const int lock_error = errno;
        ::close(m_descriptor);
        m_descriptor = -1;
        throw System_error_message("Unable to lock file " + quoted_path(path), lock_error);
    }
}

File_lock::~File_lock()
{
    // Closing the only descriptor releases the lock.
    if (m_descriptor >= 0) ::close(m_descriptor);
}

}  // namespace Common
