/*
 * Serves byte ranges of a file from a 1 MiB window filled by pread. A request inside the window is
 * answered from memory, and any other refills the window from its offset. The window grows to the
 * largest request and never shrinks.
 */
#include "programs/tilepaint/buffered_file.h"

#include "foundation/user_message.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

constexpr std::size_t window_size = 1 << 20;

}  // namespace

Buffered_file::Buffered_file(const std::string& path) : m_path(path)
{
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) throw Error_opening_file_message(path);
    struct stat status {};
    // A throwing constructor runs no destructor, so the descriptor is closed here; the message is
    // made first, since close may change errno.
    if (fstat(m_fd, &status) != 0) {
        const Error_read_file_message failure(path);
        ::close(m_fd);
        throw failure;
    }
    m_size = status.st_size;
}

Buffered_file::~Buffered_file()
{
    if (m_fd >= 0) ::close(m_fd);
}

const char* Buffered_file::bytes(std::int64_t offset, std::size_t length)
{
    // A hit only when the whole range lies in the window; a range straddling its end refills from
    // offset.
    if (offset >= m_window_start && offset + static_cast<std::int64_t>(length) <=
                                        m_window_start + static_cast<std::int64_t>(m_window_length))
        return m_window.data() + (offset - m_window_start);

    // Read ahead a whole window (or the record, when larger), never past the
    // end of the file as it was when opened.
    const std::int64_t remaining = std::max<std::int64_t>(m_size - offset, 0);
    // In a 3 MiB file, a 100-byte request at 2.5 MiB reads 0.5 MiB, while a 2 MiB request reads 2
    // MiB.
    const std::size_t wanted =
        std::max(length, static_cast<std::size_t>(std::min<std::int64_t>(window_size, remaining)));
    if (m_window.size() < wanted) m_window.resize(wanted);
    m_window_start = offset;
    // The window stays empty until the read succeeds, so a thrown error leaves no stale bytes for
    // later requests to match.
    m_window_length = 0;
    // pread may return fewer bytes than asked: the loop goes on, retries an interrupted call and
    // stops at end of file.
    while (m_window_length < wanted) {
        const ssize_t got = pread(m_fd, m_window.data() + m_window_length, wanted - m_window_length,
                                  offset + static_cast<std::int64_t>(m_window_length));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw Error_read_file_message(m_path);
        if (got == 0) break;
        m_window_length += static_cast<std::size_t>(got);
    }
    if (m_window_length < length) {
        // The file became shorter than it was when opened.
        errno = EIO;
        throw Error_read_file_message(m_path);
    }
    return m_window.data();
}
