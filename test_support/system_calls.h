// What reaches the disk, as strace sees a program's run: the flushes (fsync,
// fdatasync) and renames it and the processes it starts make, in order. For
// tests of the order an output is put in place: the file flushed, renamed,
// its directory flushed. And a run whose calls strace holds back, for tests
// of what a run does when its files change meanwhile.
#pragma once

#include "test_support/programs.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace test_support {

struct System_call {
    std::string name;  // "fsync", "fdatasync", "rename", "renameat" or "renameat2"
    // Absolute paths: the file or directory flushed; the old and the new
    // name of a rename.
    std::vector<std::string> paths;
};

struct Traced_run {
    Command_result result;  // the program's own status and output
    std::vector<System_call> calls;
};

// Empty when strace can trace a program here; otherwise why not.
std::string system_call_tracing_refusal();

// Runs executable as run_program does, under strace. Calls whose names are
// relative (to the program's working directory) are not kept: name the
// outputs by absolute paths.
Traced_run run_program_traced(const std::string& executable, const std::string& arguments,
                              const Run_settings& settings = {});

// Starts executable as Background_run does, under strace, every call of the
// system calls named (a list such as "open,openat") held back for delay
// before the system makes it, so that what the test changes meanwhile is
// what the call finds. With a path, only the calls that concern it are: as
// the program writes it, or, when it names a file as the run starts, that
// file's resolved path (strace says so on the run's output).
std::unique_ptr<Background_run> run_with_delayed_calls(const std::string& executable, const std::string& arguments,
                                                       const Run_settings& settings, const std::string& calls,
                                                       const std::string& path, std::chrono::milliseconds delay);

// How the run put final_path (an absolute path) in place, from its last
// rename onto that path.
struct Put_in_place {
    bool renamed = false;
    // The file renamed was flushed before the rename.
    bool flushed_before = false;
    // The final path's directory was flushed after it.
    bool directory_flushed_after = false;
};
Put_in_place how_put_in_place(const std::vector<System_call>& calls, const std::string& final_path);

}  // namespace test_support
