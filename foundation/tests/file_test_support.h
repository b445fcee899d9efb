// What the tests of files, processes and outputs add to the shared test
// helpers: a directory's listing, file modes and the message a call throws.
#pragma once

#include "foundation/user_message.h"
#include "test_support/program_test_support.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

// Every entry below the directory, relative and sorted.
inline std::vector<std::string> listing(const std::string& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory))
        names.push_back(std::filesystem::relative(entry.path(), directory).string());
    std::sort(names.begin(), names.end());
    return names;
}

inline bool exists(const std::string& path)
{
    struct stat status {};
    return lstat(path.c_str(), &status) == 0;
}

inline mode_t permissions(const std::string& path)
{
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) throw std::runtime_error("cannot stat " + path);
    return status.st_mode & 07777;
}

// Sets the file-creation mask for a scope; a mask that would change a mode
// shows whether the mode is set explicitly or left to the mask.
class Umask {
public:
    explicit Umask(mode_t mask) : m_previous(umask(mask)) {}
    ~Umask() { umask(m_previous); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t m_previous;
};

struct Thrown {
    bool thrown = false;
    std::string body;
    std::vector<std::string> trace;  // outermost first
};

template <typename Call>
Thrown thrown_by(Call&& call)
{
    Thrown result;
    try {
        call();
    } catch (const User_message& message) {
        result.thrown = true;
        result.body = message.get_message_body();
        result.trace.assign(message.trace_begin(), message.trace_end());
    }
    return result;
}

}  // namespace test_support
