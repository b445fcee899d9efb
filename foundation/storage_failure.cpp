#include "foundation/storage_failure.h"

#include "foundation/user_message.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

namespace Common {

bool is_storage_failure(int error_number)
{
    return error_number == ENOSPC || error_number == EDQUOT || error_number == EFBIG || error_number == EIO ||
           error_number == EROFS;
}

std::string with_storage_reason(const std::string& library_text, int status, int system_error)
{
    // A status that already is the system's number already says it.
    if (system_error == status || !is_storage_failure(system_error)) return library_text;
    const std::string reason = error_number_description(system_error);
    return status > 0 ? reason : library_text + " (" + reason + ")";
}

bool file_system_full(const std::string& path)
{
    struct statvfs status {};
    if (::statvfs(path.c_str(), &status) != 0) return false;
    // The blocks and entries reserved for the superuser are its to use.
    const bool superuser = ::geteuid() == 0;
    const auto blocks = superuser ? status.f_bfree : status.f_bavail;
    const auto entries = superuser ? status.f_ffree : status.f_favail;
    // A file system without a limit of entries reports none at all.
    return blocks == 0 || (status.f_files != 0 && entries == 0);
}

}  // namespace Common
