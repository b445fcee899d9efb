/*
 * Checks the path helpers in Common. It covers how basename and dirname split a path and what each
 * gives for edge cases. It checks the refusals of check_full_path and
 * check_parent_directory_exists, each with its message body and a one-entry trace. It then checks
 * same_file_system, which compares the device of a file with that of the directory a destination
 * names; the cross-device half runs only when /dev/shm and the build tree sit on different
 * devices.
 */
#include "foundation/path_utilities.h"

#include "test_support/program_test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using test_support::thrown_by;

TEST(PathUtilities, BasenameAndDirname)
{
    struct Case {
        std::string path, base, dir;
    };
    // A trailing slash leaves an empty base and a dir without the slash, the root keeps "/" as its
    // dir, and a name with no slash, or an empty path, has "." as its dir.
    const std::vector<Case> cases = {
        {"a/b/c.nc", "c.nc", "a/b"}, {"c.nc", "c.nc", "."}, {"a/b/", "", "a/b"},
        {"/", "", "/"},              {"/c.nc", "c.nc", "/"}, {"", "", "."},
    };
    for (const auto& c : cases) {
        // Streaming the path after each check names the failing case in the report.
        EXPECT_EQ(Common::basename(c.path), c.base) << c.path;
        EXPECT_EQ(Common::dirname(c.path), c.dir) << c.path;
    }
}

TEST(PathUtilities, CheckFullPath)
{
    EXPECT_NO_THROW(Common::check_full_path("/data"));
    struct Case {
        std::string path, body;
    };
    const std::vector<Case> cases = {
        {"/", "Path \"/\" is the root directory"},
        {"data/x", "Path \"data/x\" is not a full pathname"},
        {"", "Path \"\" is not a full pathname"},
    };
    for (const auto& c : cases) {
        // thrown_by runs the lambda and records the body and trace of what it throws; a
        // single-entry trace shows the error is raised in check_full_path itself.
        const auto thrown = thrown_by([&] { Common::check_full_path(c.path); });
        EXPECT_EQ(thrown.body, c.body);
        EXPECT_EQ(thrown.trace, std::vector<std::string>{"Common::check_full_path"});
    }
}

TEST(PathUtilities, CheckParentDirectoryExists)
{
    test_support::Scratch_directory scratch;
    // The parent of "/x.nc" is the root, which always exists.
    EXPECT_NO_THROW(Common::check_parent_directory_exists("/x.nc"));
    EXPECT_NO_THROW(Common::check_parent_directory_exists(scratch / "x.nc"));
    // Leading and trailing blanks around the path are trimmed before the parent is looked up.
    EXPECT_NO_THROW(Common::check_parent_directory_exists("  " + scratch / "x.nc\t"));

    // A bare name is checked against the working directory.
    const std::string here = std::filesystem::current_path();
    // The working directory is process-wide, so it is put back right after the check for later
    // tests.
    ASSERT_EQ(chdir(scratch.path().c_str()), 0);
    EXPECT_NO_THROW(Common::check_parent_directory_exists("out.nc"));
    ASSERT_EQ(chdir(here.c_str()), 0);

    // A path of only blanks is empty once trimmed.
    auto thrown = thrown_by([] { Common::check_parent_directory_exists(" \t"); });
    EXPECT_EQ(thrown.body, "Path must be nonempty");
    thrown = thrown_by([&] { Common::check_parent_directory_exists(scratch / "missing/x.nc"); });
    // The message names the missing parent directory, not the file below it.
    EXPECT_EQ(thrown.body, "File \"" + scratch / "missing" + "\" does not exist");
    EXPECT_EQ(thrown.trace, std::vector<std::string>{"Common::check_parent_directory_exists"});
}

// What decides between a rename and a copy for a move and for an atomic
// output: the file's device against that of the directory the destination
// names, whether or not the destination itself exists.
TEST(PathUtilities, SameFileSystem)
{
    // The scratch directory under the build tree puts these files on the build tree's disk rather
    // than on /dev/shm.
    test_support::Scratch_directory disk(TOLVA_BINARY_DIR);
    test_support::write_file(disk / "file", "x");
    std::filesystem::create_directory(disk / "sub");
    EXPECT_TRUE(Common::same_file_system(disk / "file", disk / "new.nc"));
    EXPECT_TRUE(Common::same_file_system(disk / "file", disk / "sub/new.nc"));
    // A missing source file gives false rather than throwing, as does a destination whose
    // directory is missing.
    EXPECT_FALSE(Common::same_file_system(disk / "missing", disk / "new.nc"));
    EXPECT_FALSE(Common::same_file_system(disk / "file", disk / "missing/new.nc"));

    struct stat shm {}, build {};
    if (stat("/dev/shm", &shm) != 0 || stat(TOLVA_BINARY_DIR, &build) != 0 || shm.st_dev == build.st_dev)
        GTEST_SKIP() << "/dev/shm and the build tree are on one file system";
    test_support::Scratch_directory memory("/dev/shm");
    test_support::write_file(memory / "file", "x");
    // Devices differ in both directions, while two paths on /dev/shm share one.
    EXPECT_FALSE(Common::same_file_system(memory / "file", disk / "new.nc"));
    EXPECT_FALSE(Common::same_file_system(disk / "file", memory / "new.nc"));
    EXPECT_TRUE(Common::same_file_system(memory / "file", memory / "new.nc"));
}
