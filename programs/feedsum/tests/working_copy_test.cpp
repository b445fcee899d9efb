#include "programs/feedsum/working_copy.h"

#include "foundation/in_place_lock.h"
#include "foundation/path_utilities.h"
#include "test_support/program_test_support.h"
#include "test_support/tmpfs_mount.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>

using test_support::listing;
using test_support::read_file;
using test_support::Scratch_directory;
using test_support::thrown_by;
using test_support::write_file;
using Names = std::vector<std::string>;

// The copy lies beside the file in this run's own directory, named after the
// file; committed, it takes the file's place with the file's permission bits
// (not a new file's), owner and group, and nothing else is left.
TEST(WorkingCopy, ACommittedCopyTakesThePlaceOfTheFileWithItsModeAndOwner)
{
    Scratch_directory scratch;
    const std::string original = scratch / "model.nc";
    write_file(original, "old bytes");
    ASSERT_EQ(::chmod(original.c_str(), 0664), 0);
    // Only a privileged run can give the copy another user's ownership.
    const bool privileged = ::geteuid() == 0;
    if (privileged) {
        ASSERT_EQ(::chown(original.c_str(), 4321, ::getegid()), 0);
    }
    const test_support::Umask mask(077);
    {
        const Common::In_place_lock lock(original);
        Working_copy copy(lock);
        EXPECT_EQ(copy.path().rfind(scratch / "Tmp+feedsum_tests+", 0), 0u) << copy.path();
        EXPECT_EQ(Common::basename(copy.path()).rfind("model.nc.", 0), 0u) << copy.path();
        EXPECT_EQ(Common::basename(copy.path()).size(), 15u) << copy.path();
        EXPECT_EQ(read_file(copy.path()), "old bytes");
        write_file(copy.path(), "new bytes");
        EXPECT_EQ(read_file(original), "old bytes");
        copy.commit();
    }
    EXPECT_EQ(read_file(original), "new bytes");
    struct stat status {};
    ASSERT_EQ(::stat(original.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0664u);
    if (privileged) {
        EXPECT_EQ(status.st_uid, 4321u);
    }
    EXPECT_EQ(status.st_gid, ::getegid());
    EXPECT_EQ(listing(scratch.path()), Names{"model.nc"});
}

TEST(WorkingCopy, ACopyNeverCommittedLeavesTheFileAsItWasAndNothingElse)
{
    Scratch_directory scratch;
    const std::string original = scratch / "model.nc";
    write_file(original, "old bytes");
    {
        const Common::In_place_lock lock(original);
        Working_copy copy(lock);
        write_file(copy.path(), "abandoned");
    }
    EXPECT_EQ(read_file(original), "old bytes");
    EXPECT_EQ(listing(scratch.path()), Names{"model.nc"});
}

// Each failure in the words feedsum has always used, with the system's
// reason; the file stays as it was and nothing of the run is left.
TEST(WorkingCopy, FailuresKeepTheirWordsAndLeaveNothingBehind)
{
    Scratch_directory scratch;
    // The file made a directory meanwhile: the rename over it fails.
    const std::string replaced = scratch / "model.nc";
    write_file(replaced, "old bytes");
    std::string copy_path;
    {
        const Common::In_place_lock lock(replaced);
        Working_copy copy(lock);
        copy_path = copy.path();
        std::filesystem::remove(replaced);
        std::filesystem::create_directory(replaced);
        EXPECT_EQ(thrown_by([&] { copy.commit(); }).body, "Couldn't replace file " + replaced +
                                                              " by its completed copy " + copy_path + "\n" +
                                                              error_number_description(EISDIR));
    }
    EXPECT_EQ(listing(scratch.path()), Names{"model.nc"});

    // A full file system.
    struct Case {
        const char* what;
        const char* mount_options;
        std::size_t size;  // of the file
        std::string expected_start;
        std::string expected_end;
    };
    const std::string directory = scratch / "mounted";
    const std::string original = directory + "/model.nc";
    const std::string no_space = "\n" + error_number_description(ENOSPC);
    const Case cases[] = {
        // Room for the file and the run's directory, none for the copy.
        {"no name left for the copy", "size=64k,nr_inodes=3", 100,
         "Couldn't create a working copy of file " + original + " in its directory" + no_space, ""},
        {"no room for the copy's bytes", "size=4k", 4096, "Couldn't write file " + directory + "/Tmp+feedsum_tests+",
         no_space},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test_support::Tmpfs_mount mount(directory, c.mount_options);
        if (!mount.mounted()) GTEST_SKIP() << "no tmpfs: " << mount.refusal();
        const std::string bytes(c.size, 'x');
        write_file(original, bytes);
        const auto thrown = thrown_by([&] {
            const Common::In_place_lock lock(original);
            Working_copy copy(lock);
        });
        EXPECT_TRUE(thrown.body.starts_with(c.expected_start) && thrown.body.ends_with(c.expected_end))
            << thrown.body;
        EXPECT_TRUE(read_file(original) == bytes);
        EXPECT_EQ(listing(directory), Names{"model.nc"});
    }
}
