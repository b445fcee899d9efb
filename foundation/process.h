// One command line run by "/bin/sh -c" in a child process.
//
// The constructor returns once the shell is running (or throws when it could
// not be started); wait polls every 10 milliseconds and gives the command's
// exit status, or -1 when a signal ended it. With a time-out, wait sends
// SIGTERM on every poll once the time-out has passed, until the child is
// reaped. A Process still running when destroyed is terminated and reaped.
//
// The shell runs under a small supervising child of the program, in a process
// group of its own: ending the command ends everything it started, and the
// command never outlives the program, also when the program is killed.
//
// Callers building a command line must pass every path or other outside text
// through Common::shell_quote and end option lists with "--".
#pragma once

#include <cstdint>
#include <string>

namespace Common {

class Process {
public:
    // timeout_seconds of 0 or less waits without limit. With an
    // output_descriptor of 0 or more, the command's standard output and
    // standard error go to that descriptor instead of the program's own.
    Process(const std::string& command, int32_t timeout_seconds, int output_descriptor = -1);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // 0 to 255: the exit status; -1: ended by a signal, or no child to wait for.
    int32_t wait();
    // Sends SIGTERM to a child that is still there; a later wait reaps it.
    void kill();

private:
    void start();
    int32_t reap();
    void send_termination_signal();

    int32_t m_pid = -1;
    int32_t m_timeout_seconds;
    std::string m_command;
    int m_output_descriptor;
};

}  // namespace Common
