/*
 * Builds the text of the error thrown when an allocation for a file's variable fails.
 */
#include "foundation/allocation_failure.h"

#include "foundation/string_utilities.h"

namespace Common {

std::string allocation_failure_text(const std::string& variable, const std::string& path)
{
    return "Not enough memory for variable " + double_quote(variable) + " of file " + quoted_path(path);
}

}  // namespace Common
