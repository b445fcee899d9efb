/*
 * Gives tests a shell and a file system to work with. Commands run through popen with standard
 * error folded into standard output, and a mkdtemp directory is removed recursively when its
 * object is destroyed. File reads and writes cover whole files, listings are sorted and recursive,
 * and ncgen and ncdump run through the shell with each path passed through quote. Umask keeps the
 * previous mask from its constructor and puts it back in its destructor.
 */
#include "test_support/files.h"

#include "foundation/string_utilities.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace test_support {

Command_result run_command(const std::string& command)
{
    Command_result result;
    // Appending 2>&1 sends both streams through the one pipe, so output holds standard error too.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) throw std::runtime_error("popen failed: " + command);
    std::array<char, 4096> buffer{};
    size_t length = 0;
    while ((length = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.output.append(buffer.data(), length);
    const int status = pclose(pipe);
    // pclose gives a raw wait status, which the wait macros decode: exit code 3 gives 3, while a
    // signal gives -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string quote(const std::string& text)
{
    return Common::shell_quote(text);
}

Scratch_directory::Scratch_directory(const std::string& base)
{
    std::string pattern =
        (base.empty() ? std::filesystem::temp_directory_path().string() : base) + "/tolva-test-XXXXXX";
    // mkdtemp overwrites the trailing XXXXXX in place, which is why pattern is a mutable string.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

Scratch_directory::~Scratch_directory()
{
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(m_path, ignored);
}

void ncgen(const std::string& cdl_path, const std::string& nc_path, const std::string& kind)
{
    const auto parent = std::filesystem::path(nc_path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent);
    const Command_result result =
        run_command("ncgen -k " + quote(kind) + " -o " + quote(nc_path) + " -- " + quote(cdl_path));
    if (result.status != 0) throw std::runtime_error("ncgen failed for " + cdl_path + ":\n" + result.output);
}

std::string ncdump(const std::string& options, const std::string& path)
{
    // Unlike run_command, this drops the exit status and leaves standard error uncaptured, so a
    // failing ncdump shows only in the text returned.
    FILE* pipe = popen(("ncdump " + options + " -- " + quote(path)).c_str(), "r");
    if (!pipe) throw std::runtime_error("popen failed for ncdump");
    std::string text;
    std::array<char, 4096> buffer{};
    size_t length = 0;
    while ((length = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) text.append(buffer.data(), length);
    pclose(pipe);
    return text;
}

void write_file(const std::string& path, const std::string& content)
{
    const auto parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << content;
    if (!file) throw std::runtime_error("Unable to write " + path);
}

std::string read_file(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    // A file that cannot be opened yields an empty string rather than an exception.
    content << file.rdbuf();
    return content.str();
}

std::vector<std::string> listing(const std::string& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory))
        names.push_back(std::filesystem::relative(entry.path(), directory).string());
    std::sort(names.begin(), names.end());
    return names;
}

bool exists(const std::string& path)
{
    struct stat status {};
    return lstat(path.c_str(), &status) == 0;
}

mode_t permissions(const std::string& path)
{
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) throw std::runtime_error("cannot stat " + path);
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits, so
    // a file made rw-r--r-- gives 0644.
    return status.st_mode & 07777;
}

Umask::Umask(mode_t mask) : m_previous(umask(mask)) {}

Umask::~Umask()
{
    umask(m_previous);
}

}  // namespace test_support
