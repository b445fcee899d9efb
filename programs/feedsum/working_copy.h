// A regional file is changed through a copy made beside it and renamed over
// it only once the change is complete: a run that fails or is killed half-way
// leaves the file exactly as it was, and the next run does the whole work
// again instead of finding a variable that was defined but never filled.
//
// Copies are hidden files named after the file, the host and the process
// id. A copy whose process no longer runs on this host was left by a killed
// run and is removed by the next run on the same file.
#pragma once

#include <cstdint>
#include <string>

class Working_copy {
public:
    // Copies path (contents, permission bits and, where allowed, owner);
    // for a symbolic link, the file it names.
    explicit Working_copy(std::string path);
    // Removes the copy unless it has been committed.
    ~Working_copy();
    Working_copy(const Working_copy&) = delete;
    Working_copy& operator=(const Working_copy&) = delete;

    const std::string& path() const { return copy_path; }
    // Allocates bytes of disk space beyond the copy's end, so that writes
    // into that room cannot find the disk full. A file written through the
    // netCDF library is cut back to its own end when closed.
    void reserve(std::uint64_t bytes);
    // Flushes the copy to disk and renames it over the original.
    void commit();

private:
    std::string original_path;
    std::string copy_path;
    bool committed = false;
};

// The prefix of the copies of path that runs on this host make: the name of
// a copy goes on with the process id, "-" and six random characters.
std::string working_copy_prefix(const std::string& path);

// Removes copies of path that runs on this host left behind and whose
// process is gone (a copy of this process's id too: it is called before this
// run makes its own); reports nothing and throws nothing.
void remove_abandoned_copies(const std::string& path);
