// Operations on whole files and directory trees, the copying and removing
// left to the standard tools (rm, cp, pigz or gzip) run through /bin/sh.
// Every path goes on the command line as one single-quoted word after "--",
// so no name, however odd, is read as an option or by the shell.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Common {

class Run_directory;
class Temporary_directory;

// rm -r -f: a path that does not exist, or cannot be removed, is no error.
void remove_file_directory(const std::string& path);

// cp -f -R keeping modes and times. A failing cp is an error; so is a copy
// that is missing afterwards, or whose size differs from a regular source's.
// An existing destination directory receives the source under its own name.
// Equal texts do nothing.
void copy_file_directory(const std::string& source, const std::string& destination);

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

// Compresses with pigz, or gzip when there is no pigz, replacing the file;
// a non-empty suffix replaces the tool's default ".gz".
void zip_file(const std::string& path, const std::string& suffix);

// Waits until the file's size stops changing, pausing
// TOLVA_FILE_SIZE_PAUSE_SECONDS (required) between readings; at least two
// readings are made. A missing file gives stopped false and size 0 at once.
void check_file_stopped_growing(std::string path, bool& stopped, int64_t& size);

}  // namespace Common
