// Helpers shared by the tests of files, processes and outputs: a private
// directory that removes itself, whole-file reads and writes, and the
// message a call throws.
#pragma once

#include "foundation/user_message.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace Test_support {

class Scratch_directory {
public:
    // Under base, which must exist: the build tree by default.
    explicit Scratch_directory(const std::string& base = TOLVA_BINARY_DIR)
    {
        std::string pattern = base + "/test-XXXXXX";
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed under " + base);
        m_path = pattern;
    }
    ~Scratch_directory()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    Scratch_directory(const Scratch_directory&) = delete;
    Scratch_directory& operator=(const Scratch_directory&) = delete;

    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }
    // Every entry below the directory, relative and sorted.
    std::vector<std::string> listing() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_path))
            names.push_back(std::filesystem::relative(entry.path(), m_path).string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string m_path;
};

inline void write_file(const std::string& path, const std::string& content)
{
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream << content;
    if (!stream.flush()) throw std::runtime_error("cannot write " + path);
}

inline std::string read_file(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    if (!stream) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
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

}  // namespace Test_support
