// Moving a file or directory tree to another path, across file systems too,
// so that the destination is never seen half-written. A move within one file
// system is a rename; across file systems the copy is made in this run's own
// directory beside the destination (foundation/run_directory.h), so that
// what a killed run leaves there is cleaned by a later run.
#pragma once

#include <memory>
#include <string>

namespace Common {

class Run_directory;
class Temporary_directory;

// A rename; across file systems the source is copied to a temporary name in
// the destination's directory, checked, renamed over the destination and
// only then removed, so the destination is never seen half-written and a
// failed copy leaves both paths as they were. As with cp, an existing
// destination directory then receives the source under its own name.
void move_file_directory(const std::string& source, const std::string& destination);

// A move in two steps, for outputs that must reach their places together:
// the constructor brings the source onto the destination's file system (a
// copy into a private directory beside the destination when the two differ,
// nothing otherwise), and commit renames it over the destination and removes
// the source. Several moves prepared first and committed one right after the
// other leave only a few renames between the first output in place and the
// last. A move never committed leaves the destination as it was. Its
// failures carry no trace name of their own (see Common::traced).
class Staged_move {
public:
    Staged_move(const std::string& source, const std::string& destination);
    ~Staged_move();
    Staged_move(const Staged_move&) = delete;
    Staged_move& operator=(const Staged_move&) = delete;
    void commit();

private:
    void stage();

    std::string m_source;
    std::string m_final_path;
    std::string m_staged;  // what commit renames; the source itself on one file system
    std::shared_ptr<const Run_directory> m_run_directory;  // holds m_staging
    std::unique_ptr<Temporary_directory> m_staging;
    bool m_committed = false;
};

}  // namespace Common
