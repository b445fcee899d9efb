#include "programs/subsetaudit/command_line_parser.h"

#include <cstdlib>

namespace {

// A maximum that is no number would read as 0 and silently turn every
// comparison off, so only a whole number (surrounding blanks allowed) passes.
// The value then takes the path of strtol: clamped to long, narrowed to 32
// bits and widened with its sign.
bool whole_number_maximum(const char* text, std::uint64_t& maximum)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    bool digits = end != text;
    while (digits && *end != '\0' && (*end == ' ' || (*end >= '\t' && *end <= '\r'))) ++end;
    if (!digits || *end != '\0') return false;
    maximum = static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(value)));
    return true;
}

}  // namespace

Command_line_parser::Command_line_parser()
    : Common::Command_line_parser({
          .program_options = {{'q', Common::Option_argument::required,
                               [this](const char* text) {
                                   // No check here: the sampling refuses a
                                   // fraction outside (0, 1] when it draws.
                                   m_percentage_test = std::strtod(text, nullptr);
                                   return true;
                               }},
                              {'x', Common::Option_argument::required,
                               [this](const char* text) { return whole_number_maximum(text, m_max_test); },
                               "Error: Invalid option argument for '-x': '"}},
      })
{
}
