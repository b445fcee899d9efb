#include "foundation/file_utilities.h"

#include "foundation/environment.h"
#include "foundation/lexical_cast.h"
#include "foundation/stat.h"
#include "foundation/string_utilities.h"
#include "foundation/user_message.h"

#include <unistd.h>

#include <limits>

namespace Common {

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
