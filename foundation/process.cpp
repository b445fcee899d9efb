#include "foundation/process.h"

#include "foundation/execute_on_destruction.h"
#include "foundation/string_utilities.h"
#include "foundation/user_message.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace Common {

namespace {

// The supervisor's state, set and read in its signal handler.
volatile sig_atomic_t command_group = 0;
volatile sig_atomic_t end_requested = 0;

void end_command_group(int)
{
    end_requested = 1;
    if (command_group > 0) ::kill(-command_group, SIGKILL);
}

// Runs in the forked child, so only async-signal-safe calls. The command
// runs in a process group of its own under this supervisor, which ends the
// whole group (the shell and whatever it started, cp among them) when the
// program dies however it dies (the kernel's parent-death signal), when it
// is interrupted or hung up together with the program, or when the program
// asks it to end; so no command outlives the program. The supervisor then
// ends as the command ended, so the program sees the command's status.
[[noreturn]] void supervise(pid_t program, const char* const* arguments, int output, int exec_report)
{
    struct sigaction action {};
    action.sa_handler = end_command_group;
    sigemptyset(&action.sa_mask);
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaction(signal_number, &action, nullptr);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != program) end_requested = 1;  // died before the request took hold
    sigset_t no_signals;
    sigemptyset(&no_signals);
    sigprocmask(SIG_SETMASK, &no_signals, nullptr);

    const pid_t command = fork();
    if (command == 0) {
        setpgid(0, 0);
        struct sigaction default_action {};
        default_action.sa_handler = SIG_DFL;
        sigemptyset(&default_action.sa_mask);
        for (const int signal_number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT})
            sigaction(signal_number, &default_action, nullptr);
        // The copies dup2 makes stay open across exec, whatever the original's flags.
        if (output >= 0 && (dup2(output, STDOUT_FILENO) < 0 || dup2(output, STDERR_FILENO) < 0)) {
            const int redirect_error = errno;
            [[maybe_unused]] ssize_t ignored = write(exec_report, &redirect_error, sizeof redirect_error);
            _exit(1);
        }
        execv("/bin/sh", const_cast<char* const*>(arguments));
        const int exec_error = errno;
        [[maybe_unused]] ssize_t ignored = write(exec_report, &exec_error, sizeof exec_error);
        _exit(1);
    }
    if (command < 0) {
        const int fork_error = errno;
        [[maybe_unused]] ssize_t ignored = write(exec_report, &fork_error, sizeof fork_error);
        _exit(1);
    }
    setpgid(command, command);  // also here, so the group exists before it is signalled
    command_group = command;
    if (end_requested) ::kill(-command, SIGKILL);
    close(exec_report);

    int status = 0;
    while (waitpid(command, &status, 0) < 0) {
        if (errno != EINTR) _exit(1);
    }
    if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
    const int ending_signal = WIFSIGNALED(status) ? WTERMSIG(status) : SIGKILL;
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(ending_signal, &default_action, nullptr);
    ::kill(getpid(), ending_signal);
    _exit(1);
}

}  // namespace

Process::Process(const std::string& command, int32_t timeout_seconds, int output_descriptor)
    : m_timeout_seconds(timeout_seconds), m_command(command), m_output_descriptor(output_descriptor)
{
    traced("Common::Process::Process", [&] {
        try {
            start();
        } catch (...) {
            m_pid = -1;
            throw;
        }
    });
}

void Process::start()
{
    if (m_command.empty()) throw Error_message("Empty system command string");

    // Both ends close on exec, so children started by other threads never
    // inherit them; the child's end also closes when the shell starts, which
    // is how the parent learns that it did.
    int pipe_ends[2];
    if (pipe2(pipe_ends, O_CLOEXEC) != 0) {
        const int pipe_error = errno;
        throw System_error_message(
            "Failed to create pipe for communicating with process executing the command " + quoted_path(m_command),
            pipe_error);
    }

    // Everything the child needs is prepared before fork: after it, only
    // async-signal-safe calls are allowed in a threaded program.
    const char* arguments[] = {"sh", "-c", m_command.c_str(), nullptr};
    const pid_t program = getpid();

    const pid_t child = fork();
    if (child < 0) {
        const int fork_error = errno;
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        throw System_error_message("Failed to fork process with command " + quoted_path(m_command), fork_error);
    }
    if (child == 0) {
        close(pipe_ends[0]);
        supervise(program, arguments, m_output_descriptor, pipe_ends[1]);
    }

    m_pid = child;
    close(pipe_ends[1]);
    int exec_error = 0;
    size_t received = 0;
    while (received < sizeof exec_error) {
        const ssize_t count = read(pipe_ends[0], reinterpret_cast<char*>(&exec_error) + received,
                                   sizeof exec_error - received);
        if (count > 0)
            received += static_cast<size_t>(count);
        else if (count == 0 || errno != EINTR)
            break;
    }
    close(pipe_ends[0]);
    if (received > 0) {
        // The child has already ended; reap it rather than leave a zombie.
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        throw System_error_message("Failed to exec command " + quoted_path(m_command), exec_error);
    }
}

int32_t Process::wait()
{
    return traced("Process::wait", [&] {
        try {
            return reap();
        } catch (...) {
            m_pid = -1;
            throw;
        }
    });
}

int32_t Process::reap()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(m_timeout_seconds);
    while (m_pid > 0) {
        int status = 0;
        const pid_t reaped = waitpid(m_pid, &status, WNOHANG);
        if (reaped < 0) {
            if (errno == EINTR) continue;
            throw Error_message("Failed to wait for process executing " + quoted_path(m_command) + " with pid " +
                                std::to_string(m_pid));
        }
        if (reaped == m_pid) {
            m_pid = -1;
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            if (WIFSIGNALED(status)) return -1;
            throw Error_message("Process executing command " + quoted_path(m_command) + " exited abnormally");
        }
        if (m_timeout_seconds > 0 && std::chrono::steady_clock::now() >= deadline) {
            // Repeated on every round, without a pause, until the child is reaped.
            send_termination_signal();
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

void Process::kill()
{
    if (m_pid > 0) send_termination_signal();
}

void Process::send_termination_signal()
{
    // A child that can no longer be signalled is left for waitpid to report.
    if (::kill(m_pid, SIGTERM) == 0 || errno == ESRCH) return;
    const int kill_error = errno;
    throw System_error_message("Unable to kill process with pid " + std::to_string(m_pid), kill_error);
}

Process::~Process()
{
    try {
        kill();
        wait();
    } catch (...) {
        report_clean_up_failure("Common::Process::~Process");
    }
}

}  // namespace Common
