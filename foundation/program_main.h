// The start-up and ending that every program built on the shared option
// parser goes through, so that each main reads the same.
#pragma once

#include "foundation/command_line_parser.h"

#include <functional>
#include <string>

namespace Common {

// Builds the default output named after the program, parses the options and
// ends with status 0 after help and 1 after an option error; otherwise hands
// the parser to run. Whatever escapes run is reported with "main" in its
// trace and gives status 1; a run that returns gives 0.
int program_main(int argc, char** argv, const std::string& program_name, const std::string& usage,
                 const std::function<void(const Command_line_parser&)>& run);

}  // namespace Common
