/*
 * Reads environment variables through one lock shared by every call and derives two settings from
 * them: the scratch directory path and whether this installation is the primary one. Each entry
 * point runs inside traced, so its failures carry a trace name.
 */
#include "foundation/environment.h"

#include "foundation/path_utilities.h"
#include "foundation/stat.h"
#include "foundation/string_utilities.h"
#include "foundation/user_message.h"

#include <cstdlib>
#include <mutex>

namespace Common {

std::string get_environment_variable(const std::string& name, bool required)
{
    return traced("Common::get_environment_variable", [&] {
        // The static mutex serialises reads made through this function only.
        static std::mutex get_environment_variable_mutex;
        bool found = false;
        std::string value;
        {
            std::lock_guard<std::mutex> lock(get_environment_variable_mutex);
            // The text is copied while the lock is held, because the pointer getenv returns may be
            // invalidated by a later change to the environment.
            if (const char* text = std::getenv(name.c_str())) {
                found = true;
                value = text;
            }
        }
        // A set but empty variable counts as found, so required fails only when the variable is
        // unset.
        if (!found && required) throw Error_message("Environment variable \"" + name + "\" not found");
        return value;
    });
}

std::string get_scratch_directory_path()
{
    return traced("Common::get_scratch_directory", [&] {
        std::string path = get_environment_variable("TOLVA_SCRATCH_PATH", false);
        remove_surrounding_blank_space(path);
        return path;
    });
}

bool is_primary_system()
{
    return traced("Common::is_primary_system", [&] {
        std::string home = get_environment_variable("TOLVA_HOME", true);
        remove_surrounding_blank_space(home);
        // Trimming comes first so that blanks around TOLVA_HOME do not spoil the full-path check.
        check_full_path(home);
        // Only the marker's existence is tested, not its type or contents.
        return Stat(home + "/data/common/PRIMARY").exists;
    });
}

}  // namespace Common
