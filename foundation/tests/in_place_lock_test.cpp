#include "foundation/in_place_lock.h"

#include "test_support/program_test_support.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::Scratch_directory;
using test_support::thrown_by;
using test_support::write_file;

namespace {

ino_t inode_of(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// Whether the kernel lists a lock request on the file that waits ("->").
bool lock_waited_for(ino_t inode)
{
    std::ifstream locks("/proc/locks");
    // The file shows as "major:minor:inode".
    std::string file = ":";
    file += std::to_string(inode);
    file += ' ';
    std::string line;
    while (std::getline(locks, line))
        if (line.find("->") != std::string::npos && line.find(file) != std::string::npos) return true;
    return false;
}

std::string contents_of(int descriptor)
{
    std::string text(64, '\0');
    const ssize_t length = ::pread(descriptor, text.data(), text.size(), 0);
    text.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return text;
}

}  // namespace

// The lock keeps other runs out, and lets the netCDF library, which flocks
// the files it opens, open the file for reading and for writing meanwhile.
TEST(InPlaceLock, HoldsOtherRunsOffAndLeavesTheNetcdfLibraryAlone)
{
    Scratch_directory scratch;
    const std::string path = scratch / "model.nc";
    write_file(scratch / "model.cdl", "netcdf model {\ndimensions:\n\tn = 2 ;\nvariables:\n\tint v(n) ;\n"
                                      "data:\n v = 1, 2 ;\n}\n");
    test_support::ncgen(scratch / "model.cdl", path, "nc4");
    {
        const Common::In_place_lock lock(path);
        ASSERT_TRUE(lock.held());
        EXPECT_NO_THROW(lock.require_held());
        EXPECT_THROW(test_support::Held_file_lock other(path), std::runtime_error);
        for (const int mode : {NC_NOWRITE, NC_WRITE}) {
            int ncid = -1;
            EXPECT_EQ(nc_open(path.c_str(), mode, &ncid), NC_NOERR) << mode;
            EXPECT_EQ(nc_close(ncid), NC_NOERR) << mode;
        }
        // Closing the library's descriptors of the file keeps the lock.
        EXPECT_THROW(test_support::Held_file_lock other(path), std::runtime_error);
    }
    EXPECT_NO_THROW(test_support::Held_file_lock other(path));
}

// A run that waited for the lock works on what the run before it renamed
// over the path, not on the file that run replaced.
TEST(InPlaceLock, AWaiterLocksTheFileRenamedOverThePathMeanwhile)
{
    Scratch_directory scratch;
    const std::string path = scratch / "model.nc";
    write_file(path, "first");
    const ino_t replaced = inode_of(path);
    test_support::Held_file_lock earlier_run(path);

    auto waiter = std::async(std::launch::async, [&] {
        const Common::In_place_lock lock(path);
        struct stat locked {};
        ::fstat(lock.descriptor(), &locked);
        return std::make_pair(locked.st_ino, contents_of(lock.descriptor()));
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!lock_waited_for(replaced) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Not ASSERT: the waiter must be let go of before the test ends.
    EXPECT_TRUE(lock_waited_for(replaced));
    EXPECT_EQ(waiter.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

    write_file(scratch / "result", "second");
    fs::rename(scratch / "result", path);
    earlier_run.release();
    const auto [inode, contents] = waiter.get();
    EXPECT_EQ(inode, inode_of(path));
    EXPECT_NE(inode, replaced);
    EXPECT_EQ(contents, "second");
}

// Through a symbolic link the file it names is locked, and named.
TEST(InPlaceLock, FollowsSymbolicLinks)
{
    Scratch_directory scratch;
    const std::string target = fs::canonical(scratch.path()).string() + "/model.nc";
    write_file(target, "data");
    fs::create_directories(scratch / "links");
    fs::create_symlink("../model.nc", scratch / "links/model.nc");
    const Common::In_place_lock lock(scratch / "links/model.nc");
    EXPECT_TRUE(lock.held());
    EXPECT_EQ(lock.path(), target);
    EXPECT_EQ(contents_of(lock.descriptor()), "data");
    EXPECT_THROW(test_support::Held_file_lock other(target), std::runtime_error);
}

// A file that cannot be opened for writing is read unlocked, and refused
// with the system's reason only when the run would replace it. A file its
// owner made read-only is refused also to a privileged run.
TEST(InPlaceLock, FilesThatCannotBeWrittenAreRefusedWhenTheRunWouldReplaceThem)
{
    Scratch_directory scratch;
    const std::string target = fs::canonical(scratch.path()).string();
    write_file(target + "/read_only.nc", "data");
    ASSERT_EQ(::chmod((target + "/read_only.nc").c_str(), 0444), 0);
    const std::pair<std::string, int> cases[] = {{"read_only.nc", EACCES}, {"absent.nc", ENOENT}};
    for (const auto& [name, error_number] : cases) {
        const Common::In_place_lock lock(target + "/" + name);
        EXPECT_FALSE(lock.held()) << name;
        EXPECT_EQ(lock.descriptor(), -1) << name;
        EXPECT_EQ(thrown_by([&] { lock.require_held(); }).body,
                  "Couldn't open file " + target + "/" + name + " for writing\n" +
                      error_number_description(error_number));
    }
    EXPECT_EQ(read_file(target + "/read_only.nc"), "data");
}
