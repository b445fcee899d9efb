/*
 * Checks Common::Process. It runs a command string under a shell named "sh", with a time-out in
 * seconds (0 for none) and an optional descriptor for its output. wait gives the exit status, or
 * -1 after a signal, a time-out or an earlier wait. kill and destruction end the shell and
 * whatever it started, and commands end when the program running them is killed. The helpers in
 * the unnamed namespace read /proc to tell whether a process still runs.
 */
#include "foundation/process.h"

#include "test_support/program_test_support.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <chrono>
#include <thread>

using test_support::thrown_by;

TEST(Process, WaitGivesTheExitStatus)
{
    struct Case {
        std::string command;
        int32_t status;
    };
    // 127 is what the shell returns for a command it cannot find; a shell killed by any signal
    // reads as -1.
    const std::vector<Case> cases = {
        {"true", 0},
        {"exit 3", 3},
        {"exit 255", 255},
        {"tolva_no_such_command_anywhere 2>/dev/null", 127},  // the shell's own status
        {"kill -9 $$", -1},
        {"kill -TERM $$", -1},
        {"echo \"$0\" | grep -qx sh", 0},  // the shell is run as "sh"
    };
    for (const auto& c : cases) {
        Common::Process process(c.command, 0);
        EXPECT_EQ(process.wait(), c.status) << c.command;
        // The first wait has already reaped the command, so waiting again gives -1.
        EXPECT_EQ(process.wait(), -1) << "second wait of " << c.command;
    }
}

TEST(Process, EmptyCommandIsRefused)
{
    const auto thrown = thrown_by([] { Common::Process process("", 0); });
    EXPECT_EQ(thrown.body, "Empty system command string");
    EXPECT_EQ(thrown.trace, std::vector<std::string>{"Common::Process::Process"});
}

TEST(Process, OutputDescriptorTakesStandardOutputAndError)
{
    test_support::Scratch_directory scratch;
    const std::string said = scratch / "said";
    const int descriptor = ::open(said.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(descriptor, 0);
    {
        // The inner block destroys the Process before the descriptor is closed and the file read.
        Common::Process process("echo out; echo err >&2; exit 5", 0, descriptor);
        EXPECT_EQ(process.wait(), 5);
    }
    ::close(descriptor);
    // Standard output and standard error land in one file, in the order written.
    EXPECT_EQ(test_support::read_file(said), "out\nerr\n");

    // A descriptor that is not open: the command never starts.
    const auto thrown = thrown_by([] { Common::Process process("true", 0, 1000); });
    // The exec failure carries the system's error text on a second line and is thrown from the
    // constructor.
    EXPECT_EQ(thrown.body, "Failed to exec command \"true\"\nBad file descriptor");
}

TEST(Process, TimeOutTerminatesTheCommand)
{
    // exec makes sleep replace the shell, and the 1-second time-out ends it long before its 60
    // seconds, which reads as -1.
    Common::Process limited("exec sleep 60", 1);
    EXPECT_EQ(limited.wait(), -1);
    // No time-out: a command that outlives a poll or two still gives its status.
    Common::Process unlimited("sleep 0.2; exit 4", 0);
    EXPECT_EQ(unlimited.wait(), 4);
}

TEST(Process, KillAndDestructionEndTheCommand)
{
    test_support::Scratch_directory scratch;
    const std::string pid_file = scratch / "pid";
    const auto started_pid = [&] {
        // The shell writes its pid, then becomes the sleep.
        while (!test_support::exists(pid_file) || test_support::read_file(pid_file).empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return std::stoi(test_support::read_file(pid_file));
    };
    // Writing to ".part" and then renaming makes the pid file appear whole, so started_pid never
    // reads half a number.
    const std::string command = "echo $$ > " + pid_file + ".part && mv " + pid_file + ".part " + pid_file +
                                " && exec sleep 60";
    {
        Common::Process process(command, 0);
        started_pid();
        process.kill();
        EXPECT_EQ(process.wait(), -1);
    }
    // Removing the first run's pid file keeps started_pid from returning its stale id for the
    // second run.
    std::remove(pid_file.c_str());
    pid_t pid = 0;
    {
        // This Process is destroyed at the end of the block without any wait.
        Common::Process process(command, 0);
        pid = started_pid();
    }
    // Terminated and reaped: the id no longer names a process of ours.
    errno = 0;
    // kill with signal 0 only tests the id; a zombie would still answer, so ESRCH also shows the
    // destructor reaped it.
    EXPECT_NE(::kill(pid, 0), 0);
    EXPECT_EQ(errno, ESRCH);
}

namespace {

// Gone, or dead and waiting to be reaped by whoever inherited it.
bool process_running(pid_t pid)
{
    // The state letter follows the last ')' and a space; rfind is used since the command name in
    // parentheses may itself hold ')'. An unreadable file means the process is gone.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return false;
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

bool ends_within_seconds(pid_t pid, int seconds)
{
    // Polls every 10 ms until the process stops running or the deadline passes, then answers from
    // a last check.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (process_running(pid) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !process_running(pid);
}

}  // namespace

// A program killed while it waits for a command: neither the shell nor what
// the shell started (here a background sleep, as a copy would be) goes on.
TEST(Process, CommandsDieWithTheProgram)
{
    test_support::Scratch_directory scratch;
    const std::string pid_file = scratch / "pids";
    // The Process lives in a forked child, so it is that child, not the test binary, that gets
    // killed.
    const pid_t program = fork();
    if (program == 0) {
        // $$ is the shell's id and $! the background sleep's; the final wait keeps the shell alive
        // alongside the sleep.
        Common::Process process("sleep 60 & echo $$ $! > " + pid_file + ".part && mv " + pid_file + ".part " +
                                    pid_file + "; wait",
                                0);
        process.wait();
        // _exit leaves the child without running the test framework's exit handling.
        _exit(0);
    }
    while (!test_support::exists(pid_file)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    pid_t shell = 0, sleeper = 0;
    std::istringstream(test_support::read_file(pid_file)) >> shell >> sleeper;
    ASSERT_TRUE(process_running(shell) && process_running(sleeper));
    // SIGKILL gives the child no chance to run the Process destructor, so the shell and sleep must
    // end without it.
    kill(program, SIGKILL);
    waitpid(program, nullptr, 0);
    EXPECT_TRUE(ends_within_seconds(shell, 5));
    EXPECT_TRUE(ends_within_seconds(sleeper, 5));
}

TEST(Process, KillEndsWhatTheCommandStarted)
{
    test_support::Scratch_directory scratch;
    const std::string pid_file = scratch / "pid";
    // The sleep is a child of the shell, not of this process, so kill has to reach beyond the
    // shell itself.
    Common::Process process("sleep 60 & echo $! > " + pid_file + ".part && mv " + pid_file + ".part " + pid_file +
                                "; wait",
                            0);
    while (!test_support::exists(pid_file)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const pid_t sleeper = std::stoi(test_support::read_file(pid_file));
    process.kill();
    EXPECT_EQ(process.wait(), -1);
    EXPECT_TRUE(ends_within_seconds(sleeper, 5));
}
