// An exclusive lock on a file that a run changes in place, by renaming a
// completed copy over it (Common::Atomic_output). Held from the run's first
// read of the file until the copy is renamed and the directory flushed, it
// makes a second run that changes the same file wait, and then work on the
// first run's result rather than on the file the first run replaced: both
// changes are kept, as when the runs follow one another.
//
// The lock is a Linux open-file-description write lock (fcntl F_OFD_SETLKW)
// on the file itself, which needs the file open for writing. The netCDF
// library's HDF5 layer flocks the files it opens, and a flock held on the
// file through another descriptor makes its open fail; open-file-description
// locks are independent of flock, and unlike classic fcntl locks they are not
// let go of when the library closes its own descriptor of the file. The
// kernel releases the lock when the holder ends, however it ends.
//
// A symbolic link is followed: the file it names is locked and is the one
// to replace, and the link stays. Once the lock is held, the path must still
// name the locked file; when a run that held it before has renamed its
// result over the path meanwhile, the lock is let go of and the new file is
// locked in its place.
//
// A file that cannot be opened for writing is not locked: the run may read
// it, but must not replace it (require_held). The permission bits judge
// every user alike, so a file its owner made read-only is refused also to a
// privileged run. Failures carry no trace name of their own (see
// Common::traced).
#pragma once

#include <string>

namespace Common {

// The file a path names, its symbolic links followed, as an absolute path;
// the path itself when it cannot be resolved (a file that does not exist).
std::string resolved_path(const std::string& path);

class In_place_lock {
public:
    // Waits while another run holds the lock on the file, saying so in a
    // notice.
    explicit In_place_lock(const std::string& path);
    ~In_place_lock();
    In_place_lock(const In_place_lock&) = delete;
    In_place_lock& operator=(const In_place_lock&) = delete;

    // The file locked, or refused: the path resolved (see resolved_path).
    const std::string& path() const { return m_path; }
    // The locked file, open for reading and writing; -1 when not held.
    int descriptor() const { return m_descriptor; }
    bool held() const { return m_descriptor >= 0; }
    // Throws, naming the file and the system's reason, unless the lock is
    // held: a run calls it before it starts to change the file.
    void require_held() const;

private:
    std::string m_path;
    int m_descriptor = -1;
    int m_open_error = 0;
};

}  // namespace Common
