#include "foundation/storage_failure.h"

#include "foundation/user_message.h"

#include <cerrno>

namespace Common {

bool is_storage_failure(int error_number)
{
    return error_number == ENOSPC || error_number == EDQUOT || error_number == EFBIG || error_number == EIO ||
           error_number == EROFS;
}

std::string storage_failure_note(int error_number)
{
    return is_storage_failure(error_number) ? " (" + error_number_description(error_number) + ")" : "";
}

}  // namespace Common
