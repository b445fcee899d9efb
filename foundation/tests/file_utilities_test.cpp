/*
 * Tests the helpers that remove, copy, move and compress files and directories. Most tests use
 * names built to be misread by a shell or by a tool's option parser, and list the scratch
 * directory to show nothing else appeared. Copies keep content, mode and modification time. Moves
 * within one file system are renames; moves across file systems copy to a temporary name beside
 * the destination and rename it into place, and if the copy fails both paths stay as they were.
 * Working_directory and Spy_cp change process-wide state, the working directory and PATH, and
 * restore it on destruction.
 */
#include "foundation/file_utilities.h"
#include "foundation/file_move.h"

#include "foundation/string_utilities.h"
#include "test_support/program_test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

using test_support::exists;
using test_support::listing;
using test_support::read_file;
using test_support::Scratch_directory;
using test_support::thrown_by;
using test_support::write_file;
using Names = std::vector<std::string>;

namespace {

// Everything the shell or a tool could misread: a leading "-", blanks, quotes
// of every kind, command substitutions, a variable, a backslash, a new line.
const std::string hostile = "-rf it's \"q\" $(touch pwned) `touch pwned2` $HOME \\ \nend";
// Used as a copy or move destination; its leading dash and command substitution must reach the
// file system as plain characters.
const std::string hostile_copy = "-copy 'x' $(touch pwned3)";

// Runs a test body inside a directory so that relative names (and anything
// a shell might run by mistake) land there.
class Working_directory {
public:
    // The current directory is saved before changing it, so the destructor can return there; a
    // failing chdir throws, and no destructor runs.
    explicit Working_directory(const std::string& path) : m_previous(std::filesystem::current_path())
    {
        if (chdir(path.c_str()) != 0) throw std::runtime_error("chdir " + path);
    }
    ~Working_directory() { [[maybe_unused]] int ignored = chdir(m_previous.c_str()); }

private:
    std::string m_previous;
};

// Puts a stand-in cp first on the search path: it records the destination it
// was given and the content of the final path at that moment, then either
// runs the real cp or fails half-way, leaving a partial copy as a cp killed
// by a full disk would.
class Spy_cp {
public:
    // The script takes its last argument as the destination and the one before it as the source.
    // It logs the destination, the final path's content if that path exists, and a blank line. It
    // then either runs /bin/cp with the same arguments, or makes a partial copy (an empty
    // directory, or a file's first two bytes) and exits with status 1.
    Spy_cp(const Scratch_directory& where, const std::string& final_path, bool fail) : m_log(where / "cp.log")
    {
        std::filesystem::create_directory(where / "bin");
        const std::string script = where / "bin/cp";
        write_file(script,
                   "#!/bin/sh\n"
                   "eval \"source=\\${$(($# - 1))}\"; eval \"target=\\${$#}\"\n"
                   "printf '%s\\n' \"$target\" >> '" + m_log + "'\n"
                   "if [ -e '" + final_path + "' ]; then cat -- '" + final_path + "' >> '" + m_log + "'; fi\n"
                   "printf '\\n' >> '" + m_log + "'\n" +
                   (fail ? "if [ -d \"$source\" ]; then mkdir -- \"$target\";\n"
                           "else head -c 2 -- \"$source\" > \"$target\"; fi\n"
                           "exit 1\n"
                         : "exec /bin/cp \"$@\"\n"));
        // The script is made executable and its directory put before the existing PATH, so a cp
        // looked up through PATH finds it first; the destructor puts the saved PATH back.
        chmod(script.c_str(), 0755);
        m_path = getenv("PATH");
        setenv("PATH", (where / "bin:" + m_path).c_str(), 1);
    }
    ~Spy_cp() { setenv("PATH", m_path.c_str(), 1); }
    // Per call: the destination given to cp, then the final path's content then.
    std::string log() const { return exists(m_log) ? read_file(m_log) : ""; }

private:
    std::string m_log;
    std::string m_path;
};

// Whole-second modification time; a failed stat leaves the zero-initialized value.
time_t modification_time(const std::string& path)
{
    struct stat status {};
    stat(path.c_str(), &status);
    return status.st_mtime;
}

}  // namespace

// Removes a file and a whole tree whose names start with a dash and hold quotes and substitutions,
// plus a path that never existed, which is not an error; only keep remains.
TEST(RemoveFileDirectory, HostileNamesAndMissingPaths)
{
    Scratch_directory scratch;
    Working_directory inside(scratch.path());
    write_file(hostile, "data");
    write_file("keep", "kept");
    std::filesystem::create_directories(hostile_copy + "/sub");
    write_file(hostile_copy + "/sub/f", "x");

    Common::remove_file_directory(hostile);
    Common::remove_file_directory(hostile_copy);
    Common::remove_file_directory("never there");
    EXPECT_EQ(listing(scratch.path()), Names{"keep"});
}

TEST(CopyFileDirectory, HostileNamesKeepContentModeAndTime)
{
    Scratch_directory scratch;
    Working_directory inside(scratch.path());
    write_file(hostile, "payload");
    chmod(hostile.c_str(), 0640);
    // Access and modification times are set to one whole second, so the copy's time can be
    // compared exactly.
    const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    utimensat(AT_FDCWD, hostile.c_str(), times, 0);

    // The copy must carry the 0640 mode and the set time rather than the mask's default and the
    // current time.
    Common::copy_file_directory(hostile, hostile_copy);
    EXPECT_EQ(read_file(hostile_copy), "payload");
    EXPECT_EQ(read_file(hostile), "payload");
    EXPECT_EQ(test_support::permissions(hostile_copy), 0640u);
    EXPECT_EQ(modification_time(hostile_copy), 1000000000);

    // A tree, then a file into an existing directory under its own name.
    std::filesystem::create_directories("tree/sub");
    write_file("tree/sub/f", "leaf");
    // A directory is copied with everything below it, to a destination whose name begins with a
    // dash.
    Common::copy_file_directory("tree", "-tree copy");
    EXPECT_EQ(read_file("-tree copy/sub/f"), "leaf");
    // Copying a file onto an existing directory puts it inside, under the source's own name.
    Common::copy_file_directory(hostile, "-tree copy");
    EXPECT_EQ(read_file("-tree copy/" + hostile), "payload");

    // Onto itself: nothing happens.
    Common::copy_file_directory(hostile, hostile);
    EXPECT_EQ(read_file(hostile), "payload");

    EXPECT_EQ(listing(scratch.path()), (Names{hostile_copy, hostile, "-tree copy", "-tree copy/" + hostile,
                                        "-tree copy/sub", "-tree copy/sub/f", "tree", "tree/sub", "tree/sub/f"}));
}

TEST(CopyFileDirectory, RefusedRequests)
{
    Scratch_directory scratch;
    write_file(scratch / "f", "x");
    struct Case {
        std::string source, destination, body;
    };
    // Empty paths are refused first. A missing source, or a missing parent of the destination, is
    // named in the message. In every case the trace starts at copy_file_directory and nothing is
    // created.
    const std::vector<Case> cases = {
        {"", scratch / "d", "Path must be nonempty for \"source and destination\""},
        {scratch / "f", "", "Path must be nonempty for \"source and destination\""},
        {scratch / "missing", scratch / "d", "File \"" + scratch / "missing" + "\" does not exist"},
        {scratch / "f", scratch / "no/d", "File \"" + scratch / "no" + "\" does not exist"},
    };
    for (const auto& c : cases) {
        const auto thrown = thrown_by([&] { Common::copy_file_directory(c.source, c.destination); });
        EXPECT_EQ(thrown.body, c.body);
        EXPECT_EQ(thrown.trace.front(), "Common::copy_file_directory");
    }
    EXPECT_EQ(listing(scratch.path()), Names{"f"});
}

TEST(CopyFileDirectory, FailingCopyIsAnError)
{
    // cp refuses to put a directory over a regular file; the destination
    // still exists afterwards, so only cp's status shows the failure, and
    // only its words say why: they follow on lines of their own.
    Scratch_directory scratch;
    std::filesystem::create_directory(scratch / "dir");
    write_file(scratch / "dir/f", "x");
    write_file(scratch / "file", "old");
    const auto thrown = thrown_by([&] { Common::copy_file_directory(scratch / "dir", scratch / "file"); });
    const std::string status_line = "Unable to copy file \"" + scratch / "dir" + "\" to \"" + scratch / "file" +
                                    "\": cp ended with status 1\n";
    // cp's own message is checked only by its prefix and by containing the destination path.
    EXPECT_EQ(thrown.body.substr(0, status_line.size()), status_line) << thrown.body;
    EXPECT_EQ(thrown.body.substr(status_line.size(), 4), "cp: ") << thrown.body;
    EXPECT_NE(thrown.body.find(scratch / "file", status_line.size()), std::string::npos) << thrown.body;
    EXPECT_EQ(read_file(scratch / "file"), "old");
}

TEST(MoveFileDirectory, WithinOneFileSystem)
{
    Scratch_directory scratch;
    Working_directory inside(scratch.path());
    write_file(hostile, "payload");
    write_file(hostile_copy, "replaced");
    // The destination already exists and is replaced by the moved file.
    Common::move_file_directory(hostile, hostile_copy);
    EXPECT_EQ(read_file(hostile_copy), "payload");
    std::filesystem::create_directories("tree/sub");
    Common::move_file_directory("tree", "-moved tree");
    EXPECT_EQ(listing(scratch.path()), (Names{hostile_copy, "-moved tree", "-moved tree/sub"}));

    // A rename that fails leaves both paths as they were.
    std::filesystem::create_directories("full/inside");
    // Renaming onto a non-empty directory fails, and the system's reason follows on its own line.
    const auto thrown = thrown_by([&] { Common::move_file_directory("-moved tree", "full"); });
    EXPECT_EQ(thrown.body, "Unable to rename file \"-moved tree\" to \"full\"\nDirectory not empty");
    EXPECT_EQ(thrown.trace, (Names{"Common::move_file_directory"}));
    EXPECT_EQ(listing(scratch.path()), (Names{hostile_copy, "-moved tree", "-moved tree/sub", "full", "full/inside"}));

    // A missing source gets its own message rather than a rename failure.
    const auto missing = thrown_by([&] { Common::move_file_directory("missing", "x"); });
    EXPECT_EQ(missing.body, "File \"missing\" does not exist");
}

class MoveAcrossFileSystems : public testing::Test {
protected:
    void SetUp() override
    {
        // The fixture needs /dev/shm and the build tree on different devices; an equal st_dev
        // means one file system, and the test is skipped.
        struct stat shm {}, build {};
        if (stat("/dev/shm", &shm) != 0 || stat(TOLVA_BINARY_DIR, &build) != 0 || shm.st_dev == build.st_dev)
            GTEST_SKIP() << "/dev/shm and the build tree are on one file system";
        // The directories are made only after the check, so a skipped test creates none.
        memory = std::make_unique<Scratch_directory>("/dev/shm");
        disk = std::make_unique<Scratch_directory>(TOLVA_BINARY_DIR);
    }
    std::unique_ptr<Scratch_directory> memory;
    std::unique_ptr<Scratch_directory> disk;
};

TEST_F(MoveAcrossFileSystems, FilesAndTreesBothWays)
{
    {
        Working_directory inside(memory->path());
        write_file(hostile, "payload");
        chmod(hostile.c_str(), 0604);
        // The relative source is resolved in memory's directory, and its 0604 mode must survive
        // the copy to the other file system.
        Common::move_file_directory(hostile, *disk / hostile_copy);
    }
    EXPECT_EQ(read_file(*disk / hostile_copy), "payload");
    EXPECT_EQ(test_support::permissions(*disk / hostile_copy), 0604u);

    // Back again over an existing file, with a relative destination.
    write_file(*memory / "older", "old");
    {
        Working_directory inside(disk->path());
        // The relative source now resolves in the disk directory and is moved back over an
        // existing file on the memory side.
        Common::move_file_directory(hostile_copy, *memory / "older");
    }
    EXPECT_EQ(read_file(*memory / "older"), "payload");

    // A tree, and a file into an existing directory under its own name.
    std::filesystem::create_directories(*memory / "tree/sub");
    write_file(*memory / "tree/sub/f", "leaf");
    Common::move_file_directory(*memory / "tree", *disk / "-tree");
    std::filesystem::create_directory(*disk / "box");
    // The destination is an existing directory, so the file lands inside as box/older.
    Common::move_file_directory(*memory / "older", *disk / "box");

    // Every moved source is gone, so the memory side ends empty.
    EXPECT_EQ(listing(memory->path()), Names{});
    EXPECT_EQ(listing(disk->path()), (Names{"-tree", "-tree/sub", "-tree/sub/f", "box", "box/older"}));
    EXPECT_EQ(read_file(*disk / "box/older"), "payload");
}

TEST_F(MoveAcrossFileSystems, CopyIsMadeAsideAndRenamedIntoPlace)
{
    write_file(*memory / "new", "new content");
    write_file(*disk / "final", "old content");
    {
        // The spy lives on the memory side, and its log records what cp was handed and what the
        // final path held at that moment.
        Spy_cp spy(*memory, *disk / "final", false);
        Common::move_file_directory(*memory / "new", *disk / "final");
        const auto lines = Common::split(spy.log(), '\n');
        // A single cp call: one destination line and one content line.
        ASSERT_EQ(lines.size(), 2u) << spy.log();
        // cp wrote to another name in the destination's directory, while the
        // final path still held its old content.
        EXPECT_NE(lines[0], *disk / "final");
        // The temporary name starts with Tmp+ in the destination's own directory, so the final
        // rename stays within one file system.
        EXPECT_EQ(lines[0].rfind(disk->path() + "/Tmp+", 0), 0u) << lines[0];
        EXPECT_EQ(lines[1], "old content");
    }
    // After the rename, the final path holds the new content and no temporary name is left beside
    // it.
    EXPECT_EQ(read_file(*disk / "final"), "new content");
    EXPECT_EQ(listing(disk->path()), Names{"final"});
    // The source was removed; only the spy's own files remain.
    EXPECT_EQ(listing(memory->path()), (Names{"bin", "bin/cp", "cp.log"}));
}

TEST_F(MoveAcrossFileSystems, FailedCopyLeavesBothPathsAsTheyWere)
{
    write_file(*memory / "file", "0123456789");
    std::filesystem::create_directories(*memory / "tree/sub");
    write_file(*disk / "final", "old content");
    // This spy makes a partial copy and then fails, first for a file and then for a tree.
    Spy_cp spy(*memory, *disk / "final", true);
    for (const std::string source : {"file", "tree"}) {
        const auto thrown = thrown_by([&] { Common::move_file_directory(*memory / source, *disk / "final"); });
        EXPECT_EQ(thrown.body.rfind("Unable to copy file \"" + *memory / source + "\" to \"", 0), 0u) << thrown.body;
        EXPECT_EQ(thrown.trace.front(), "Common::move_file_directory");
        // The old destination and its directory listing are unchanged, so the partial copy under
        // the temporary name did not stay behind.
        EXPECT_EQ(read_file(*disk / "final"), "old content");
        EXPECT_EQ(listing(disk->path()), Names{"final"});
    }
    // With nothing at the destination, a failed copy leaves nothing there, and both sources stay
    // in place.
    const auto fresh = thrown_by([&] { Common::move_file_directory(*memory / "file", *disk / "fresh"); });
    EXPECT_EQ(fresh.body.rfind("Unable to copy file \"" + *memory / "file" + "\" to \"", 0), 0u) << fresh.body;
    EXPECT_FALSE(exists(*disk / "fresh"));
    EXPECT_EQ(read_file(*memory / "file"), "0123456789");
    EXPECT_TRUE(exists(*memory / "tree/sub"));
}

// Two outputs brought across first, then renamed into place one right after
// the other; a move never committed leaves its destination as it was.
TEST_F(MoveAcrossFileSystems, StagedMovesReachTheirPlacesOnlyWhenCommitted)
{
    write_file(*memory / "columns", "new columns");
    write_file(*memory / "rows", "new rows");
    write_file(*disk / "columns.nc", "old columns");
    {
        // Constructing each staged move copies the source next to its destination without touching
        // the destination yet.
        Common::Staged_move columns(*memory / "columns", *disk / "columns.nc");
        Common::Staged_move rows(*memory / "rows", *disk / "rows.nc");
        // Both copies wait beside their places, in the run's own directory.
        EXPECT_EQ(read_file(*disk / "columns.nc"), "old columns");
        EXPECT_FALSE(exists(*disk / "rows.nc"));
        // Each commit renames its copy into place, one right after the other.
        columns.commit();
        rows.commit();
    }
    EXPECT_EQ(read_file(*disk / "columns.nc"), "new columns");
    EXPECT_EQ(read_file(*disk / "rows.nc"), "new rows");
    // After commit, the sources are gone and no temporary names remain on the disk side.
    EXPECT_EQ(listing(memory->path()), Names{});
    EXPECT_EQ(listing(disk->path()), (Names{"columns.nc", "rows.nc"}));

    // The next move is destroyed without commit: the destination keeps its content, the copy
    // beside it is removed and the source stays.
    write_file(*memory / "abandoned", "never placed");
    { Common::Staged_move abandoned(*memory / "abandoned", *disk / "columns.nc"); }
    EXPECT_EQ(read_file(*disk / "columns.nc"), "new columns");
    EXPECT_EQ(listing(disk->path()), (Names{"columns.nc", "rows.nc"}));
    EXPECT_EQ(read_file(*memory / "abandoned"), "never placed");
}

TEST(ZipFile, HostileNamesAndSuffix)
{
    Scratch_directory scratch;
    Working_directory inside(scratch.path());
    write_file(hostile, std::string(1000, 'a'));
    write_file(hostile_copy, "b");
    // An empty suffix gives the .gz name. A given suffix is used instead, as plain text, and the
    // substitution in it is not run.
    Common::zip_file(hostile, "");
    Common::zip_file(hostile_copy, "-z $(touch pwned4)");
    EXPECT_EQ(listing(scratch.path()), (Names{hostile_copy + "-z $(touch pwned4)", hostile + ".gz"}));
    // Only the first two bytes are compared, against a fixed header.
    EXPECT_EQ(read_file(hostile + ".gz").substr(0, 2), "\x1f\x8b");

    // A missing file makes the command fail. The message quotes the command line, with the name
    // single-quoted after --, so its leading dash is not read as an option.
    const auto thrown = thrown_by([] { Common::zip_file("-missing", ""); });
    EXPECT_EQ(thrown.body.rfind("Unable to execute \"", 0), 0u) << thrown.body;
    EXPECT_NE(thrown.body.find(" -f -- '-missing'\"\n"), std::string::npos) << thrown.body;
    EXPECT_EQ(thrown.trace, Names{"Common::zip_file"});
}
