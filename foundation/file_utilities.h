// Operations on whole files and directory trees.
#pragma once

#include <cstdint>
#include <string>

namespace Common {

// Waits until the file's size stops changing, pausing
// TOLVA_FILE_SIZE_PAUSE_SECONDS (required) between readings; at least two
// readings are made. A missing file gives stopped false and size 0 at once.
void check_file_stopped_growing(std::string path, bool& stopped, int64_t& size);

}  // namespace Common
