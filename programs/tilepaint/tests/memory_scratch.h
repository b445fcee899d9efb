// A base directory for tests that write thousands of small files: in memory
// where the system offers it, as a disk-backed temporary directory can take
// a minute for what memory does in a second.
#pragma once

#include <filesystem>
#include <string>

namespace tilepaint_test {

inline std::string memory_scratch_base()
{
    return std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path().string();
}

}  // namespace tilepaint_test
