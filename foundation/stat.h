// The status of a path, following symbolic links. Only a path that does not
// exist reads as not existing; every other failure (a search permission
// missing, a component that is a regular file, a name too long) is an error,
// so a caller never mistakes an unreadable path for a free one.
#pragma once

#include "foundation/date_time.h"

#include <sys/stat.h>

#include <string>

namespace Common {

class Stat {
public:
    explicit Stat(const std::string& path);

    // In UTC, whole seconds.
    Time::Date_time get_modification_time() const;

    // Meaningful only when exists is true.
    struct stat status {};
    bool exists = false;
};

}  // namespace Common
