#include "foundation/stat.h"

#include "foundation/string_utilities.h"
#include "foundation/user_message.h"

#include <cerrno>
#include <cstdint>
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
        throw Error_message("Unable to obtain file status on " + quoted_path(path));
    });
}

Time::Date_time Stat::get_modification_time() const
{
    return traced("Common::Stat::get_modification_date", [&] {
        std::tm fields{};
        if (!gmtime_r(&status.st_mtime, &fields)) throw Error_message("Failed to convert modification time");
        // Through the decimal form, which judges the year before narrowing
        // it: a time stamp far in the future must not wrap round into 1753.
        const std::int64_t year = static_cast<std::int64_t>(fields.tm_year) + 1900;
        return Time::Date_time(year * 10000000000LL + (fields.tm_mon + 1) * 100000000LL + fields.tm_mday * 1000000LL +
                               fields.tm_hour * 10000LL + fields.tm_min * 100LL + fields.tm_sec);
    });
}

}  // namespace Common
