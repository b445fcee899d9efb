#include "foundation/storage_failure.h"

#include "foundation/user_message.h"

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

}  // namespace Common
