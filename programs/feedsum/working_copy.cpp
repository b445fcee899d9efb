#include "programs/feedsum/working_copy.h"

#include "foundation/atomic_output.h"
#include "foundation/file_descriptor.h"
#include "foundation/path_utilities.h"
#include "foundation/user_message.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& text)
{
    const int error_number = errno;
    throw System_error_message(text, error_number);
}

void copy_contents(int from, int to, const std::string& from_path, const std::string& to_path)
{
    switch (Common::copy_contents(from, to)) {
    case Common::Copy_failure::none: return;
    case Common::Copy_failure::reading: fail("Couldn't read file " + from_path);
    case Common::Copy_failure::writing: fail("Couldn't write file " + to_path);
    }
}

bool in_group(gid_t group)
{
    if (::getegid() == group) return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int listed = ::getgroups(count, groups.data());
    return listed > 0 && std::find(groups.begin(), groups.begin() + listed, group) != groups.begin() + listed;
}

// What the permission bits allow this process, as the system judges an
// ordinary user: the owner's bits for the owner, else the group's for a
// member, else the others'.
bool writable_by_mode_bits(const struct stat& status)
{
    if (::geteuid() == status.st_uid) return (status.st_mode & S_IWUSR) != 0;
    if (in_group(status.st_gid)) return (status.st_mode & S_IWGRP) != 0;
    return (status.st_mode & S_IWOTH) != 0;
}

// Through a symbolic link the file it names is replaced, as a change in
// place would change it; the link stays.
std::string target_of(const std::string& path)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return path;
    std::string target(resolved);
    std::free(resolved);
    return target;
}

}  // namespace

Working_copy::Working_copy(std::string path)
{
    const std::string original_path = target_of(path);
    // Opened for writing although only read: a file its owner has made
    // read-only is refused rather than replaced.
    const std::string open_failure = "Couldn't open file " + original_path + " for writing";
    Common::File_descriptor original(::open(original_path.c_str(), O_RDWR | O_CLOEXEC));
    if (!original.is_open()) fail(open_failure);
    struct stat status {};
    if (::fstat(original.get(), &status) != 0) fail("Couldn't examine file " + original_path);
    // The system lets a privileged run open any file for writing; such a run
    // is judged by the permission bits like any other user.
    if (::geteuid() == 0 && !writable_by_mode_bits(status)) throw System_error_message(open_failure, EACCES);

    const std::string refusal = "Couldn't create a working copy of file " + original_path + " in its directory";
    // A directory that takes no new file is refused as such before the run's
    // own directory is sought in it.
    if (::faccessat(AT_FDCWD, Common::dirname(original_path).c_str(), W_OK | X_OK, AT_EACCESS) != 0) fail(refusal);
    output = std::make_unique<Common::Atomic_output>(
        original_path,
        Common::Atomic_output_settings{
            .name_stem = Common::basename(original_path) + ".",
            .mode = Common::Output_mode::of_replaced_file(),
            .tools = Common::Orphan_removal::in_process,
            .reserve_failure = [refusal](const std::string&, const std::string&) { return refusal; },
            .sync_failure = [](const std::string& copy, const std::string&) { return "Couldn't write file " + copy; },
            .rename_failure =
                [](const std::string& copy, const std::string& replaced) {
                    return "Couldn't replace file " + replaced + " by its completed copy " + copy;
                }});
    const std::string& copy_path = output->path();
    Common::File_descriptor copy(::open(copy_path.c_str(), O_WRONLY | O_CLOEXEC));
    if (!copy.is_open()) fail("Couldn't open file " + copy_path);
    // The original's owner can only be kept by a privileged run; the group
    // is kept wherever the system allows, the permission bits when the copy
    // is put in place.
    if (::fchown(copy.get(), status.st_uid, status.st_gid) != 0) {
        [[maybe_unused]] const int ignored = ::fchown(copy.get(), static_cast<uid_t>(-1), status.st_gid);
    }
    copy_contents(original.get(), copy.get(), original_path, copy_path);
    if (copy.close() != 0) fail("Couldn't write file " + copy_path);
}

Working_copy::~Working_copy() = default;

const std::string& Working_copy::path() const { return output->path(); }

void Working_copy::reserve(std::uint64_t bytes)
{
    const std::string& copy_path = output->path();
    Common::File_descriptor copy(::open(copy_path.c_str(), O_WRONLY | O_CLOEXEC));
    if (!copy.is_open()) fail("Couldn't open file " + copy_path);
    struct stat status {};
    if (::fstat(copy.get(), &status) != 0) fail("Couldn't examine file " + copy_path);
    const int error_number = ::posix_fallocate(copy.get(), status.st_size, static_cast<off_t>(bytes));
    if (error_number != 0)
        throw System_error_message("Couldn't reserve " + std::to_string(bytes) + " bytes for the new variable in file " +
                                       copy_path,
                                   error_number);
    if (copy.close() != 0) fail("Couldn't write file " + copy_path);
}

void Working_copy::commit() { output->commit(); }
