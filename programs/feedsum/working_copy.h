// A regional file is changed through a copy made beside it and renamed over
// it only once the change is complete: a run that fails or is killed half-way
// leaves the file exactly as it was, and the next run does the whole work
// again instead of finding a variable that was defined but never filled.
//
// The copy lies in the run's own directory in the file's directory (see
// foundation/run_directory.h), so a later run removes what a killed one left;
// feedsum starts no other program, so that removal is made in the process.
// Before the rename the copy gets the permission bits, and where allowed the
// owner and group, of the file it replaces and is flushed to disk, and the
// directory is flushed after it (Common::Atomic_output), so that after a
// power cut the file holds the old contents or the whole new ones. The
// rename is refused when the file's path no longer names the locked file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Common {
class Atomic_output;
class In_place_lock;
}

class Working_copy {
public:
    // Copies the locked file's contents; the lock must hold the file until
    // the copy is committed. A file the lock could not open for writing is
    // refused.
    explicit Working_copy(const Common::In_place_lock& original);
    // Removes the copy unless it has been committed.
    ~Working_copy();
    Working_copy(const Working_copy&) = delete;
    Working_copy& operator=(const Working_copy&) = delete;

    const std::string& path() const;
    // Allocates bytes of disk space beyond the copy's end, so that writes
    // into that room cannot find the disk full. A file written through the
    // netCDF library is cut back to its own end when closed.
    void reserve(std::uint64_t bytes);
    // Flushes the copy to disk and renames it over the original, unless
    // another program has put a file of its own there meanwhile.
    void commit();

private:
    std::unique_ptr<Common::Atomic_output> output;
};
