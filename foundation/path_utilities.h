// Splitting and checking paths as texts, without asking the file system
// unless the name says so.
#pragma once

#include <string>

namespace Common {

// The text after the last "/"; the whole path when it has none; empty when
// the path ends in "/".
std::string basename(const std::string& path);

// The text before the last "/"; "." when the path has none; "/" when its only
// "/" is the first character.
std::string dirname(const std::string& path);

// Refuses the root directory and any path that does not begin with "/".
void check_full_path(const std::string& path);

// Refuses a blank path and one whose parent directory does not exist; whether
// the parent is a directory is not examined.
void check_parent_directory_exists(const std::string& path);

// Whether file exists and lies on the file system of the directory that
// destination's path names, where a rename can bring it.
bool same_file_system(const std::string& file, const std::string& destination);

}  // namespace Common
