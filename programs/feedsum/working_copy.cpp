/*
 * Makes the working copy of a locked file through Common::Atomic_output. The constructor checks
 * the lock and the directory, then has Atomic_output reserve the copy with feedsum's failure
 * words, the replaced file's mode and owner, and the lock, and fills the copy from the lock's
 * descriptor. reserve grows the copy on disk before it is written, and commit hands the finished
 * copy to Atomic_output for the checked rename. Every failure throws a System_error_message
 * carrying the system's reason.
 */
#include "programs/feedsum/working_copy.h"

#include "foundation/atomic_output.h"
#include "foundation/file_descriptor.h"
#include "foundation/in_place_lock.h"
#include "foundation/path_utilities.h"
#include "foundation/string_utilities.h"
#include "foundation/user_message.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

[[noreturn]] void fail(const std::string& text)
{
    // errno is read before anything else, so a caller must call this straight after the failing
    // system call.
    const int error_number = errno;
    throw System_error_message(text, error_number);
}

void copy_contents(int from, int to, const std::string& from_path, const std::string& to_path)
{
    // The shared copier reports which side failed, so the message names either the file read or
    // the file written.
    switch (Common::copy_contents(from, to)) {
    case Common::Copy_failure::none: return;
    case Common::Copy_failure::reading: fail("Couldn't read file " + Common::readable_path(from_path));
    case Common::Copy_failure::writing: fail("Couldn't write file " + Common::readable_path(to_path));
    }
}

}  // namespace

Working_copy::Working_copy(const Common::In_place_lock& original)
{
    original.require_held();
    const std::string& original_path = original.path();

    // These words serve both a directory refused here and a name Atomic_output could not reserve,
    // as on a file system with no inodes left.
    const std::string refusal =
        "Couldn't create a working copy of file " + Common::readable_path(original_path) + " in its directory";
    // A directory that takes no new file is refused as such before the run's
    // own directory is sought in it.
    if (::faccessat(AT_FDCWD, Common::dirname(original_path).c_str(), W_OK | X_OK, AT_EACCESS) != 0) fail(refusal);
    // With this stem the tests see copies named like "model.nc." followed by six characters.
    output = std::make_unique<Common::Atomic_output>(
        original_path,
        Common::Atomic_output_settings{
            .name_stem = Common::basename(original_path) + ".",
            .mode = Common::Output_mode::of_replaced_file(),
            .tools = Common::Orphan_removal::in_process,
            .reserve_failure = [refusal](const std::string&, const std::string&) { return refusal; },
            .sync_failure =
                [](const std::string& copy, const std::string&) {
                    return "Couldn't write file " + Common::readable_path(copy);
                },
            .rename_failure =
                [](const std::string& copy, const std::string& replaced) {
                    return "Couldn't replace file " + Common::readable_path(replaced) + " by its completed copy " +
                           Common::readable_path(copy);
                },
            .keeps_owner = true,
            .replaced_file_lock = &original});
    const std::string& copy_path = output->path();
    Common::File_descriptor copy(::open(copy_path.c_str(), O_WRONLY | O_CLOEXEC));
    if (!copy.is_open()) fail("Couldn't open file " + Common::readable_path(copy_path));
    // The lock's descriptor is rewound so that the copy begins at the file's first byte, whatever
    // its offset was.
    if (::lseek(original.descriptor(), 0, SEEK_SET) != 0)
        fail("Couldn't read file " + Common::readable_path(original_path));
    copy_contents(original.descriptor(), copy.get(), original_path, copy_path);
    // A write error can surface only when the file is closed, so closing is checked.
    if (copy.close() != 0) fail("Couldn't write file " + Common::readable_path(copy_path));
}

Working_copy::~Working_copy() = default;

const std::string& Working_copy::path() const { return output->path(); }

void Working_copy::reserve(std::uint64_t bytes)
{
    const std::string& copy_path = output->path();
    Common::File_descriptor copy(::open(copy_path.c_str(), O_WRONLY | O_CLOEXEC));
    if (!copy.is_open()) fail("Couldn't open file " + Common::readable_path(copy_path));
    struct stat status {};
    if (::fstat(copy.get(), &status) != 0) fail("Couldn't examine file " + Common::readable_path(copy_path));
    // posix_fallocate returns its error instead of setting errno, so fail is not used here. The
    // room starts at the current end: a 1000-byte copy given reserve(500) is allocated through
    // byte 1500.
    const int error_number = ::posix_fallocate(copy.get(), status.st_size, static_cast<off_t>(bytes));
    if (error_number != 0)
        throw System_error_message("Couldn't reserve " + std::to_string(bytes) +
                                       " bytes for the new variable in file " + Common::readable_path(copy_path),
                                   error_number);
    if (copy.close() != 0) fail("Couldn't write file " + Common::readable_path(copy_path));
}

void Working_copy::commit() { output->commit(); }
