// Operations on whole files and directory trees, the copying and removing
// left to the standard tools (rm, cp, pigz or gzip) run through /bin/sh.
// Every path goes on the command line as one single-quoted word after "--",
// so no name, however odd, is read as an option or by the shell.
#pragma once

#include "foundation/stat.h"

#include <cstdint>
#include <string>

namespace Common {

// Refuses an empty source or destination, a source that does not exist and
// a destination whose directory does not exist; returns the source's status.
// The checks a copy and a move (foundation/file_move.h) make first.
Stat check_source_and_destination(const std::string& source, const std::string& destination);

// rm -r -f: a path that does not exist, or cannot be removed, is no error.
void remove_file_directory(const std::string& path);

// cp -f -R keeping modes and times. A failing cp is an error, which ends
// with what cp said (the system's reason among it); so is a copy
// that is missing afterwards, or whose size differs from a regular source's.
// An existing destination directory receives the source under its own name.
// Equal texts do nothing.
void copy_file_directory(const std::string& source, const std::string& destination);

// Compresses with pigz, or gzip when there is no pigz, replacing the file;
// a non-empty suffix replaces the tool's default ".gz".
void zip_file(const std::string& path, const std::string& suffix);

// Waits until the file's size stops changing, pausing
// TOLVA_FILE_SIZE_PAUSE_SECONDS (required) between readings; at least two
// readings are made. A missing file gives stopped false and size 0 at once.
void check_file_stopped_growing(std::string path, bool& stopped, int64_t& size);

}  // namespace Common
