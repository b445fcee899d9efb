#include "programs/feedsum/working_copy.h"

#include "foundation/in_place_lock.h"
#include "foundation/path_utilities.h"
#include "test_support/program_test_support.h"
#include "test_support/tmpfs_mount.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>

using test_support::listing;
using test_support::read_file;
using test_support::Scratch_directory;
using test_support::thrown_by;
using test_support::write_file;
using Names = std::vector<std::string>;

namespace {

const std::vector<std::string> in_place_programs = {"feedsum"};

// A file mounted over itself, for a rename over it that the system refuses
// though the path still names the file. Mounting needs root.
class Bind_mount {
public:
    explicit Bind_mount(const std::string& path) : m_path(path)
    {
        m_mounted = ::mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) == 0;
    }
    ~Bind_mount()
    {
        if (m_mounted) ::umount2(m_path.c_str(), MNT_DETACH);
    }
    Bind_mount(const Bind_mount&) = delete;
    Bind_mount& operator=(const Bind_mount&) = delete;
    bool mounted() const { return m_mounted; }

private:
    std::string m_path;
    bool m_mounted = false;
};

}  // namespace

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
        const Common::In_place_lock lock(original, in_place_programs);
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
        const Common::In_place_lock lock(original, in_place_programs);
        Working_copy copy(lock);
        write_file(copy.path(), "abandoned");
    }
    EXPECT_EQ(read_file(original), "old bytes");
    EXPECT_EQ(listing(scratch.path()), Names{"model.nc"});
}

// A tool that takes no lock renamed a file of its own over the original,
// or made a directory there, while the run worked: the copy, made from the
// file the tool replaced, does not take its place. The run says so, and
// leaves nothing of its own.
TEST(WorkingCopy, WhatAnotherProgramPutOverTheOriginalMeanwhileStays)
{
    Scratch_directory scratch;
    const std::string original = scratch / "model.nc";
    const std::string canonical = std::filesystem::canonical(scratch.path()).string() + "/model.nc";
    struct Case {
        const char* what;
        std::function<void()> replace;
        std::string kept;  // what holds the other tool's bytes
        Names left;
    };
    const Case cases[] = {
        {"a file renamed over it",
         [&] {
             write_file(scratch / "other.nc", "other tool's");
             std::filesystem::rename(scratch / "other.nc", original);
         },
         original, Names{"model.nc"}},
        {"a directory in its place",
         [&] {
             std::filesystem::remove(original);
             write_file(original + "/inside", "other tool's");
         },
         original + "/inside", Names{"model.nc", "model.nc/inside"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(original);
        write_file(original, "old bytes");
        {
            const Common::In_place_lock lock(original, in_place_programs);
            Working_copy copy(lock);
            write_file(copy.path(), "new bytes");
            c.replace();
            EXPECT_EQ(thrown_by([&] { copy.commit(); }).body,
                      "File " + canonical +
                          " was replaced or removed by another program while this run was changing it\n"
                          "The result made from the earlier file is not put in its place");
        }
        EXPECT_EQ(read_file(c.kept), "other tool's");
        EXPECT_EQ(listing(scratch.path()), c.left);
    }
}

// Each failure in the words feedsum has always used, with the system's
// reason; the file stays as it was and nothing of the run is left.
TEST(WorkingCopy, FailuresKeepTheirWordsAndLeaveNothingBehind)
{
    Scratch_directory scratch;
    // The file mounted over itself: the system refuses the rename over it.
    const std::string replaced = scratch / "model.nc";
    write_file(replaced, "old bytes");
    if (::geteuid() == 0) {
        const Common::In_place_lock lock(replaced, in_place_programs);
        Working_copy copy(lock);
        const std::string copy_path = copy.path();
        write_file(copy_path, "new bytes");
        const Bind_mount busy(replaced);
        ASSERT_TRUE(busy.mounted());
        EXPECT_EQ(thrown_by([&] { copy.commit(); }).body, "Couldn't replace file " + replaced +
                                                              " by its completed copy " + copy_path + "\n" +
                                                              error_number_description(EBUSY));
    }
    EXPECT_EQ(read_file(replaced), "old bytes");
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
            const Common::In_place_lock lock(original, in_place_programs);
            Working_copy copy(lock);
        });
        EXPECT_TRUE(thrown.body.starts_with(c.expected_start) && thrown.body.ends_with(c.expected_end))
            << thrown.body;
        EXPECT_TRUE(read_file(original) == bytes);
        EXPECT_EQ(listing(directory), Names{"model.nc"});
    }
}
