#include "programs/regioncut/busy_file.h"

#include "foundation/user_message_output.h"
#include "test_support/program_test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <filesystem>
#include <utility>
#include <vector>

namespace {

void age_file(const std::string& path, int hours)
{
    const time_t then = time(nullptr) - hours * 3600 - 60;
    utimbuf times{then, then};
    ASSERT_EQ(utime(path.c_str(), &times), 0);
}

}  // namespace

TEST(BusyFile, CreatesWithProcessIdAndRemovesOnDestruction)
{
    test_support::Scratch_directory scratch;
    const std::string path = scratch / "busy";
    {
        Busy_file busy(path, 6);
        EXPECT_TRUE(busy.success());
        EXPECT_EQ(test_support::read_file(path), std::to_string(getpid()) + "\n");
        struct stat status {};
        ASSERT_EQ(stat(path.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u);
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(BusyFile, EmptyPathNeedsNoFile)
{
    Busy_file busy("", 6);
    EXPECT_TRUE(busy.success());
}

TEST(BusyFile, LiveFileOfAnotherRunIsLeftAlone)
{
    test_support::Scratch_directory scratch;
    const std::string path = scratch / "busy";
    test_support::write_file(path, "12345\n");
    for (int stale_hours : {6, -1}) {
        Busy_file busy(path, stale_hours);
        EXPECT_FALSE(busy.success());
    }
    age_file(path, 100);
    {
        Busy_file never_stale(path, -1);
        EXPECT_FALSE(never_stale.success());
    }
    EXPECT_EQ(test_support::read_file(path), "12345\n");
}

TEST(BusyFile, StaleFileIsReplacedWithAReport)
{
    // Seven hours against six; a minute against zero, which takes over any
    // older file.
    for (const auto& [age_hours, stale_hours] : {std::pair{7, 6}, {0, 0}}) {
        SCOPED_TRACE(stale_hours);
        test_support::Scratch_directory scratch;
        const std::string path = scratch / "busy";
        test_support::write_file(path, "12345\n");
        age_file(path, age_hours);
        Default_user_message_output output("regioncut-test");
        testing::internal::CaptureStdout();
        {
            Busy_file busy(path, stale_hours);
            EXPECT_TRUE(busy.success());
            EXPECT_EQ(test_support::read_file(path), std::to_string(getpid()) + "\n");
        }
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_NE(printed.find("Function: Busy_file::check_if_busy\nRemoving old busy file \"" + path + "\" from "),
                  std::string::npos)
            << printed;
    }
}

TEST(BusyFile, NeverRemovesASuccessorsFile)
{
    test_support::Scratch_directory scratch;
    const std::string path = scratch / "busy";
    {
        Busy_file busy(path, 6);
        ASSERT_TRUE(busy.success());
        // Another run judged ours stale, removed it and made its own.
        std::filesystem::remove(path);
        test_support::write_file(path, "99999\n");
    }
    EXPECT_EQ(test_support::read_file(path), "99999\n");
}

namespace {

// Starts runs that all try the busy file at once and returns how many got
// it. start: closed by the parent so that every child tries at once; tried:
// a byte from each child once it has tried; release: closed by the parent
// once all have tried, so a holder keeps the file until then.
int holders_of_racing_runs(const std::string& path, int runs)
{
    int start[2], tried[2], release[2];
    if (pipe(start) != 0 || pipe(tried) != 0 || pipe(release) != 0) throw std::runtime_error("pipe failed");
    std::vector<pid_t> children;
    for (int i = 0; i < runs; ++i) {
        const pid_t child = fork();
        if (child == 0) {
            close(start[1]);
            close(tried[0]);
            close(release[1]);
            // The report of a stale file taken over is no part of the race.
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, STDOUT_FILENO);
            char byte = 0;
            (void)!read(start[0], &byte, 1);
            int status = 1;
            {
                Busy_file busy(path, 6);
                if (busy.success()) status = 0;
                (void)!write(tried[1], "x", 1);
                if (status == 0) (void)!read(release[0], &byte, 1);
            }
            _exit(status);
        }
        children.push_back(child);
    }
    close(start[0]);
    close(tried[1]);
    close(release[0]);
    close(start[1]);
    char byte = 0;
    int tries = 0;
    while (tries < runs && read(tried[0], &byte, 1) == 1) ++tries;  // ends early only if a child died
    close(release[1]);
    close(tried[0]);
    EXPECT_EQ(tries, runs);
    int holders = 0;
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) ++holders;
    }
    return holders;
}

}  // namespace

TEST(BusyFile, TwentyRunsAtOnceGiveOneHolder)
{
    test_support::Scratch_directory scratch;
    const std::string path = scratch / "busy";
    EXPECT_EQ(holders_of_racing_runs(path, 20), 1);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Taking over a stale file is the racy step: every run judges it stale, and
// exactly one may replace it, every time.
TEST(BusyFile, TwentyRunsAtAStaleFileGiveOneHolderEveryTime)
{
    test_support::Scratch_directory scratch;
    const std::string path = scratch / "busy";
    for (int trial = 0; trial < 8; ++trial) {
        test_support::write_file(path, "4194304\n");
        age_file(path, 7);
        ASSERT_EQ(holders_of_racing_runs(path, 20), 1) << "trial " << trial;
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}
