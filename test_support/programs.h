// Running a program's executable as an operator would, for the program tests:
// in a chosen directory, with variables set or removed, its exit status and
// what it writes captured.
#pragma once

#include "test_support/files.h"

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

// What a run gets besides its arguments.
struct Run_settings {
    std::vector<std::pair<std::string, std::string>> environment;  // set for the run
    std::vector<std::string> unset;                                // removed from its environment
    std::string directory;  // its working directory; the test's own when empty
    std::string limits;     // shell commands run before it, such as "ulimit -f 80" (dash counts 512-byte blocks)
};

// Runs executable with arguments (shell words: quote what must stay one
// word). The output holds standard output and standard error together, in
// the order they were written.
Command_result run_program(const std::string& executable, const std::string& arguments,
                           const Run_settings& settings = {});

// Starts executable as run_program does and kills it (SIGKILL) as soon as
// ready() holds, asking it again and again until patience runs out. True when
// the run was killed that way; false when it ended first or ready() never
// held. The output is not kept.
bool run_killed_when(const std::string& executable, const std::string& arguments, const Run_settings& settings,
                     const std::function<bool()>& ready,
                     std::chrono::steady_clock::duration patience = std::chrono::seconds(20));

// Starts executable as run_program does and kills it (SIGKILL) as soon as an
// entry whose name begins with prefix appears in directory (which must
// exist), or as soon as the appearance-th such entry does. True when the run
// was killed that way with such an entry still there; false when it ended or
// removed the entry first, or nothing appeared within twenty seconds. The
// output is not kept.
bool run_killed_when_entry_appears(const std::string& executable, const std::string& arguments,
                                   const Run_settings& settings, const std::string& directory,
                                   const std::string& prefix, int appearance = 1);

// Names of run directories of program (foundation/run_directory.h) on this
// host, as a test plants them: one whose owner is provably gone (its process
// id is free), and one whose owner is this test's own process, alive.
std::string gone_run_directory_name(const std::string& program);
std::string live_run_directory_name(const std::string& program);

}  // namespace test_support
