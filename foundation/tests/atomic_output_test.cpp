/*
 * Tests Common::Atomic_output, which hands out a temporary path in a "Tmp+" run directory beside
 * the final path (or in a given directory). On commit it flushes the file, renames it over the
 * final path, then flushes the directory. Sync_spy is passed in as the output's sync function and
 * records, for each flush, the path behind the descriptor and what the final path held at that
 * moment, which proves the flush-rename-flush order. Other tests cover the resulting mode, outputs
 * dropped before commit, failures with their texts and traces, and staging across file systems.
 */
#include "foundation/atomic_output.h"

#include "foundation/path_utilities.h"
#include "foundation/user_message.h"
#include "test_support/program_test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>

using test_support::exists;
using test_support::listing;
using test_support::read_file;
using test_support::Scratch_directory;
using test_support::thrown_by;
using test_support::Umask;
using test_support::write_file;
using Names = std::vector<std::string>;

namespace {

// A stand-in for fsync that records what it was given to flush and what the
// final path held at that moment, then flushes for real.
class Sync_spy {
public:
    // One recorded flush: the path behind the descriptor, and the final path's content, or
    // "(none)" when no regular file was there.
    struct Call {
        std::string target;  // the path the descriptor was opened on
        std::string final_content;
    };

    // A nonzero failure is an errno value that every call then reports instead of flushing.
    explicit Sync_spy(std::string final_path, int failure = 0)
        : m_state(std::make_shared<State>(State{std::move(final_path), failure, {}}))
    {
    }

    // The returned function captures the shared state by value, so the copy held by an
    // Atomic_output records into the same list this spy reads back.
    std::function<int(int)> function() const
    {
        return [state = m_state](int descriptor) {
            std::error_code error;
            // /proc/self/fd/N is a symbolic link to the file the descriptor refers to; if reading
            // it fails, the target is empty and the call is still recorded.
            const auto target = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(descriptor), error);
            state->calls.push_back(
                {target.string(), exists(state->final_path) && std::filesystem::is_regular_file(state->final_path)
                                      ? read_file(state->final_path)
                                      : "(none)"});
            // Fails the way fsync does, with errno set and -1 returned, and skips the real flush.
            if (state->failure != 0) {
                errno = state->failure;
                return -1;
            }
            return ::fsync(descriptor);
        };
    }
    const std::vector<Call>& calls() const { return m_state->calls; }

private:
    // Held through shared_ptr so the spy and every copy of its function share one list of calls,
    // even after the output is destroyed.
    struct State {
        std::string final_path;
        int failure;
        std::vector<Call> calls;
    };
    std::shared_ptr<State> m_state;
};

// Masking with 07777 keeps the permission and special bits and drops the file type; a failed stat
// gives 0, which matches none of the expected modes.
mode_t permissions(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

}  // namespace

TEST(AtomicOutput, BytesAndModeReachTheFinalPathFlushedOnlyOnCommit)
{
    // old_mode is set with chmod on an "old" file before the output is made.
    struct Case {
        const char* what;
        mode_t mask;
        Common::Output_mode mode;
        mode_t old_mode;  // 0: no file at the final path
        mode_t expected;
    };
    // Traced: new_file with mask 027 gives 0666 & ~027 = 0640 and ignores an old file's 0600;
    // fixed(0664) ignores mask 077; of_replaced_file keeps 0620, and with no old file falls back
    // to the new-file mode 0640.
    const Case cases[] = {
        {"new file, mask applied", 027, Common::Output_mode::new_file(), 0, 0640},
        {"new file over an old one", 002, Common::Output_mode::new_file(), 0600, 0664},
        {"fixed, whatever the mask", 077, Common::Output_mode::fixed(0664), 0, 0664},
        {"kept from the replaced file", 022, Common::Output_mode::of_replaced_file(), 0620, 0620},
        {"nothing to keep: a new file's", 027, Common::Output_mode::of_replaced_file(), 0, 0640},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch_directory scratch;
        const std::string final_path = scratch / "out.dat";
        if (c.old_mode != 0) {
            write_file(final_path, "old");
            ASSERT_EQ(::chmod(final_path.c_str(), c.old_mode), 0);
        }
        // Sets the process creation mask for this case; the next check confirms that
        // Common::file_creation_mask reads back the same value.
        const Umask mask(c.mask);
        EXPECT_EQ(Common::file_creation_mask(), c.mask);
        Sync_spy spy(final_path);
        std::string temporary;
        {
            Common::Atomic_output output(final_path, {.mode = c.mode, .sync = spy.function()});
            temporary = output.path();
            // In this run's own directory beside the final path.
            EXPECT_EQ(temporary.rfind(scratch / "Tmp+", 0), 0u) << temporary;
            EXPECT_EQ(Common::basename(temporary).rfind("Tmp", 0), 0u) << temporary;
            write_file(temporary, "new bytes");
            // Until commit, the final path keeps its old bytes or stays absent.
            EXPECT_EQ(exists(final_path) ? read_file(final_path) : "(none)", c.old_mode != 0 ? "old" : "(none)");
            output.commit();
            // Commit renamed the temporary file away, so nothing is left at its path.
            EXPECT_FALSE(exists(temporary));
        }
        EXPECT_EQ(read_file(final_path), "new bytes");
        EXPECT_EQ(permissions(final_path), c.expected);
        EXPECT_EQ(listing(scratch.path()), Names{"out.dat"});
        // The file is flushed before the rename, the directory after it.
        ASSERT_EQ(spy.calls().size(), 2u);
        // The first flush is on the temporary file while the final path still holds its old
        // content, so it comes before the rename.
        EXPECT_EQ(spy.calls()[0].target, temporary);
        EXPECT_EQ(spy.calls()[0].final_content, c.old_mode != 0 ? "old" : "(none)");
        // The second flush is on the scratch directory and sees the new bytes, so it comes after
        // the rename.
        EXPECT_EQ(spy.calls()[1].target, scratch.path());
        EXPECT_EQ(spy.calls()[1].final_content, "new bytes");
    }
}

TEST(AtomicOutput, AnOutputNeverCommittedLeavesNothingAndTheOldFileAsItWas)
{
    Scratch_directory scratch;
    const std::string final_path = scratch / "out.dat";
    write_file(final_path, "old");
    {
        Common::Atomic_output written(final_path, {.name_stem = "out.dat."});
        // name_stem takes the place of "Tmp" in the basename: the 8-character stem plus 6 more
        // characters, 14 in all.
        EXPECT_EQ(Common::basename(written.path()).rfind("out.dat.", 0), 0u) << written.path();
        EXPECT_EQ(Common::basename(written.path()).size(), 14u) << written.path();
        write_file(written.path(), "abandoned");
        // A writer whose library creates the file anew removes the empty
        // one first; a failure before it made the file leaves nothing.
        Common::Atomic_output removed(scratch / "other.dat");
        // The temporary file already exists once the output is constructed, so unlink succeeds.
        ASSERT_EQ(::unlink(removed.path().c_str()), 0);
        Common::Atomic_output staged(final_path);
        write_file(staged.path(), "staged only");
        // Staging without commit leaves the final path holding "old".
        staged.stage();
        // All three outputs share one run directory in this scratch directory.
        EXPECT_EQ(listing(scratch.path()).size(), 4u);  // the run's directory, two files in it, out.dat
    }
    // Destroying the three outputs removed the run directory and every temporary file, and left
    // the old out.dat untouched.
    EXPECT_EQ(listing(scratch.path()), Names{"out.dat"});
    EXPECT_EQ(read_file(final_path), "old");
}

TEST(AtomicOutput, FailuresLeaveTheFinalPathAsItWasAndNothingBehind)
{
    Scratch_directory scratch;
    const std::string final_path = scratch / "out.dat";
    write_file(final_path, "old");

    // A flush that fails (a full disk, an input/output error) stops the
    // commit before the rename.
    {
        Sync_spy failing(final_path, EIO);
        Common::Atomic_output output(final_path, {.sync = failing.function()});
        write_file(output.path(), "new");
        const auto thrown = thrown_by([&] { output.commit(); });
        // The default wording quotes the temporary path, then adds a newline and the description
        // of the errno value.
        EXPECT_EQ(thrown.body, "Unable to write to file \"" + output.path() + "\"\n" + error_number_description(EIO));
        // A helper beneath the system's operations: reported under theirs.
        EXPECT_TRUE(thrown.trace.empty());
        EXPECT_EQ(read_file(final_path), "old");

        // sync_failure builds the first line from the file path, ignoring its second argument; the
        // errno description is still appended.
        Common::Atomic_output worded(final_path, {.sync_failure = [](const std::string& file, const std::string&) {
                                                      return "Couldn't write file " + file;
                                                  },
                                                  .sync = failing.function()});
        EXPECT_EQ(thrown_by([&] { worded.commit(); }).body,
                  "Couldn't write file " + worded.path() + "\n" + error_number_description(EIO));
    }
    // Both failed outputs removed their temporary files and run directory when destroyed.
    EXPECT_EQ(listing(scratch.path()), Names{"out.dat"});

    // A rename that fails: in the default words, or in the writer's own.
    const std::string blocked = scratch / "blocked";
    // blocked becomes a non-empty directory, so renaming a regular file onto it fails with EISDIR.
    write_file(blocked + "/inside", "x");
    {
        Common::Atomic_output plain(blocked);
        const auto thrown = thrown_by([&] { plain.commit(); });
        EXPECT_EQ(thrown.body, "Unable to rename file \"" + plain.path() + "\" to \"" + blocked + "\"\n" +
                                   error_number_description(EISDIR));
        // rename_failure receives the temporary path and the final path; its text replaces the
        // default first line.
        Common::Atomic_output worded(blocked, {.rename_failure = [](const std::string& file, const std::string& to) {
                                         return "Unable to move " + file + " to " + to;
                                     }});
        EXPECT_EQ(thrown_by([&] { worded.commit(); }).body,
                  "Unable to move " + worded.path() + " to " + blocked + "\n" + error_number_description(EISDIR));
    }
    // The listing is recursive: the failed renames left blocked as it was and nothing else.
    EXPECT_EQ(listing(scratch.path()), (Names{"blocked", "blocked/inside", "out.dat"}));

    // A final path whose directory is gone is reported before anything moves.
    Scratch_directory elsewhere;
    {
        // The temporary file goes in elsewhere, but the final path's parent does not exist; commit
        // reports that parent and moves nothing.
        Common::Atomic_output output(scratch / "gone/out.dat", {.directory = elsewhere.path()});
        EXPECT_EQ(thrown_by([&] { output.commit(); }).body, "File \"" + (scratch / "gone") + "\" does not exist");
    }
    EXPECT_EQ(listing(elsewhere.path()), Names{});
}

// An output standing in for a temporary file moved into place carries their
// names: the temporary file's where it cannot be made, the move's where it
// cannot be put in place. Otherwise it adds none.
TEST(AtomicOutput, StandingInForATemporaryFileAndItsMoveItCarriesTheirNames)
{
    Scratch_directory scratch;
    const std::string blocked = scratch / "blocked";
    write_file(blocked + "/inside", "x");
    // Outermost first.
    const Names temporary_file = {"Common::Temporary_file::Temporary_file", "Common::Temporary_file::create_file"};
    const Names move = {"Common::move_file_directory"};
    struct Case {
        const char* what;
        std::function<void(bool traced)> failing;
        Names trace;  // when traced
    };
    const Case cases[] = {
        {"an empty final path", [](bool traced) {
             // Fails inside the constructor, so with the flag set it reports as the temporary
             // file's creation.
             Common::Atomic_output output("", {.traced_as_temporary_file_and_move = traced});
         },
         temporary_file},
        {"a directory that is not there",
         [&](bool traced) {
             Common::Atomic_output output(scratch / "out.dat", {.directory = scratch / "gone/deeper",
                                                                .traced_as_temporary_file_and_move = traced});
         },
         temporary_file},
        {"a flush that fails on staging",
         [&](bool traced) {
             Sync_spy failing(scratch / "out.dat", EIO);
             Common::Atomic_output output(scratch / "out.dat",
                                          {.sync = failing.function(), .traced_as_temporary_file_and_move = traced});
             // Staging flushes, so the failing sync throws from stage, which reports as the move.
             output.stage();
         },
         move},
        // Named once, though the commit stages first.
        {"a rename that fails", [&](bool traced) {
             Common::Atomic_output output(blocked, {.traced_as_temporary_file_and_move = traced});
             output.commit();
         },
         move},
    };
    // Each failure runs twice: with the flag set its names appear in the trace, with it clear the
    // trace is empty.
    for (const Case& c : cases) {
        EXPECT_EQ(thrown_by([&] { c.failing(true); }).trace, c.trace) << c.what;
        EXPECT_EQ(thrown_by([&] { c.failing(false); }).trace, Names{}) << c.what;
    }
    // No failure left a file or run directory behind.
    EXPECT_EQ(listing(scratch.path()), (Names{"blocked", "blocked/inside"}));
}

// Needs /dev/shm and the build tree on different devices, so the temporary file and the final path
// sit on separate file systems.
class AtomicOutputAcrossFileSystems : public testing::Test {
protected:
    void SetUp() override
    {
        struct stat shm {}, build {};
        // Skips when either stat fails or both share an st_dev, since then no cross-device move
        // would happen.
        if (stat("/dev/shm", &shm) != 0 || stat(TOLVA_BINARY_DIR, &build) != 0 || shm.st_dev == build.st_dev)
            GTEST_SKIP() << "/dev/shm and the build tree are on one file system";
        memory = std::make_unique<Scratch_directory>("/dev/shm");
        disk = std::make_unique<Scratch_directory>(TOLVA_BINARY_DIR);
    }
    std::unique_ptr<Scratch_directory> memory;
    std::unique_ptr<Scratch_directory> disk;
};

TEST_F(AtomicOutputAcrossFileSystems, ACopyBesideTheFinalPathIsFlushedAndRenamed)
{
    // Both orphan-removal settings must give the same result.
    for (const auto tools : {Common::Orphan_removal::shell_tool, Common::Orphan_removal::in_process}) {
        SCOPED_TRACE(tools == Common::Orphan_removal::shell_tool ? "cp" : "in process");
        const std::string final_path = *disk / "out.dat";
        write_file(final_path, "old");
        const Umask mask(027);
        Sync_spy spy(final_path);
        {
            // With the temporary file in /dev/shm, commit cannot rename across devices; it copies
            // the bytes into a run directory beside the final path and renames that copy.
            Common::Atomic_output output(final_path,
                                         {.directory = memory->path(), .tools = tools, .sync = spy.function()});
            EXPECT_EQ(output.path().rfind(*memory / "Tmp+", 0), 0u) << output.path();
            // 3 << 20 is 3145728 'x' bytes, then "end": 3145731 bytes in all, compared whole after
            // the copy.
            write_file(output.path(), std::string(3 << 20, 'x') + "end");
            output.commit();
        }
        EXPECT_EQ(read_file(final_path), std::string(3 << 20, 'x') + "end");
        // 0666 under mask 027 gives the new-file mode 0640 on the copy too.
        EXPECT_EQ(permissions(final_path), 0640u);
        EXPECT_EQ(listing(memory->path()), Names{});
        EXPECT_EQ(listing(disk->path()), Names{"out.dat"});
        // What was flushed and renamed is the copy beside the final path.
        ASSERT_EQ(spy.calls().size(), 2u);
        EXPECT_EQ(spy.calls()[0].target.rfind(*disk / "Tmp+", 0), 0u) << spy.calls()[0].target;
        // The copy is flushed while the final path still holds "old", so before its rename.
        EXPECT_EQ(spy.calls()[0].final_content, "old");
        EXPECT_EQ(spy.calls()[1].target, disk->path());
    }

    // Staged across but never committed: nothing on either side.
    {
        // Staging copies the file across but does not rename it.
        Common::Atomic_output output(*disk / "out.dat", {.directory = memory->path()});
        write_file(output.path(), "never");
        output.stage();
        EXPECT_EQ(listing(disk->path()).size(), 3u);  // out.dat, the run's directory and the copy in it
    }
    EXPECT_EQ(listing(memory->path()), Names{});
    EXPECT_EQ(listing(disk->path()), Names{"out.dat"});
    // The final path keeps the last committed content, (3 << 20) + 3 bytes, not "never".
    EXPECT_EQ(read_file(*disk / "out.dat").size(), (3u << 20) + 3);
}
