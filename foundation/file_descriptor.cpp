#include "foundation/file_descriptor.h"

#include <cerrno>
#include <cstddef>
#include <vector>

namespace Common {

Copy_failure copy_contents(int from, int to)
{
    std::vector<char> buffer(std::size_t{1} << 20);
    for (;;) {
        const ssize_t count = ::read(from, buffer.data(), buffer.size());
        if (count < 0) {
            if (errno == EINTR) continue;
            return Copy_failure::reading;
        }
        if (count == 0) return Copy_failure::none;
        ssize_t written = 0;
        while (written < count) {
            const ssize_t part = ::write(to, buffer.data() + written, static_cast<std::size_t>(count - written));
            if (part < 0) {
                if (errno == EINTR) continue;
                return Copy_failure::writing;
            }
            written += part;
        }
    }
}

}  // namespace Common
