// An exclusive lock on a file that a run changes in place, by renaming a
// completed copy over it (Common::Atomic_output). Held from the run's first
// read of the file until the copy is renamed and the directory flushed, it
// makes a second run that changes the same file wait, and then work on the
// first run's result rather than on the file the first run replaced: both
// changes are kept, as when the runs follow one another. A run that replaces
// an existing file with an output of its own holds the same lock on it, so
// that it neither overtakes nor is overtaken by a run changing that file.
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
// to replace, and the link stays. The run reads the file by the path of the
// locked file (reading_path), never through the link again, so that it
// reads and replaces one and the same file. Once the lock is held, the path
// given must still name the locked file; when a run that held it before has
// renamed its result over the path meanwhile, or the link has been pointed
// at another file, the lock is let go of and the file the path names now is
// locked in its place. Once held, the lock clears, beside the file, the run
// directories that killed runs of the programs its holder names left there
// (see foundation/run_directory.h), whether or not the run then changes the
// file.
//
// Only runs that take the lock wait for each other. A tool that takes none
// may rename another file over the path while the run works; the run then
// must not put its result over that file (require_named_by), since it was
// made from the file the tool replaced.
//
// A file that cannot be opened for writing is not locked: the run may read
// it, but must not replace it (require_held). A privileged run, which the
// system lets open any file, is refused a file that gives no one write
// permission: its owner made it read-only. Failures carry no trace name of
// their own (see Common::traced).
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace Common {

// The file a path names, its symbolic links followed, as an absolute path;
// the path itself when it cannot be resolved (a file that does not exist).
std::string resolved_path(const std::string& path);

class In_place_lock {
public:
    // Waits while another run holds the lock on the file, saying so in a
    // notice. programs: those that change files in place under this lock,
    // whose killed runs leave their run directories, with a partial copy in
    // them, beside the file; the holder clears them, whichever program it is,
    // since it may be the only one ever to change the file again.
    In_place_lock(const std::string& path, const std::vector<std::string>& programs);
    ~In_place_lock();
    In_place_lock(const In_place_lock&) = delete;
    In_place_lock& operator=(const In_place_lock&) = delete;

    // The file locked, or refused: the path resolved (see resolved_path),
    // the path of the file to replace.
    const std::string& path() const { return m_path; }
    // The path by which the run reads the file named: the name itself when,
    // taken from the working directory, it is literally the locked file's
    // path (a plain name in the working directory, say), so that messages
    // name the file as the caller did; else the locked file's own path. A
    // name with a symbolic link on the way, or a "..", "." or "//" that a
    // link could make name another file, could be made to lead elsewhere
    // after the lock was taken. A file not locked, which the run does not
    // replace, is read by the name.
    std::string reading_path(const std::string& name) const;
    // The locked file, open for reading and writing; -1 when not held.
    int descriptor() const { return m_descriptor; }
    bool held() const { return m_descriptor >= 0; }
    // Throws, naming the file and the system's reason, unless the lock is
    // held: a run calls it before it starts to change the file.
    void require_held() const;
    // Throws, naming path, unless path still names the locked file: a run
    // calls it just before it renames its result over path. Does nothing
    // when the lock is not held.
    void require_named_by(const std::string& path) const;

private:
    std::string m_path;
    int m_descriptor = -1;
    int m_open_error = 0;
    // The permission bits of a file refused to a privileged run.
    std::optional<mode_t> m_read_only_mode;
};

}  // namespace Common
