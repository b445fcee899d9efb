/*
 * Resolves the standard directories either from the process environment or from a fixed table
 * under a prefix; the resolver is chosen once, when the interface is built. Values map to variable
 * names through a twelve-entry table in which 4 is empty. The test resolver keeps ten paths,
 * skipping 4 and the prefix.
 */
#include "streamflow/environment.h"

#include "foundation/user_message.h"

#include <cstdlib>

namespace {

const char* const unknown = "UNKNOWN";

// Environment variable names by value; empty for the unassigned value 4.
const char* variable_name(int value)
{
    static const char* const names[] = {"PP_CONFIG", "PP_IMAGES_IN", "PP_INPUT", "PP_INTERMEDIATE",
                                        "",          "PP_LOCKFILE",  "PP_LOGS",  "PP_OUTPUT",
                                        "PP_SCRIPTS", "PP_STAGING",  "PP_SUPPORT", "PP_PREFIX"};
    // An out-of-range value gets an empty name, which getvalue answers with "UNKNOWN".
    if (value < 0 || value > 11) return "";
    return names[value];
}

// Where the test resolver keeps a directory in its path table; -1 for the
// values it has no path for (4, the prefix itself and anything out of range).
int path_slot(int value)
{
    if (value >= 0 && value <= 3) return value;
    // Values 5 to 10 move down one slot because 4 has none: PP_SUPPORT (10) uses slot 9.
    if (value >= 5 && value <= 10) return value - 1;
    return -1;
}

// Suffix i belongs to slot i, so the order must follow path_slot.
const char* const test_suffixes[] = {"/config",      "/images_in",  "/common/data/model/com/hbq/para",
                                     "/intermediate_products", "/pp_lockfile", "/pp_logs",
                                     "/ppd_output_test", "/applications/scripts", "/staging",
                                     "/support"};

}  // namespace

std::string Environment_operational::getvalue(EnvironVar::ENUM value)
{
    const std::string name = variable_name(value);
    if (name.empty()) return unknown;
    // Read anew at every call: the streamflow programs are single-threaded.
    const char* text = std::getenv(name.c_str());
    // A variable that is not set throws rather than giving an empty path.
    if (!text) throw Error_message("Environment variable \"" + name + "\" not found");
    return text;
}

void Environment_operational::setvalue(EnvironVar::ENUM, std::string)
{
    throw Error_message("Cannot change operational environment variables");
}

void Environment_operational::setprefix(std::string)
{
    throw Error_message("Cannot change operational environment variables");
}

// Setting the prefix builds all ten paths at once.
Environment_test::Environment_test() { setprefix("/media/sf_Shared/PP"); }

std::string Environment_test::getvalue(EnvironVar::ENUM value)
{
    if (value == EnvironVar::PP_PREFIX) return m_prefix;
    const int slot = path_slot(value);
    return slot < 0 ? std::string(unknown) : m_paths[slot];
}

void Environment_test::setvalue(EnvironVar::ENUM value, std::string text)
{
    const int slot = path_slot(value);
    // Values without a slot are ignored without a report.
    if (slot >= 0) m_paths[slot] = m_prefix + "/" + text;
}

void Environment_test::setprefix(std::string text)
{
    m_prefix = std::move(text);
    for (std::size_t slot = 0; slot < m_paths.size(); ++slot) m_paths[slot] = m_prefix + test_suffixes[slot];
}

Environment_interface::Environment_interface(EnvironDesc::Enum choice)
{
    switch (choice) {
    case EnvironDesc::OPERATIONAL:
        m_resolver = std::make_shared<Environment_operational>();
        break;
    case EnvironDesc::TEST:
        m_resolver = std::make_shared<Environment_test>();
        break;
    // RESERVED is refused like an unknown choice, so no interface exists without a resolver.
    case EnvironDesc::RESERVED:
        throw Error_message("Not Implemented");
    default:
        throw Error_message("What the ????");
    }
}
