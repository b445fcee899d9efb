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
#include <tuple>
#include <vector>

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::Scratch_directory;
using test_support::thrown_by;
using test_support::write_file;

namespace {

// The programs whose killed runs' directories the lock clears, as the
// programs that change files in place give them.
const std::vector<std::string> in_place_programs = {"feedsum", "varsqueeze"};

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

// Runs the test from another directory, for names relative to it.
class Working_directory {
public:
    explicit Working_directory(const std::string& path) : m_previous(fs::current_path()) { fs::current_path(path); }
    ~Working_directory() { fs::current_path(m_previous); }
    Working_directory(const Working_directory&) = delete;
    Working_directory& operator=(const Working_directory&) = delete;

private:
    fs::path m_previous;
};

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
        const Common::In_place_lock lock(path, in_place_programs);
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
        const Common::In_place_lock lock(path, in_place_programs);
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
    const Common::In_place_lock lock(scratch / "links/model.nc", in_place_programs);
    EXPECT_TRUE(lock.held());
    EXPECT_EQ(lock.path(), target);
    EXPECT_EQ(contents_of(lock.descriptor()), "data");
    EXPECT_THROW(test_support::Held_file_lock other(target), std::runtime_error);
}

// A run that waited through a link works on the file the link names when
// the lock is granted: a "latest file" link pointed at another file
// meanwhile moves the lock to that file, and the run reads it by its own
// path, never through the link, so that what it reads is what it replaces.
TEST(InPlaceLock, AWaiterThroughALinkPointedElsewhereLocksTheFileItNamesNow)
{
    Scratch_directory scratch;
    const std::string directory = fs::canonical(scratch.path()).string();
    write_file(directory + "/data_1.nc", "first");
    write_file(directory + "/data_2.nc", "second");
    const std::string link = directory + "/current.nc";
    fs::create_symlink("data_1.nc", link);
    test_support::Held_file_lock earlier_run(directory + "/data_1.nc");

    auto waiter = std::async(std::launch::async, [&] {
        const Common::In_place_lock lock(link, in_place_programs);
        return std::make_tuple(lock.path(), lock.reading_path(link), contents_of(lock.descriptor()));
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!lock_waited_for(inode_of(directory + "/data_1.nc")) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(lock_waited_for(inode_of(directory + "/data_1.nc")));

    // Pointed elsewhere at once, as a link is replaced by a rename.
    fs::create_symlink("data_2.nc", directory + "/current.new");
    fs::rename(directory + "/current.new", link);
    earlier_run.release();
    const auto [locked, reading, contents] = waiter.get();
    EXPECT_EQ(locked, directory + "/data_2.nc");
    EXPECT_EQ(reading, directory + "/data_2.nc");
    EXPECT_EQ(contents, "second");
}

// The file is read by the name given only when the name, taken from the
// working directory, is literally the locked file's path, so that messages
// name it as the caller did; otherwise by the locked file's own path. A name
// through a link to a directory and back by ".." reads, once the link is
// pointed elsewhere after the lock was taken, another file than the one
// locked, though its normalised form is the locked file's path.
TEST(InPlaceLock, ReadsByTheNameGivenOnlyWhenItIsLiterallyTheLockedPath)
{
    Scratch_directory scratch;
    const std::string directory = fs::canonical(scratch.path()).string();
    write_file(directory + "/a/model.nc", "locked");
    write_file(directory + "/b/model.nc", "other");
    fs::create_directories(directory + "/a/sub");
    fs::create_directories(directory + "/b/sub");
    fs::create_symlink("model.nc", directory + "/a/link.nc");
    const Working_directory here(directory + "/a");
    const std::pair<std::string, std::string> cases[] = {
        {"model.nc", "model.nc"},
        {directory + "/a/model.nc", directory + "/a/model.nc"},
        {"link.nc", directory + "/a/model.nc"},
        {"./model.nc", directory + "/a/model.nc"},
        {"sub/../model.nc", directory + "/a/model.nc"},
        {directory + "/a//model.nc", directory + "/a/model.nc"},
    };
    for (const auto& [name, read] : cases) {
        const Common::In_place_lock lock(name, in_place_programs);
        ASSERT_TRUE(lock.held()) << name;
        EXPECT_EQ(lock.reading_path(name), read) << name;
    }

    fs::create_directory_symlink(directory + "/a/sub", directory + "/a/dir");
    const Common::In_place_lock lock("dir/../model.nc", in_place_programs);
    ASSERT_TRUE(lock.held());
    fs::remove(directory + "/a/dir");
    fs::create_directory_symlink(directory + "/b/sub", directory + "/a/dir");
    EXPECT_EQ(lock.path(), directory + "/a/model.nc");
    EXPECT_EQ(read_file(lock.reading_path("dir/../model.nc")), "locked");

    // Not locked, the file is not replaced and is read by the name.
    const Common::In_place_lock absent("../link_to_nothing.nc", in_place_programs);
    EXPECT_EQ(absent.reading_path("../link_to_nothing.nc"), "../link_to_nothing.nc");
}

// Just before the run renames its result over the path, the path must still
// name the locked file: a tool that takes no lock may have renamed a file of
// its own over it, or removed it, meanwhile.
TEST(InPlaceLock, ThePathMustStillNameTheLockedFileBeforeTheRename)
{
    Scratch_directory scratch;
    const std::string directory = fs::canonical(scratch.path()).string();
    const std::string path = directory + "/model.nc";
    write_file(path, "locked");
    fs::create_symlink("model.nc", directory + "/link.nc");
    const Common::In_place_lock lock(path, in_place_programs);
    ASSERT_TRUE(lock.held());
    EXPECT_NO_THROW(lock.require_named_by(path));
    EXPECT_NO_THROW(lock.require_named_by(directory + "/link.nc"));

    const std::string refusal = "File " + path +
                                " was replaced or removed by another program while this run was changing it\n"
                                "The result made from the earlier file is not put in its place";
    write_file(directory + "/other.nc", "other tool's");
    fs::rename(directory + "/other.nc", path);
    EXPECT_EQ(thrown_by([&] { lock.require_named_by(path); }).body, refusal);
    fs::remove(path);
    EXPECT_EQ(thrown_by([&] { lock.require_named_by(path); }).body, refusal);

    // A lock not held replaces nothing, and checks nothing.
    const Common::In_place_lock absent(directory + "/absent.nc", in_place_programs);
    EXPECT_NO_THROW(absent.require_named_by(directory + "/absent.nc"));
}

// Once the file is locked, the run directories that killed runs of the
// programs the caller names left beside it are removed, whether the run
// then changes the file or not; live runs' directories, other programs' and
// other files stay.
TEST(InPlaceLock, ClearsWhatKilledRunsOfTheGivenProgramsLeftBesideTheFile)
{
    Scratch_directory scratch;
    const std::string directory = fs::canonical(scratch.path()).string();
    write_file(directory + "/model.nc", "data");
    const std::vector<std::string> removed = {test_support::gone_run_directory_name("feedsum"),
                                              test_support::gone_run_directory_name("regioncut")};
    const std::vector<std::string> kept = {test_support::live_run_directory_name("feedsum"),
                                           test_support::gone_run_directory_name("varsqueeze"), "model.nc.saved"};
    for (const auto& name : removed) write_file(directory + "/" + name + "/model.nc.Ab3dEf", "partial");
    for (const auto& name : kept) write_file(directory + "/" + name + "/inside", "");
    {
        const Common::In_place_lock lock(directory + "/model.nc", {"feedsum", "regioncut"});
        EXPECT_TRUE(lock.held());
    }
    for (const auto& name : removed) EXPECT_FALSE(fs::exists(directory + "/" + name)) << name;
    for (const auto& name : kept) EXPECT_TRUE(fs::exists(directory + "/" + name + "/inside")) << name;
}

// A file that cannot be opened for writing is read unlocked, and refused
// only when the run would replace it: with the system's reason, or, for a
// privileged run, which the system lets write anything, when the file gives
// no one write permission, by its mode.
TEST(InPlaceLock, FilesThatCannotBeWrittenAreRefusedWhenTheRunWouldReplaceThem)
{
    Scratch_directory scratch;
    const std::string target = fs::canonical(scratch.path()).string();
    write_file(target + "/read_only.nc", "data");
    ASSERT_EQ(::chmod((target + "/read_only.nc").c_str(), 0444), 0);
    const std::string read_only_reason = ::geteuid() == 0
                                             ? "The file is read-only (mode 0444): no one has permission to write it"
                                             : error_number_description(EACCES);
    const std::pair<std::string, std::string> cases[] = {{"read_only.nc", read_only_reason},
                                                         {"absent.nc", error_number_description(ENOENT)}};
    for (const auto& [name, reason] : cases) {
        const Common::In_place_lock lock(target + "/" + name, in_place_programs);
        EXPECT_FALSE(lock.held()) << name;
        EXPECT_EQ(lock.descriptor(), -1) << name;
        EXPECT_EQ(thrown_by([&] { lock.require_held(); }).body,
                  "Couldn't open file " + target + "/" + name + " for writing\n" + reason);
    }
    EXPECT_EQ(read_file(target + "/read_only.nc"), "data");
}

// A privileged run changes a file of another user that only its owner may
// write, as the system lets it; so also a file only its group may write.
TEST(InPlaceLock, APrivilegedRunLocksAnotherUsersFileThatSomeoneMayWrite)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs a privileged run";
    Scratch_directory scratch;
    const std::string path = fs::canonical(scratch.path()).string() + "/model.nc";
    write_file(path, "data");
    for (const mode_t mode : {0644, 0464, 0200}) {
        ASSERT_EQ(::chown(path.c_str(), 4321, 4321), 0);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        const Common::In_place_lock lock(path, in_place_programs);
        EXPECT_TRUE(lock.held()) << std::oct << mode;
        EXPECT_NO_THROW(lock.require_held()) << std::oct << mode;
    }
}
