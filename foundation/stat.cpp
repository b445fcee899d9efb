#include "foundation/stat.h"

#include "foundation/user_message.h"

#include <cerrno>

namespace Common {

Stat::Stat(const std::string& path)
{
    traced("Common::Stat::Stat", [&] {
        if (::stat(path.c_str(), &status) == 0) {
            exists = true;
            return;
        }
        if (errno == ENOENT) return;
        throw Error_message("Unable to obtain file status on \"" + path + "\"");
    });
}

}  // namespace Common
