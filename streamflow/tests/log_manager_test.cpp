#include "streamflow/log_manager.h"

#include "fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using test_support::read_file;
using test_support::write_file;

namespace {

// A test environment whose PP_LOGS directory is a fresh scratch directory.
class Processed_list : public testing::Test {
protected:
    Processed_list() : environment(EnvironDesc::TEST)
    {
        environment.setprefix(scratch.path());
        std::filesystem::create_directory(logs());
    }

    std::string logs() const { return scratch.path() + "/pp_logs"; }
    std::string list() const { return logs() + "/audit.log"; }
    std::vector<std::string> files_in_logs() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(logs()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    test_support::Message_capture capture;
    test_support::Scratch_directory scratch;
    Environment_interface environment;
};

// Runs in a child process: loads the list as an unprivileged user.
void load_as_another_user(const Environment_interface& environment)
{
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) std::_Exit(2);
    Log_manager log("audit", "audit.log", environment);
    std::_Exit(log.processed_files().empty() ? 0 : 3);
}

// Runs in a child process: trims the list while files may grow to 64 bytes
// only, far less than the kept entries, so the write kills the process.
void trim_with_small_file_limit(const Environment_interface& environment)
{
    Log_manager log("audit", "audit.log", environment);
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    const rlimit small_files{64, 64};
    setrlimit(RLIMIT_FSIZE, &small_files);
    log.truncate_log_file("20190101");
    std::_Exit(0);
}

// Whether a process waits for an exclusive flock on the file with this inode,
// as the kernel lists it in /proc/locks ("->" marks a blocked request).
bool flock_awaited(ino_t inode)
{
    std::string waiter = ":";
    waiter += std::to_string(inode) + " ";
    for (int round = 0; round < 2000; ++round) {
        std::ifstream locks("/proc/locks");
        for (std::string line; std::getline(locks, line);)
            if (line.find("-> FLOCK") != std::string::npos && line.find(waiter) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

}  // namespace

TEST_F(Processed_list, MissingListIsCreatedEmpty)
{
    Log_manager log("audit", "audit.log", environment);
    EXPECT_TRUE(std::filesystem::exists(list()));
    EXPECT_EQ(read_file(list()), "");
    EXPECT_TRUE(log.processed_files().empty());
    EXPECT_TRUE(capture.messages().empty());
}

TEST_F(Processed_list, LoadsEveryLineUnchanged)
{
    write_file(list(), "/a/one.nc\n\n  /b/two three.nc ");
    Log_manager log("audit", "audit.log", environment);
    EXPECT_EQ(log.processed_files(), (std::vector<std::string>{"/a/one.nc", "", "  /b/two three.nc "}));
}

TEST_F(Processed_list, MissingLogsDirectoryIsReportedNotThrown)
{
    std::filesystem::remove(logs());
    Log_manager log("audit", "audit.log", environment);
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(capture.messages()[0].body, "Couldn't create file audit.log");
    EXPECT_EQ(capture.messages()[0].trace, std::vector<std::string>{"Log_manager"});
    EXPECT_TRUE(log.processed_files().empty());
    test_support::expect_failure([&] { log.write_processed_files("x.nc"); }, "Couldn't open file " + list());
}

TEST(ProcessedListEnvironment, UnsetLogsVariableIsReported)
{
    test_support::Message_capture capture;
    unsetenv("PP_LOGS");
    Log_manager log("audit", "audit.log", Environment_interface(EnvironDesc::OPERATIONAL));
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(capture.messages()[0].body, "Environment variable \"PP_LOGS\" not found");
    EXPECT_EQ(capture.messages()[0].trace, std::vector<std::string>{"Log_manager"});
    EXPECT_EQ(log.list_path(), "");
}

TEST_F(Processed_list, AppendsAndFindsBySubstring)
{
    write_file(list(), "/data/rfc/abc.hbq.t20190101.nc\n");
    Log_manager log("audit", "audit.log", environment);
    EXPECT_TRUE(log.file_processed("abc.hbq.t20190101.nc"));
    EXPECT_FALSE(log.file_processed("xyz.nc"));

    log.write_processed_files("/data/rfc/xyz.nc");
    EXPECT_TRUE(log.file_processed("xyz.nc"));
    log.write_processed_files(std::vector<std::string>{"p.nc", "q.nc"});
    EXPECT_EQ(read_file(list()), "/data/rfc/abc.hbq.t20190101.nc\n/data/rfc/xyz.nc\np.nc\nq.nc\n");
    EXPECT_TRUE(log.file_processed("q.nc"));

    // What the file holds is what a new run finds.
    Log_manager later("audit", "audit.log", environment);
    EXPECT_EQ(later.processed_files(), log.processed_files());
}

TEST_F(Processed_list, AppendsOnANewLineAfterALastEntryWithoutLineFeed)
{
    write_file(list(), "/d/x.nc\nz");
    Log_manager log("audit", "audit.log", environment);
    log.write_processed_files("/d/foo.nc.gz");
    EXPECT_EQ(read_file(list()), "/d/x.nc\nz\n/d/foo.nc.gz\n");
    Log_manager later("audit", "audit.log", environment);
    EXPECT_EQ(later.processed_files(), (std::vector<std::string>{"/d/x.nc", "z", "/d/foo.nc.gz"}));
    EXPECT_EQ(later.processed_files(), log.processed_files());
}

// Two runs that found one file unrecorded and both audited it record it
// once; each takes up what the other recorded.
TEST_F(Processed_list, TwoRunsRecordAFileOnce)
{
    write_file(list(), "/d/a.nc");
    Log_manager first("audit", "audit.log", environment);
    Log_manager second("audit", "audit.log", environment);
    first.write_processed_files("/d/x.nc");
    second.write_processed_files("/d/x.nc");
    first.write_processed_files(std::vector<std::string>{"/d/y.nc", "/d/x.nc", "/d/y.nc"});
    second.write_processed_files("/d/z.nc");
    EXPECT_EQ(read_file(list()), "/d/a.nc\n/d/x.nc\n/d/y.nc\n/d/z.nc\n");
    EXPECT_EQ(second.processed_files(), (std::vector<std::string>{"/d/a.nc", "/d/x.nc", "/d/y.nc", "/d/z.nc"}));
    // A name inside a longer entry is another file, and is recorded.
    second.write_processed_files("x.nc");
    EXPECT_EQ(read_file(list()), "/d/a.nc\n/d/x.nc\n/d/y.nc\n/d/z.nc\nx.nc\n");
}

// A run records under an exclusive lock on the list and reads it again once
// it holds the lock: what another run recorded meanwhile is not recorded
// twice, and a list that trimming replaced meanwhile gets the entry.
TEST_F(Processed_list, RecordingWaitsForTheLockAndReadsTheListAgain)
{
    struct Case {
        const char* name;
        // What the run holding the lock does to the list, through its
        // locked descriptor.
        std::function<void(int descriptor)> meanwhile;
        std::string expected;
    };
    const Case cases[] = {
        {"the same file recorded", [](int descriptor) { ASSERT_EQ(write(descriptor, "/d/x.nc\n", 8), 8); },
         "/d/old.nc\n/d/x.nc\n"},
        {"the list replaced",
         [this](int) {
             write_file(logs() + "/new", "/d/kept.nc\n");
             std::filesystem::rename(logs() + "/new", list());
         },
         "/d/kept.nc\n/d/x.nc\n"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        write_file(list(), "/d/old.nc\n");
        Log_manager log("audit", "audit.log", environment);
        const int holder = open(list().c_str(), O_RDWR | O_APPEND);
        ASSERT_EQ(flock(holder, LOCK_EX), 0);
        struct stat status {};
        fstat(holder, &status);

        std::thread recording([&] { log.write_processed_files("/d/x.nc"); });
        EXPECT_TRUE(flock_awaited(status.st_ino));
        EXPECT_EQ(read_file(list()), "/d/old.nc\n");
        item.meanwhile(holder);
        flock(holder, LOCK_UN);
        close(holder);
        recording.join();
        EXPECT_EQ(read_file(list()), item.expected);
    }
}

TEST_F(Processed_list, NameHoldingALineFeedIsRefused)
{
    Log_manager log("audit", "audit.log", environment);
    test_support::expect_failure([&] { log.write_processed_files("a.nc\nb.nc"); },
                                 "Processed file name holds a line feed: a.nc\\x0ab.nc");
    test_support::expect_failure([&] { log.write_processed_files(std::vector<std::string>{"fine.nc", "a\nb"}); },
                                 "Processed file name holds a line feed: a\\x0ab");
    EXPECT_EQ(read_file(list()), "");
    EXPECT_TRUE(log.processed_files().empty());
}

TEST_F(Processed_list, TrimmingKeepsEntriesDatedAfterTheCutoff)
{
    write_file(list(),
               "/d/a.hbq.t20190102.nc\n"  // next day: kept
               "/d/b.hbq.t20190101.nc\n"  // the cutoff day: dropped
               "/d/c.hbq.t20181231.nc\n"  // earlier: dropped
               "/d/no_marker_20190105.nc\n"
               "/d/d.hbq.t20200301.nc\n"
               "/d/e.hbq.tbad.nc\n"
               "/d/f.hbq.t2019\n");
    Log_manager log("audit", "audit.log", environment);
    log.truncate_log_file("20190101");
    EXPECT_EQ(log.processed_files(), (std::vector<std::string>{"/d/a.hbq.t20190102.nc", "/d/d.hbq.t20200301.nc"}));
    EXPECT_EQ(read_file(list()), "/d/a.hbq.t20190102.nc\n/d/d.hbq.t20200301.nc\n");
    EXPECT_EQ(files_in_logs(), std::vector<std::string>{"audit.log"});
}

// Trimming works on the list as the file holds it, with what other runs
// recorded since this one loaded it, and keeps an entry recorded twice once.
TEST_F(Processed_list, TrimmingTakesUpNewEntriesAndDropsRepeatedOnes)
{
    write_file(list(), "/d/a.hbq.t20190102.nc\n/d/a.hbq.t20190102.nc\n/d/b.hbq.t20190103.nc\n");
    Log_manager log("audit", "audit.log", environment);
    Log_manager other("audit", "audit.log", environment);
    other.write_processed_files("/d/c.hbq.t20190104.nc");
    write_file(list(), read_file(list()) + "/d/b.hbq.t20190103.nc\n");
    log.truncate_log_file("20190101");
    const std::vector<std::string> kept{"/d/a.hbq.t20190102.nc", "/d/b.hbq.t20190103.nc", "/d/c.hbq.t20190104.nc"};
    EXPECT_EQ(log.processed_files(), kept);
    EXPECT_EQ(read_file(list()), "/d/a.hbq.t20190102.nc\n/d/b.hbq.t20190103.nc\n/d/c.hbq.t20190104.nc\n");
}

TEST_F(Processed_list, TrimmingAnEmptyListLeavesAnEmptyFile)
{
    Log_manager log("audit", "audit.log", environment);
    log.truncate_log_file("20190101");
    EXPECT_EQ(read_file(list()), "");
}

TEST_F(Processed_list, ClearEmptiesListAndFile)
{
    write_file(list(), "a\nb\n");
    Log_manager log("audit", "audit.log", environment);
    log.clear_log_file();
    EXPECT_TRUE(log.processed_files().empty());
    EXPECT_EQ(read_file(list()), "");
}

// A list that cannot be read for a moment (here: a run under another user
// while the list's mode lets it write but not read) keeps its content.
TEST_F(Processed_list, ContentSurvivesAnUnreadableMoment)
{
    const std::string content = "/d/a.hbq.t20190102.nc\n/d/b.hbq.t20190103.nc\n";
    write_file(list(), content);
    chmod(scratch.path().c_str(), 0711);
    chmod(logs().c_str(), 0711);
    chmod(list().c_str(), 0222);
    EXPECT_EXIT(load_as_another_user(environment), testing::ExitedWithCode(0), "");
    chmod(list().c_str(), 0644);
    EXPECT_EQ(read_file(list()), content);
}

// A run killed while it writes the trimmed list leaves the old list whole.
TEST_F(Processed_list, ContentSurvivesACrashDuringTrimming)
{
    std::string content;
    for (int day = 10; day < 28; ++day) content += "/data/rfc/region.hbq.t201902" + std::to_string(day) + ".nc\n";
    write_file(list(), content);
    EXPECT_EXIT(trim_with_small_file_limit(environment), testing::KilledBySignal(SIGXFSZ), "");
    EXPECT_EQ(read_file(list()), content);
}
