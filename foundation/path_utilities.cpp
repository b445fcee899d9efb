/*
 * Splits paths as text through one shared parent rule and checks them; only the parent-existence
 * check and same_file_system consult the file system, through Stat. All public functions but
 * same_file_system run inside traced, so a thrown message carries the function's name.
 */
#include "foundation/path_utilities.h"

#include "foundation/stat.h"
#include "foundation/string_utilities.h"
#include "foundation/user_message.h"

namespace Common {

namespace {

std::string parent_of(const std::string& path)
{
    // Example: "a/b/c" gives "a/b", "a/b/" gives "a/b", "/tmp" has its slash at 0 and gives "/",
    // and "file" gives ".".
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

std::string basename(const std::string& path)
{
    return traced("Common::basename", [&] {
        const size_t slash = path.rfind('/');
        return slash == std::string::npos ? path : path.substr(slash + 1);
    });
}

std::string dirname(const std::string& path)
{
    return traced("Common::dirname", [&] { return parent_of(path); });
}

void check_full_path(const std::string& path)
{
    traced("Common::check_full_path", [&] {
        if (path == "/") throw Error_message("Path " + quoted_path(path) + " is the root directory");
        if (path.empty() || path[0] != '/')
            throw Error_message("Path " + quoted_path(path) + " is not a full pathname");
    });
}

void check_parent_directory_exists(const std::string& path)
{
    traced("Common::check_parent_directory_exists", [&] {
        std::string trimmed = path;
        // The parent is taken from the trimmed copy, while the caller's path is left as given.
        remove_surrounding_blank_space(trimmed);
        if (trimmed.empty()) throw Empty_path_message();
        const std::string parent = parent_of(trimmed);
        if (!Stat(parent).exists) throw Missing_file_message(parent);
    });
}

bool same_file_system(const std::string& file, const std::string& destination)
{
    const Stat from(file);
    // The destination's parent directory is examined, so the destination itself need not exist
    // yet; equal st_dev values mean the same device.
    const Stat to_directory(dirname(destination));
    return from.exists && to_directory.exists && from.status.st_dev == to_directory.status.st_dev;
}

}  // namespace Common
