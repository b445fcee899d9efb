#include "foundation/stat.h"

#include "foundation/user_message.h"

#include <cerrno>
#include <ctime>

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

Time::Date_time Stat::get_modification_time() const
{
    return traced("Common::Stat::get_modification_date", [&] {
        std::tm fields{};
        if (!gmtime_r(&status.st_mtime, &fields)) throw Error_message("Failed to convert modification time");
        return Time::Date_time(static_cast<std::int16_t>(fields.tm_year + 1900),
                               static_cast<std::int8_t>(fields.tm_mon + 1), static_cast<std::int8_t>(fields.tm_mday),
                               static_cast<std::int8_t>(fields.tm_hour), static_cast<std::int8_t>(fields.tm_min),
                               static_cast<std::int8_t>(fields.tm_sec));
    });
}

}  // namespace Common
