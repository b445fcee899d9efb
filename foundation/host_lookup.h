// The machine and the user a program runs as, for the records and mail
// headers of the message outputs; and a small rights facility on the
// system's group and user databases that refuses to go on unless the
// effective user belongs to a listed group or is a listed user.
#pragma once

#include <grp.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Common {

// The trace name is a parameter only for outputs that report these look-ups
// under another name.
std::string get_hostname(const char* trace_name = "Common::get_hostname");
// As the system reports it, also when it has no domain.
std::string get_domain_name(const char* trace_name = "Common::get_domain_name");
// The effective user's, not the real one's.
std::string get_user_login_name(const char* trace_name = "Common::get_user_login_name");

// One group record; its texts live in a buffer the object owns.
class System_group {
public:
    explicit System_group(const std::string& name);
    explicit System_group(uint32_t id);
    System_group(const System_group&) = delete;
    System_group& operator=(const System_group&) = delete;
    System_group(System_group&&) = default;
    System_group& operator=(System_group&&) = default;

    // The process's effective group is this group.
    bool is_current_group() const;
    // Exact, case-sensitive comparison with the member list.
    bool is_member(const std::string& login) const;

private:
    group m_group{};
    std::vector<char> m_buffer;
};

// Passes when the effective group is one of the groups or, unless
// require_current, when the user is a member of one; a group that cannot be
// read is reported and skipped.
void privileged_group(bool require_current, const std::vector<std::string>& groups);

// Passes when the effective user's login is one of the names, exactly.
void privileged_user(const std::vector<std::string>& users);

}  // namespace Common
