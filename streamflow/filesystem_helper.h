// Finding the streamflow programs' input files and comparing file times.
//
// getfilelist lists the regular files under a directory, optionally through
// its subdirectories, keeping the full paths that contain every include text,
// contain no exclude text and end with the suffix. Directories whose path
// contains "sent" hold files already passed on and are never read. The walk
// is depth first, most recently found directory first, in the file system's
// own listing order; each directory is read once, so links that lead back
// into the tree end instead of looping.
#pragma once

#include <string>
#include <vector>

class Filesystem_helper {
public:
    Filesystem_helper() = default;
    virtual ~Filesystem_helper() = default;

    std::vector<std::string> getfilelist(std::string directory, bool recursive, std::vector<std::string> include,
                                         std::vector<std::string> exclude, std::string suffix);
    std::vector<std::string> getfilelist(std::string directory, bool recursive);

    // 1 when first was modified in a later second than second, -1 in an
    // earlier one, 0 in the same; -2 when either cannot be examined.
    int compare_files_modified_time(std::string first, std::string second);
};

// Writes text to a new file beside path and renames it over path, keeping the
// old file's permissions (foundation/atomic_output.h): whoever opens path
// sees the old contents or all of the new ones, also after a run killed
// half-way, whose new file a later run removes, and after a power cut. Fails
// with "Couldn't open file " and the path when the new file cannot be made.
void replace_file_contents(const std::string& path, const std::string& text);

// Whether pattern occurs in text; never for an empty text, always for an
// empty pattern otherwise.
template <typename T>
bool filename_search(const T& text, const T& pattern)
{
    if (text.empty()) return false;
    return text.find(pattern) != T::npos;
}
