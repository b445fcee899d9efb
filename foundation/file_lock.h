// An exclusive lock (flock) on a lock file, held for the object's lifetime,
// that serialises a check-and-act on a shared file between processes: judging
// a busy file stale and replacing it, say, which two processes must never do
// at once.
//
// The lock file is created when missing and never removed: a process that
// removed it could let two others lock two different files of one name. The
// kernel releases the lock when the holder ends, however it ends, so a killed
// holder leaves nothing stale behind. Its failures carry no trace name of
// their own (see Common::traced).
#pragma once

#include <string>

namespace Common {

class File_lock {
public:
    // Waits until the lock is held.
    explicit File_lock(const std::string& path);
    ~File_lock();
    File_lock(const File_lock&) = delete;
    File_lock& operator=(const File_lock&) = delete;

private:
    int m_descriptor = -1;
};

}  // namespace Common
