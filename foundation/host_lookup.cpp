/*
 * Reads the host name, the domain name and the effective user's login, and checks the effective
 * user against lists of groups or logins. Group and password records come from getgrnam_r,
 * getgrgid_r and getpwuid_r through one template that grows a buffer until the record fits.
 * System_group keeps that buffer beside its record, whose strings point into it. The two privilege
 * checks take the login first, then compare it with member lists or names and throw when nothing
 * matches.
 */
#include "foundation/host_lookup.h"

#include "foundation/execute_on_destruction.h"
#include "foundation/string_utilities.h"
#include "foundation/user_message.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace Common {

namespace {

// Runs a reentrant database look-up of the getpwuid_r family, doubling the
// buffer while the system says it is too small. Returns whether a record was
// found; an error other than a missing record is thrown with the given text.
template <typename Record, typename Look_up>
bool look_up_record(int size_hint, Record& record, std::vector<char>& buffer, const std::string& failure,
                    Look_up&& look_up)
{
    // sysconf gives -1 when the system has no suggestion; that case, or 0, starts at 1024 bytes.
    const long suggested = sysconf(size_hint);
    buffer.assign(suggested > 0 ? static_cast<size_t>(suggested) : 1024, '\0');
    for (;;) {
        Record* found = nullptr;
        // These functions return an error number instead of setting errno, and leave found null
        // when nothing matches.
        const int result = look_up(&record, buffer.data(), buffer.size(), &found);
        if (result == ERANGE) {
            // Each ERANGE doubles the size (1024, 2048, 4096), swapping in a fresh zeroed vector;
            // the record is filled again on the next pass.
            std::vector<char>(buffer.size() * 2).swap(buffer);
            continue;
        }
        // Result 0 with no record means the name or id is unknown, and false is returned.
        if (!found && result != 0) throw System_error_message(failure, result);
        return found != nullptr;
    }
}

// The name is cut at 256 bytes by strnlen, so a name that fills the buffer without a terminating
// null is not read past it.
std::string system_text(int (*query)(char*, size_t), const char* failure)
{
    char text[256] = {};
    if (query(text, sizeof text) != 0) {
        const int query_error = errno;
        throw System_error_message(failure, query_error);
    }
    return std::string(text, strnlen(text, sizeof text));
}

}  // namespace

std::string get_hostname(const char* trace_name)
{
    return traced(trace_name, [] { return system_text(&gethostname, "Unable to determine hostname"); });
}

std::string get_domain_name(const char* trace_name)
{
    return traced(trace_name, [] { return system_text(&getdomainname, "Unable to determine domain name"); });
}

std::string get_user_login_name(const char* trace_name)
{
    return traced(trace_name, [] {
        const char* const failure = "Unable to determine login name";
        passwd record{};
        std::vector<char> buffer;
        const auto by_effective_id = [](passwd* into, char* data, size_t size, passwd** found) {
            return getpwuid_r(geteuid(), into, data, size, found);
        };
        if (!look_up_record(_SC_GETPW_R_SIZE_MAX, record, buffer, failure, by_effective_id)) {
            const int last_error = errno;
            throw System_error_message(failure, last_error);
        }
        // The name is copied out before the buffer holding it goes out of scope.
        return std::string(record.pw_name);
    });
}

System_group::System_group(const std::string& name)
{
    traced("Common::System_group::System_group", [&] {
        const std::string failure = "Unable to get system group information for group " + double_quote(name);
        const auto by_name = [&](group* into, char* data, size_t size, group** found) {
            return getgrnam_r(name.c_str(), into, data, size, found);
        };
        // An unknown group throws a plain Error_message without a system reason, unlike a failing
        // look-up.
        if (!look_up_record(_SC_GETGR_R_SIZE_MAX, m_group, m_buffer, failure, by_name)) throw Error_message(failure);
    });
}

System_group::System_group(uint32_t id)
{
    traced("Common::System_group::System_group", [&] {
        const std::string failure =
            "Unable to get system group information for group with group id " + std::to_string(id);
        const auto by_id = [&](group* into, char* data, size_t size, group** found) {
            return getgrgid_r(id, into, data, size, found);
        };
        if (!look_up_record(_SC_GETGR_R_SIZE_MAX, m_group, m_buffer, failure, by_id)) throw Error_message(failure);
    });
}

// Only the effective group counts here; supplementary groups count only through is_member's member
// list.
bool System_group::is_current_group() const { return getegid() == m_group.gr_gid; }

bool System_group::is_member(const std::string& login) const
{
    return traced("Common::System_group::is_member", [&] {
        for (char** member = m_group.gr_mem; member && *member; ++member)
            if (login == *member) return true;
        return false;
    });
}

void privileged_group(bool require_current, const std::vector<std::string>& groups)
{
    traced("Common::privileged_group", [&] {
        const std::string login = get_user_login_name();
        std::string member_of;
        for (const auto& name : groups) {
            std::optional<System_group> group;
            // Building the group inside the try lets a missing or unreadable group be reported and
            // skipped, leaving the other groups to decide.
            try {
                group.emplace(name);
            } catch (...) {
                // A group that cannot be read is no reason to refuse by itself.
                report_clean_up_failure("Common::privileged_group");
                continue;
            }
            if (group->is_current_group()) return;
            if (group->is_member(login)) {
                member_of = name;
                // With require_current, membership alone does not pass. With groups {a, b}, the
                // user listed in both and effective group c, the check throws and suggests b, the
                // last match.
                if (!require_current) return;
            }
        }
        std::string text = "The current user " + double_quote(login) + " is not " + "in any of the privileged groups.";
        if (!member_of.empty()) text += " Change current group to " + double_quote(member_of) + ".";
        throw Error_message(text);
    });
}

void privileged_user(const std::vector<std::string>& users)
{
    traced("Common::privileged_user", [&] {
        const std::string login = get_user_login_name();
        // The comparison is exact: "Root" does not match "root".
        if (std::find(users.begin(), users.end(), login) != users.end()) return;
        throw Error_message("The current user " + double_quote(login) + " is not privileged to this operation");
    });
}

}  // namespace Common
