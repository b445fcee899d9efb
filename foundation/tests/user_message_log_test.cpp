/*
 * Tests User_message_log, the sink that writes messages to a file. By default each message becomes
 * one line, stamped with the UTC time, host, program name and process id, and written under an
 * exclusive flock. Layout::unlocked_block writes the same block text that the standard output
 * sinks print. The checks cover exact line text, appending, the dropping of notices by quiet
 * sinks, creation modes, the fallback to standard output when the file cannot be opened, waiting
 * on a held lock, and two forked writers sharing one file.
 */
#include "foundation/user_message_log.h"

#include "foundation/date_time.h"
#include "foundation/host_lookup.h"
#include "foundation/string_utilities.h"
#include "test_support/program_test_support.h"

#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fcntl.h>
#include <thread>

using test_support::read_file;
using test_support::Scratch_directory;
using test_support::Umask;
using Layout = User_message_log::Layout;

namespace {

// Names are added innermost first, as a message gains them while unwinding; the formatted text
// lists them outermost first, as the expected texts below show.
Error_message traced_error(const std::string& body, const std::vector<std::string>& innermost_first)
{
    Error_message message(body);
    for (const auto& name : innermost_first) message.add_function_to_trace(name);
    return message;
}

// What follows the time on every line of this process. Texts here are built
// by appending: GCC 12 warns (-Wrestrict, wrongly) on a literal prepended to
// a temporary string.
std::string line_head(const std::string& name)
{
    // The leading space follows the 19-character "%Y-%m-%d %H:%M:%S" stamp, which every comparison
    // here cuts off with substr(19).
    std::string head = " ";
    head += Common::get_hostname() + " " + name + "[" + std::to_string(getpid()) + "]: ";
    return head;
}

}  // namespace

TEST(LogFile, LineByteForByte)
{
    // A zone far from UTC shows that the time is not local.
    setenv("TZ", "Asia/Kolkata", 1);
    struct Case {
        std::vector<std::string> trace;
        std::string body, expected_tail;
    };
    // Traces are given innermost first, so {"A", "B", "main"} is expected as "main: B: A", and a
    // newline in the body stays as it is inside the formatted line.
    const std::vector<Case> cases = {
        {{}, "body", "ERROR: body"},
        {{"A"}, "body", "ERROR: Function: A: body"},
        {{"A", "B", "main"}, "two\nlines", "ERROR: Function: main: B: A: two\nlines"},
    };
    // Only format_message is called on this sink and nothing is output, so the nonexistent path is
    // never opened.
    const User_message_log sink("/nonexistent/log", "prog", true);
    for (const auto& c : cases) {
        const auto before = Time::Date_time::current_time_utc();
        const std::string line = sink.format_message(traced_error(c.body, c.trace));
        const auto after = Time::Date_time::current_time_utc();
        ASSERT_GT(line.size(), 19u);
        // The stamp is parsed back and must lie between current_time_utc readings taken on either
        // side; under Asia/Kolkata, a local stamp would fall hours outside them.
        const Time::Date_time written(line.substr(0, 19), "%Y-%m-%d %H:%M:%S");
        EXPECT_LE(before, written);
        EXPECT_LE(written, after);
        EXPECT_EQ(line.substr(19), line_head("prog") + c.expected_tail);
    }
    // A notification takes the INFO: tag in place of ERROR: and has no Function part.
    EXPECT_EQ(sink.format_message(Notification_message("note")).substr(19), line_head("prog") + "INFO: note");
    // TZ is removed rather than put back, so the test leaves it unset whatever it was before.
    unsetenv("TZ");
}

TEST(LogFile, AppendsOneLinePerMessage)
{
    Scratch_directory scratch;
    const std::string path = scratch / "run.log";
    // Existing content must survive, which shows that the sink appends instead of truncating.
    test_support::write_file(path, "earlier\n");
    // Two sinks on one path: both write errors, but only the verbose one writes notifications.
    User_message_log quiet(path, "prog", false);
    User_message_log verbose(path, "prog", true);
    quiet.output(traced_error("first", {"main"}));
    quiet.output(Notification_message("dropped"));
    verbose.output(Notification_message("kept"));
    // A multi-line body gives one stamped line followed by its raw continuation, so the file holds
    // five lines: "earlier", three stamped lines and "spans".
    quiet.output(traced_error("second\nspans", {}));

    const auto lines = Common::split(read_file(path), '\n');
    ASSERT_EQ(lines.size(), 5u) << read_file(path);
    EXPECT_EQ(lines[0], "earlier");
    EXPECT_EQ(lines[1].substr(19), line_head("prog") + "ERROR: Function: main: first");
    EXPECT_EQ(lines[2].substr(19), line_head("prog") + "INFO: kept");
    EXPECT_EQ(lines[3].substr(19), line_head("prog") + "ERROR: second");
    EXPECT_EQ(lines[4], "spans");
    // Every message ends with a newline, the last one included.
    EXPECT_EQ(read_file(path).back(), '\n');
}

TEST(LogFile, CreationModes)
{
    Scratch_directory scratch;
    // With umask 0 the modes seen are exactly the ones the sink asks for: 0664 for the line layout
    // and 0666 for the block layout.
    Umask mask(0);
    User_message_log(scratch / "line.log", "prog", false).output(Error_message("e"));
    User_message_log(scratch / "block.log", "prog", false, Layout::unlocked_block).output(Error_message("e"));
    EXPECT_EQ(test_support::permissions(scratch / "line.log"), 0664u);
    EXPECT_EQ(test_support::permissions(scratch / "block.log"), 0666u);
}

TEST(LogFile, BlockLayout)
{
    Scratch_directory scratch;
    const std::string path = scratch / "block.log";
    // Block layout: a "Module:" line, the first name on "Function:" with later names indented
    // under it, then the body and a blank line; no time stamp or host appears.
    User_message_log sink(path, "flowranks", false, Layout::unlocked_block);
    sink.output(traced_error("body", {"inner", "main"}));
    sink.output(Notification_message("dropped"));
    sink.output(Error_message("plain"));
    EXPECT_EQ(read_file(path),
              "Module:   flowranks\nFunction: main\n          inner\nbody\n\n"
              "Module:   flowranks\nplain\n\n");
}

TEST(LogFile, UnwritablePathFallsBackToStandardOutput)
{
    Scratch_directory scratch;
    const std::string path = scratch / "missing/run.log";
    // The fallback report is itself a block from output_to_destination, ending in the ENOENT
    // description because the missing directory makes the open fail.
    const std::string failure = "Module:   prog\n"
                                "Function: User_message_log::output_to_destination\n"
                                "Unable to open file \"" + path + "\"\n" + error_number_description(ENOENT) + "\n\n";
    for (const Layout layout : {Layout::locked_line, Layout::unlocked_block}) {
        User_message_log verbose(path, "prog", true, layout);
        testing::internal::CaptureStdout();
        verbose.output(traced_error("lost", {"main"}));
        // Each output tries the open again. The error is reported and then printed as a block; the
        // notice is not printed because the fallback is quiet, but its failed open still is.
        verbose.output(Notification_message("notice"));  // the fallback is not verbose
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  failure + "Module:   prog\nFunction: main\nlost\n\n" + failure);

        // A notice to a quiet sink opens nothing, so nothing fails.
        User_message_log quiet(path, "prog", false, layout);
        testing::internal::CaptureStdout();
        quiet.output(Notification_message("notice"));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }
}

TEST(LogFile, WaitsForTheFileLock)
{
    Scratch_directory scratch;
    const std::string path = scratch / "run.log";
    test_support::write_file(path, "");
    // A second open of the file holds LOCK_EX, so the sink's own exclusive flock must wait until
    // it is released.
    const int holder = open(path.c_str(), O_RDONLY);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    struct stat status {};
    fstat(holder, &status);
    std::string waiter = ":";
    // /proc/locks shows each lock's file as major:minor:inode, so ":<inode> " picks out entries
    // for this file only.
    waiter += std::to_string(status.st_ino) + " ";

    std::thread writer([&] { User_message_log(path, "prog", false).output(Error_message("after")); });
    // The kernel lists a blocked flock with "->"; poll until the writer is one.
    bool blocked = false;
    // Up to 2000 rounds of 5 ms, about ten seconds, before the test gives up on seeing the writer
    // blocked.
    for (int round = 0; round < 2000 && !blocked; ++round) {
        for (const auto& line : Common::split(read_file("/proc/locks"), '\n'))
            if (line.find("-> FLOCK") != std::string::npos && line.find(waiter) != std::string::npos) blocked = true;
        if (!blocked) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(blocked);
    // Nothing has been written while the lock is held elsewhere, so the sink writes only after it
    // gets the lock.
    EXPECT_EQ(read_file(path), "");
    flock(holder, LOCK_UN);
    close(holder);
    // The writer is joined before the final read so that its write has finished.
    writer.join();
    EXPECT_NE(read_file(path).find("ERROR: after\n"), std::string::npos);
}

TEST(LogFile, TwoProcessesLoseAndInterleaveNothing)
{
    Scratch_directory scratch;
    const std::string path = scratch / "shared.log";
    const int lines_each = 1000;
    // Long bodies make each write large enough to tear if it were not locked.
    const std::string padding(3000, 'x');
    std::vector<pid_t> children;
    for (int child = 0; child < 2; ++child) {
        // Each child writes through its own sink and then leaves with _exit, which skips atexit
        // handlers and the test framework's teardown in the child.
        const pid_t pid = fork();
        if (pid == 0) {
            // Separate sinks, so only the file lock keeps them apart.
            User_message_log sink(path, "writer" + std::to_string(child), false);
            for (int i = 0; i < lines_each; ++i)
                sink.output(Error_message(std::to_string(child) + " " + std::to_string(i) + " " + padding));
            _exit(0);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    const auto lines = Common::split(read_file(path), '\n');
    // Exactly 2000 lines means that no line was lost and that no write was torn into extra pieces.
    ASSERT_EQ(lines.size(), 2u * lines_each);
    int next[2] = {0, 0};
    for (const auto& line : lines) {
        // The 10 added to the match position below is the length of "]: ERROR: ", leaving "child
        // index padding".
        const size_t error = line.find("]: ERROR: ");
        ASSERT_NE(error, std::string::npos) << line.substr(0, 80);
        const auto fields = Common::split(line.substr(error + 10), ' ');
        ASSERT_EQ(fields.size(), 3u) << line.substr(0, 80);
        const int child = std::stoi(fields[0]);
        ASSERT_TRUE(child == 0 || child == 1);
        EXPECT_NE(line.find(" writer" + fields[0] + "["), std::string::npos);
        // next[child] counts each writer's lines in order, so a lost, duplicated or reordered line
        // from one child fails here.
        EXPECT_EQ(std::stoi(fields[1]), next[child]++);
        EXPECT_EQ(fields[2], padding);
    }
    EXPECT_EQ(next[0], lines_each);
    EXPECT_EQ(next[1], lines_each);
}
