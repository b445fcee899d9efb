/*
 * Checks Common::Stat, which looks up a path through symbolic links and exposes whether it exists
 * along with the raw status. A missing path, or one whose directory is missing, reads as not
 * existing; any other lookup failure throws with the path quoted. The modification time is
 * converted in UTC whatever the local zone, and a year too large for the date type is refused
 * through the date check rather than wrapped.
 */
#include "foundation/stat.h"

#include "test_support/program_test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using test_support::thrown_by;

TEST(Stat, ExistingFileAndDirectory)
{
    test_support::Scratch_directory scratch;
    test_support::write_file(scratch / "f", "12345");
    // st_size matches the five bytes written.
    const Common::Stat file(scratch / "f");
    EXPECT_TRUE(file.exists);
    EXPECT_EQ(file.status.st_size, 5);
    EXPECT_FALSE(S_ISDIR(file.status.st_mode));
    const Common::Stat directory(scratch.path());
    EXPECT_TRUE(directory.exists);
    EXPECT_TRUE(S_ISDIR(directory.status.st_mode));
}

TEST(Stat, FollowsSymbolicLinks)
{
    test_support::Scratch_directory scratch;
    test_support::write_file(scratch / "target", "abc");
    ASSERT_EQ(symlink((scratch / "target").c_str(), (scratch / "link").c_str()), 0);
    ASSERT_EQ(symlink((scratch / "nowhere").c_str(), (scratch / "dangling").c_str()), 0);
    // The status is the target's: a regular file of 3 bytes, not the link.
    const Common::Stat link(scratch / "link");
    EXPECT_TRUE(link.exists);
    EXPECT_TRUE(S_ISREG(link.status.st_mode));
    EXPECT_EQ(link.status.st_size, 3);
    // A link to nothing reads as not existing rather than throwing.
    EXPECT_FALSE(Common::Stat(scratch / "dangling").exists);
}

TEST(Stat, OnlyAMissingPathReadsAsNotExisting)
{
    test_support::Scratch_directory scratch;
    EXPECT_FALSE(Common::Stat(scratch / "missing").exists);
    EXPECT_FALSE(Common::Stat(scratch / "missing/below").exists);

    // A path running through a regular file is not a free name.
    test_support::write_file(scratch / "file", "");
    // These fail as a non-directory in the path, a trailing slash after a file, and a single name
    // far longer than a file-name component may be.
    for (const std::string& path : {scratch / "file/x", scratch / "file/", std::string(5000, 'n')}) {
        const auto thrown = thrown_by([&] { Common::Stat status(path); });
        // Only the first 80 characters are shown, so the 5000-character path does not flood the
        // report.
        EXPECT_TRUE(thrown.thrown) << path.substr(0, 80);
        EXPECT_EQ(thrown.body, "Unable to obtain file status on \"" + path + "\"");
        EXPECT_EQ(thrown.trace, std::vector<std::string>{"Common::Stat::Stat"});
    }
}

TEST(Stat, ModificationTimeInUtc)
{
    test_support::Scratch_directory scratch;
    test_support::write_file(scratch / "f", "");
    // 2021-03-14 01:59:26 UTC, whatever zone the process runs in.
    const timespec times[2] = {{1615687166, 0}, {1615687166, 999999999}};
    ASSERT_EQ(utimensat(AT_FDCWD, (scratch / "f").c_str(), times, 0), 0);
    // A zone away from UTC makes any local-time conversion give a different string.
    setenv("TZ", "America/New_York", 1);
    EXPECT_EQ(Common::Stat(scratch / "f").get_modification_time().to_string(), "2021-03-14 01:59:26");
    unsetenv("TZ");
}

TEST(Stat, ModificationYearBeyondTheDateRangeIsRefusedNotWrapped)
{
    // 67289-01-01 00:00:00 UTC: its year, cut to 16 bits, would read as 1753.
    // Only a file system with 64-bit times keeps it; tmpfs does.
    if (!test_support::exists("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
    test_support::Scratch_directory scratch("/dev/shm");
    test_support::write_file(scratch / "f", "");
    const timespec times[2] = {{2061268646400, 0}, {2061268646400, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (scratch / "f").c_str(), times, 0), 0);
    const Common::Stat status(scratch / "f");
    // Some file systems cap times, so the test goes on only when the exact value was kept.
    if (status.status.st_mtime != 2061268646400) GTEST_SKIP() << "the file system clamps modification times";

    const auto thrown = thrown_by([&] { status.get_modification_time(); });
    EXPECT_TRUE(thrown.thrown);
    EXPECT_EQ(thrown.body, "Invalid date of 67289-01-01");
    // The trace shows the refusal raised in check_valid_date, reached from get_modification_date
    // through the Date_time constructor.
    EXPECT_EQ(thrown.trace, (std::vector<std::string>{"Common::Stat::get_modification_date", "Time::Date_time::Date_time",
                                                      "Time::check_valid_date"}));
}
