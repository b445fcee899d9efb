// Running a program's executable as an operator would, for the program tests:
// in a chosen directory, with variables set or removed, its exit status and
// what it writes captured.
#pragma once

#include "test_support/files.h"

#include <sys/types.h>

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
// host and in this test's pid namespace, as a test plants them: one whose owner is provably gone (its process
// id is free), and one whose owner is this test's own process, alive.
std::string gone_run_directory_name(const std::string& program);
std::string live_run_directory_name(const std::string& program);

// The fields of such a name, read here independently of the code under
// test, for a test that varies them: this host's name, the kernel's boot id
// (empty where the system gives none), the inode number of a process's pid
// namespace and its start time in clock ticks since boot (each empty for no
// such process), and the name they make, in the given pid namespace or in
// this test's.
std::string this_host_name();
std::string boot_id();
std::string pid_namespace(pid_t pid);
std::string start_ticks(pid_t pid);
std::string run_directory_name(const std::string& program, const std::string& host, const std::string& boot,
                               const std::string& namespace_inode, pid_t pid, const std::string& start);
std::string run_directory_name(const std::string& program, const std::string& host, const std::string& boot,
                               pid_t pid, const std::string& start);

// A run started as run_program starts it, going on in the background while
// the test waits for what it writes. A run still going when the object goes
// away is killed (SIGKILL) and waited for.
class Background_run {
public:
    Background_run(const std::string& executable, const std::string& arguments, const Run_settings& settings = {});
    ~Background_run();
    Background_run(const Background_run&) = delete;
    Background_run& operator=(const Background_run&) = delete;

    // Waits until what the run has written (standard output and standard
    // error together) holds text. False when the run ended first, or when
    // patience ran out, which only a run that hangs should exhaust.
    bool wait_for_output(const std::string& text,
                         std::chrono::steady_clock::duration patience = std::chrono::seconds(60));
    // What the run has written so far.
    const std::string& output() const { return m_written; }
    // Waits for the run to end.
    Command_result finish();

private:
    // Reads what is there, waiting up to the timeout for more; false at the
    // end of the output.
    bool read_some(int timeout_milliseconds);

    pid_t m_child = -1;
    int m_output = -1;
    std::string m_written;
};

// An exclusive lock on a file as a run that replaces the file in place holds
// it: an open-file-description write lock (fcntl F_OFD_SETLK), taken at once
// or not at all, held until release or the object goes away.
class Held_file_lock {
public:
    explicit Held_file_lock(const std::string& path);
    ~Held_file_lock();
    Held_file_lock(const Held_file_lock&) = delete;
    Held_file_lock& operator=(const Held_file_lock&) = delete;
    void release();

private:
    int m_descriptor = -1;
};

}  // namespace test_support
