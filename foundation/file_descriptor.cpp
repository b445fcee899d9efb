/*
 * Loops over write and read until all the text is written or the source is exhausted. EINTR is
 * treated as a retry and any other failure as final, with errno left as the failing call set it.
 */
#include "foundation/file_descriptor.h"

#include <cerrno>
#include <cstddef>
#include <vector>

namespace Common {

bool write_all(int descriptor, std::string_view text)
{
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = ::write(descriptor, text.data() + written, text.size() - written);
        if (count < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A short write advances the offset: 10 bytes with 4 written retries with the remaining 6.
        written += static_cast<std::size_t>(count);
    }
    return true;
}

Copy_failure copy_contents(int from, int to)
{
    // Each call allocates its own buffer of 1 << 20 bytes, 1 MiB.
    std::vector<char> buffer(std::size_t{1} << 20);
    for (;;) {
        const ssize_t count = ::read(from, buffer.data(), buffer.size());
        if (count < 0) {
            if (errno == EINTR) continue;
            return Copy_failure::reading;
        }
        // A read of zero means end of file, so a source already at its end copies nothing and
        // reports success.
        if (count == 0) return Copy_failure::none;
        if (!write_all(to, std::string_view(buffer.data(), static_cast<std::size_t>(count))))
            return Copy_failure::writing;
    }
}

}  // namespace Common
