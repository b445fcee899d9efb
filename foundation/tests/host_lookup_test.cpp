/*
 * Checks the host and user lookups against the system's own sources: machine names from /proc, the
 * login from the password database, and groups from the group database. Tests that need other
 * effective ids run the call in a forked child, which switches to those ids and sends its result
 * back through a pipe. Those tests are skipped unless run as root with a suitable user or group.
 * privileged_group and privileged_user are checked for what passes, what is reported and what
 * fails.
 */
#include "foundation/host_lookup.h"

#include "test_support/program_test_support.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>

using test_support::thrown_by;
using Names = std::vector<std::string>;

namespace {

// The text up to the first new line, or all of it when there is none.
std::string first_line(const std::string& path)
{
    std::string text = test_support::read_file(path);
    return text.substr(0, text.find('\n'));
}

// Runs body in a child process with the given effective ids (the real ones
// stay root) and returns what it produced; empty optional when it could not.
std::optional<std::string> as_effective(uid_t uid, gid_t gid, const std::function<std::string()>& body)
{
    int ends[2];
    if (pipe(ends) != 0) return std::nullopt;
    // The child sets the group before the user, since without root it could no longer change its
    // group. It writes the !ids marker when either call fails, and leaves by _exit so no exit
    // handlers or copied stream buffers of the test process run.
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        std::string result = "!ids";
        if (setegid(gid) == 0 && seteuid(uid) == 0) result = body();
        [[maybe_unused]] ssize_t ignored = write(ends[1], result.data(), result.size());
        _exit(0);
    }
    // Closing the parent's write end lets read reach end of file once the child exits.
    close(ends[1]);
    std::string result;
    char buffer[512];
    ssize_t count = 0;
    while ((count = read(ends[0], buffer, sizeof buffer)) > 0) result.append(buffer, static_cast<size_t>(count));
    close(ends[0]);
    waitpid(child, nullptr, 0);
    if (result == "!ids") return std::nullopt;
    return result;
}

// The failure's body, or "passed" when the call throws no User_message.
std::string outcome(const std::function<void()>& call)
{
    const auto thrown = thrown_by(call);
    return thrown.thrown ? thrown.body : "passed";
}

std::string effective_group_name()
{
    // getgrgid gives null for a group id with no entry; the empty name then fails the caller's
    // assertion.
    const group* entry = getgrgid(getegid());
    return entry ? entry->gr_name : "";
}

// A login listed as a member of some group other than its primary one.
struct Membership {
    std::string login, group;
    uid_t uid;
    // The login's primary group id, which differs from the group it is listed in.
    gid_t other_gid;
};

// Scans the group database for the first listed member whose primary group is a different one;
// setgrent rewinds the scan and endgrent closes it.
std::optional<Membership> find_membership()
{
    setgrent();
    std::optional<Membership> found;
    while (const group* entry = getgrent()) {
        // gr_mem is a null-terminated array, and the scan stops at the first match.
        for (char** member = entry->gr_mem; member && *member && !found; ++member) {
            const passwd* user = getpwnam(*member);
            if (user && user->pw_gid != entry->gr_gid)
                found = Membership{*member, entry->gr_name, user->pw_uid, user->pw_gid};
        }
        if (found) break;
    }
    endgrent();
    return found;
}

}  // namespace

TEST(HostLookup, MachineNames)
{
    // Each name must match the kernel's as /proc shows it.
    EXPECT_EQ(Common::get_hostname(), first_line("/proc/sys/kernel/hostname"));
    EXPECT_EQ(Common::get_domain_name(), first_line("/proc/sys/kernel/domainname"));
}

TEST(HostLookup, EffectiveUserLoginName)
{
    const passwd* self = getpwuid(geteuid());
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(Common::get_user_login_name(), self->pw_name);

    const passwd* nobody = getpwnam("nobody");
    // The rest needs root, to switch the effective ids to nobody.
    if (geteuid() != 0 || !nobody) GTEST_SKIP() << "needs root and a user nobody";
    // The login name follows the effective user id, not the real one, which stays root in the
    // child.
    const auto login = as_effective(nobody->pw_uid, nobody->pw_gid, [] { return Common::get_user_login_name(); });
    ASSERT_TRUE(login.has_value());
    EXPECT_EQ(*login, "nobody");
}

TEST(HostLookup, SystemGroupByNameAndId)
{
    const std::string current = effective_group_name();
    ASSERT_FALSE(current.empty());
    EXPECT_TRUE(Common::System_group(current).is_current_group());
    // The same group is found by name and by numeric id.
    EXPECT_TRUE(Common::System_group(static_cast<uint32_t>(getegid())).is_current_group());

    auto thrown = thrown_by([] { Common::System_group group("tolva_no_such_group"); });
    EXPECT_EQ(thrown.body, "Unable to get system group information for group \"tolva_no_such_group\"");
    EXPECT_EQ(thrown.trace, Names{"Common::System_group::System_group"});
    // A large id with no group entry fails, with the id shown as a number.
    thrown = thrown_by([] { Common::System_group group(uint32_t{4000000000u}); });
    EXPECT_EQ(thrown.body, "Unable to get system group information for group with group id 4000000000");

    const auto membership = find_membership();
    if (!membership) GTEST_SKIP() << "no group lists a member";
    const Common::System_group group(membership->group);
    EXPECT_TRUE(group.is_member(membership->login));
    // Login names are matched exactly: the first letter in another case does not match, and
    // neither does an empty name.
    std::string other_case = membership->login;
    other_case[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(other_case[0])));
    if (other_case != membership->login) {
        EXPECT_FALSE(group.is_member(other_case));
    }
    EXPECT_FALSE(group.is_member(""));
}

TEST(PrivilegedGroup, EffectiveGroupQualifiesAndUnreadableGroupsAreSkipped)
{
    const std::string current = effective_group_name();
    const std::string login = Common::get_user_login_name();
    // A group that cannot be looked up is reported to standard output and skipped, and the current
    // group later in the list still lets the call pass, even when the group must be current.
    testing::internal::CaptureStdout();
    EXPECT_EQ(outcome([&] { Common::privileged_group(true, {"tolva_no_such_group", current}); }), "passed");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Module:   Unspecified\n"
              "Function: Common::privileged_group\n"
              "          Common::System_group::System_group\n"
              "Unable to get system group information for group \"tolva_no_such_group\"\n\n");
    EXPECT_EQ(outcome([&] { Common::privileged_group(false, {current}); }), "passed");

    // An empty list fails, naming the current login.
    const auto thrown = thrown_by([] { Common::privileged_group(false, {}); });
    EXPECT_EQ(thrown.body, "The current user \"" + login + "\" is not in any of the privileged groups.");
    EXPECT_EQ(thrown.trace, Names{"Common::privileged_group"});
}

TEST(PrivilegedGroup, MemberMustSwitchGroupWhenCurrentIsRequired)
{
    const auto membership = find_membership();
    if (geteuid() != 0 || !membership) GTEST_SKIP() << "needs root and a group listing a member";
    // The child's effective group is the member's primary group. The listed group passes when
    // membership is enough, but fails when it must be current, and the message names the group to
    // switch to.
    const auto result = as_effective(membership->uid, membership->other_gid, [&] {
        const std::string group = membership->group;
        return outcome([&] { Common::privileged_group(false, {group}); }) + "|" +
               outcome([&] { Common::privileged_group(true, {group}); });
    });
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, "passed|The current user \"" + membership->login +
                           "\" is not in any of the privileged groups. Change current group to \"" +
                           membership->group + "\".");
}

TEST(PrivilegedUser, ExactLoginNames)
{
    const std::string login = Common::get_user_login_name();
    std::string upper = login;
    // An upper-cased login and one with a trailing blank do not match the exact login name.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(outcome([&] { Common::privileged_user({"someone", login}); }), "passed");
    const auto thrown = thrown_by([&] { Common::privileged_user({upper, login + " "}); });
    EXPECT_EQ(thrown.body, "The current user \"" + login + "\" is not privileged to this operation");
    EXPECT_EQ(thrown.trace, Names{"Common::privileged_user"});
}
