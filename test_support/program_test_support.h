// Helpers for tests that run the programs as their users do: in a shell,
// in a scratch directory of their own, on NetCDF fixtures made from CDL.
#pragma once

#include "foundation/string_utilities.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace test_support {

struct Command_result {
    int status = -1;  // exit status, or -1 when a signal ended the command
    std::string output;  // standard output and standard error together
};

inline Command_result run_command(const std::string& command)
{
    Command_result result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) throw std::runtime_error("popen failed: " + command);
    std::array<char, 4096> buffer{};
    size_t length = 0;
    while ((length = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.output.append(buffer.data(), length);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

inline std::string quote(const std::string& text) { return Common::shell_quote(text); }

// A directory of its own under the system's temporary directory (or under
// base, which must exist), removed with everything in it when the test ends.
class Scratch_directory {
public:
    explicit Scratch_directory(const std::string& base = std::filesystem::temp_directory_path().string())
    {
        std::string pattern = base + "/tolva-test-XXXXXX";
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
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

private:
    std::string m_path;
};

// Turns a CDL fixture into a NetCDF file with ncgen (netCDF-4 classic model).
inline void ncgen(const std::string& cdl_path, const std::string& nc_path)
{
    std::filesystem::create_directories(std::filesystem::path(nc_path).parent_path());
    const Command_result result = run_command("ncgen -k nc7 -o " + quote(nc_path) + " " + quote(cdl_path));
    if (result.status != 0) throw std::runtime_error("ncgen failed for " + cdl_path + ":\n" + result.output);
}

inline void write_file(const std::string& path, const std::string& content)
{
    const auto parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent);
    std::ofstream file(path);
    file << content;
    if (!file) throw std::runtime_error("Unable to write " + path);
}

inline std::string read_file(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

}  // namespace test_support
