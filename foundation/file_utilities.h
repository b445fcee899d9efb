// Operations on whole files and directory trees, the copying and removing
// left to the standard tools (rm, cp, pigz or gzip) run through /bin/sh.
// Every path goes on the command line as one single-quoted word after "--",
// so no name, however odd, is read as an option or by the shell.
#pragma once

#include <cstdint>
#include <string>

namespace Common {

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

// Compresses with pigz, or gzip when there is no pigz, replacing the file;
// a non-empty suffix replaces the tool's default ".gz".
void zip_file(const std::string& path, const std::string& suffix);

// Waits until the file's size stops changing, pausing
// TOLVA_FILE_SIZE_PAUSE_SECONDS (required) between readings; at least two
// readings are made. A missing file gives stopped false and size 0 at once.
void check_file_stopped_growing(std::string path, bool& stopped, int64_t& size);

}  // namespace Common
