// Files, directories and commands for tests: a scratch directory per test,
// whole-file reads and writes, shell commands and NetCDF fixtures made from
// CDL by ncgen.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace test_support {

struct Command_result {
    int status = -1;     // exit status, or -1 when a signal ended the command
    std::string output;  // standard output and standard error together
};

// Runs a command line in the shell.
Command_result run_command(const std::string& command);

// Quotes text as one shell word.
std::string quote(const std::string& text);

// A directory of its own under the system's temporary directory (or under
// base, which must exist), removed with everything in it when the test ends.
class Scratch_directory {
public:
    explicit Scratch_directory(const std::string& base = "");
    ~Scratch_directory();
    Scratch_directory(const Scratch_directory&) = delete;
    Scratch_directory& operator=(const Scratch_directory&) = delete;
    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Turns a CDL file into a NetCDF file with ncgen; kind is ncgen's -k value
// ("nc7": the netCDF-4 classic model, "nc4": netCDF-4). Missing parent
// directories of the output are made.
void ncgen(const std::string& cdl_path, const std::string& nc_path, const std::string& kind = "nc7");

// What ncdump prints with the given options (a list of shell words).
std::string ncdump(const std::string& options, const std::string& path);

// Makes missing parent directories.
void write_file(const std::string& path, const std::string& content);
std::string read_file(const std::string& path);

// Every entry below the directory, relative and sorted.
std::vector<std::string> listing(const std::string& directory);

// Whether anything, a dangling symbolic link included, has this name.
bool exists(const std::string& path);

mode_t permissions(const std::string& path);

// Sets the file-creation mask for a scope; a mask that would change a mode
// shows whether the mode is set explicitly or left to the mask.
class Umask {
public:
    explicit Umask(mode_t mask);
    ~Umask();
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t m_previous;
};

}  // namespace test_support
