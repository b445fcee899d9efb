#include "foundation/run_directory.h"

#include "test_support/program_test_support.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

using test_support::boot_id;
using test_support::exists;
using test_support::listing;
using test_support::run_directory_name;
using test_support::Scratch_directory;
using test_support::start_ticks;
using test_support::write_file;
using Names = std::vector<std::string>;

namespace {

const std::string program = program_invocation_short_name;

// A child that sleeps until killed.
class Live_child {
public:
    Live_child() : m_pid(fork())
    {
        if (m_pid == 0) {
            pause();
            _exit(0);
        }
    }
    ~Live_child()
    {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid;
};

pid_t reaped_child()
{
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

// Root in a container may be denied new namespaces all the same.
bool may_make_pid_namespace()
{
    if (geteuid() != 0) return false;
    const pid_t child = fork();
    if (child == 0) _exit(unshare(CLONE_NEWPID | CLONE_NEWNS) == 0 ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A run of run_directory_holder in a pid namespace of its own (with its own
// /proc), as a run in a container on this host, holding its run directory
// in a directory until the object goes away.
class Run_in_new_pid_namespace {
public:
    explicit Run_in_new_pid_namespace(const std::string& directory)
    {
        int input[2], output[2];
        if (pipe(input) != 0) return;
        if (pipe(output) != 0) {
            close(input[0]);
            close(input[1]);
            return;
        }
        m_pid = fork();
        if (m_pid == 0) {
            dup2(input[0], STDIN_FILENO);
            dup2(output[1], STDOUT_FILENO);
            for (int descriptor : {input[0], input[1], output[0], output[1]}) close(descriptor);
            execlp("unshare", "unshare", "--pid", "--mount-proc", "--kill-child", RUN_DIRECTORY_HOLDER,
                   directory.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(input[0]);
        close(output[1]);
        m_input = input[1];
        // The holder prints its directory's path once it holds it.
        char buffer[4096];
        ssize_t got = 0;
        while ((got = read(output[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
            if (got > 0) {
                m_path.append(buffer, static_cast<std::size_t>(got));
                if (m_path.back() == '\n') break;
            }
        close(output[0]);
        if (!m_path.empty() && m_path.back() == '\n') m_path.pop_back();
    }
    ~Run_in_new_pid_namespace()
    {
        // At the end of its input the holder removes its directory and ends.
        if (m_input >= 0) close(m_input);
        if (m_pid > 0) waitpid(m_pid, nullptr, 0);
    }
    Run_in_new_pid_namespace(const Run_in_new_pid_namespace&) = delete;
    Run_in_new_pid_namespace& operator=(const Run_in_new_pid_namespace&) = delete;

    // Empty when the run could not be started.
    const std::string& path() const { return m_path; }

private:
    pid_t m_pid = -1;
    int m_input = -1;
    std::string m_path;
};

}  // namespace

TEST(RunDirectory, OnlyDirectoriesOfGoneRunsOfTheProgramAreRemoved)
{
    const std::string boot = boot_id();
    if (boot.empty()) GTEST_SKIP() << "no boot id to judge by";
    for (const auto removal : {Common::Orphan_removal::shell_tool, Common::Orphan_removal::in_process}) {
        SCOPED_TRACE(removal == Common::Orphan_removal::shell_tool ? "by rm" : "in the process");
        Scratch_directory scratch;
        const std::string host = test_support::this_host_name();
        const Live_child live;
        const pid_t gone = reaped_child();
        struct Case {
            const char* label;
            std::string name;
            bool removed;
        };
        const Case cases[] = {
            {"process gone", run_directory_name(program, host, boot, gone, "1234"), true},
            {"process id taken by a later process", run_directory_name(program, host, boot, live.pid(), "1"), true},
            {"earlier boot", run_directory_name(program, host, "0123456789abcdef0123456789abcdef", live.pid(), "1"),
             true},
            {"live run", run_directory_name(program, host, boot, live.pid(), start_ticks(live.pid())), false},
            {"this run", test_support::live_run_directory_name(program), false},
            {"another host", run_directory_name(program, "elsewhere", boot, gone, "1234"), false},
            // The process ids of another namespace are not this run's to judge.
            {"another pid namespace", run_directory_name(program, host, boot, "1", gone, "1234"), false},
            {"another pid namespace, earlier boot",
             run_directory_name(program, host, "0123456789abcdef0123456789abcdef", "1", gone, "1234"), true},
            // Older versions recorded no namespace.
            {"older version", "Tmp+" + program + "+" + host + "+" + boot + "+" + std::to_string(gone) + "+1234+abcdef",
             false},
            {"older version, earlier boot",
             "Tmp+" + program + "+" + host + "+0123456789abcdef0123456789abcdef+" + std::to_string(gone) + "+1234+abcdef",
             true},
            {"another program", run_directory_name("other" + program, host, boot, gone, "1234"), false},
            {"not a run directory", "Tmp" + program + "+" + host, false},
            {"malformed pid", "Tmp+" + program + "+" + host + "+" + boot + "+12x+1+abcdef", false},
            {"plain temporary", "TmpAbc123", false},
        };
        for (const Case& test : cases) std::filesystem::create_directories(scratch / test.name + "/inside");
        // A link inside a removed directory goes with it; what it names stays.
        std::filesystem::create_directory_symlink(scratch / cases[3].name, scratch / cases[0].name + "/link");
        // What merely looks like a gone run's directory is not one.
        write_file(scratch / run_directory_name(program, host, boot, gone, "77"), "a file");
        std::filesystem::create_directory_symlink(scratch / cases[3].name,
                                                  scratch / run_directory_name(program, host, boot, gone, "78"));

        EXPECT_EQ(Common::remove_orphaned_run_directories(scratch.path(), program, removal), 5);
        for (const Case& test : cases) EXPECT_EQ(exists(scratch / test.name), !test.removed) << test.label;
        EXPECT_TRUE(exists(scratch / run_directory_name(program, host, boot, gone, "77")));
        EXPECT_TRUE(exists(scratch / (cases[3].name + "/inside")));
    }
}

TEST(RunDirectory, SharedWhileInUseAndGoneWhenEmpty)
{
    Scratch_directory scratch;
    std::string path;
    {
        const auto first = Common::acquire_run_directory(scratch.path());
        const auto second = Common::acquire_run_directory(scratch / "out.nc");
        path = first->get_path();
        EXPECT_EQ(second->get_path(), path);
        EXPECT_EQ(path.rfind(scratch / ("Tmp+" + program + "+"), 0), 0u) << path;
        EXPECT_EQ(listing(scratch.path()).size(), 1u);
    }
    EXPECT_FALSE(exists(path));
    const auto refused = test_support::thrown_by([&] { Common::acquire_run_directory(scratch / "missing/out.nc"); });
    EXPECT_EQ(refused.body.rfind("Unable to create file \"" + scratch / ("missing/Tmp+" + program + "+"), 0), 0u)
        << refused.body;
    EXPECT_NE(refused.body.find("\nNo such file or directory"), std::string::npos) << refused.body;
}

TEST(RunDirectory, WhatAKilledRunLeftIsRemovedByTheNextRun)
{
    Scratch_directory scratch;
    const pid_t child = fork();
    if (child == 0) {
        const auto directory = Common::acquire_run_directory(scratch.path());
        std::ofstream(directory->get_path() + "/TmpHalfDone") << "partial";
        kill(getpid(), SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(listing(scratch.path()).size(), 2u);

    const auto directory = Common::acquire_run_directory(scratch.path());
    EXPECT_EQ(listing(scratch.path()), Names{directory->get_path().substr(scratch.path().size() + 1)});
}

// Process ids are numbers within one pid namespace: a run in a container on
// this host (the same host name and boot, a pid namespace of its own) and a
// run outside each leave the other's directories alone, the live and the
// gone, and each still removes the gone runs of its own namespace.
TEST(RunDirectory, RunsOfAnotherPidNamespaceAreLeftAlone)
{
    if (!may_make_pid_namespace()) GTEST_SKIP() << "making a pid namespace needs a privileged run";
    const std::string boot = boot_id();
    if (boot.empty()) GTEST_SKIP() << "no boot id to judge by";
    Scratch_directory scratch;
    const std::string holder = "run_directory_holder";
    // Runs of holder in this test's namespace: this process, alive, and a
    // gone one. The run in the new namespace clears the directory first.
    const std::string live = scratch / test_support::live_run_directory_name(holder);
    const std::string gone = scratch / test_support::gone_run_directory_name(holder);
    for (const std::string& path : {live, gone}) std::filesystem::create_directory(path);
    {
        const Run_in_new_pid_namespace contained(scratch.path());
        ASSERT_FALSE(contained.path().empty()) << "no run in a new pid namespace";
        EXPECT_EQ(contained.path().rfind(scratch / ("Tmp+" + holder + "+"), 0), 0u) << contained.path();
        EXPECT_TRUE(exists(live));
        EXPECT_TRUE(exists(gone));

        EXPECT_EQ(Common::remove_orphaned_run_directories(scratch.path(), holder), 1);
        EXPECT_TRUE(exists(contained.path()));
        EXPECT_TRUE(exists(live));
        EXPECT_FALSE(exists(gone));
    }
    EXPECT_EQ(listing(scratch.path()), Names{live.substr(scratch.path().size() + 1)});
}
