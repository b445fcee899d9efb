// The busy file that keeps two regioncut runs from working at once.
//
// A run creates the file exclusively and writes its process id into it; a
// run that finds another run's live busy file gives up quietly, and one older
// than the stale age is taken over. Runs that judge the file stale judge it
// again while holding a lock on the file PATH.lock beside it (which stays),
// so that of many runs finding one stale file exactly one removes it; who
// then holds the busy file is settled by exclusive creation, confirmed by
// reading the file back. A busy file is only ever removed
// while it still is the very file (same device, inode and content) that this
// run created or judged stale, so a run can never remove a successor's file.
#pragma once

#include <sys/types.h>

#include <string>

class Busy_file {
public:
    Busy_file(const std::string& path, int stale_hours);
    ~Busy_file();
    Busy_file(const Busy_file&) = delete;
    Busy_file& operator=(const Busy_file&) = delete;

    bool success() const { return m_created || m_path.empty(); }
    bool check_if_busy();
    bool create();
    void no_longer_busy();

private:
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        std::string content;
    };

    bool m_created = false;
    std::string m_path;
    int m_stale_hours;
    Identity m_identity;  // of the file this object created
};
