// Reading the process environment under one lock, and the directories and
// markers the system takes from it.
#pragma once

#include <string>

namespace Common {

// The variable's value (possibly empty); empty when unset and not required,
// an error when unset and required.
std::string get_environment_variable(const std::string& name, bool required);

// TOLVA_SCRATCH_PATH without surrounding white space; empty when unset.
// Neither existence nor form of the directory is examined.
std::string get_scratch_directory_path();

// Whether TOLVA_HOME/data/common/PRIMARY exists; TOLVA_HOME is required and
// must be a full path.
bool is_primary_system();

}  // namespace Common
