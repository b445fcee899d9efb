/*
 * Tests the environment resolver in its two modes. Operational mode reads each directory from a
 * process environment variable at every call and refuses changes. Test mode builds fixed paths
 * under a prefix that can be changed. Cases change the process environment with setenv and
 * unsetenv, so what each one sees depends on the variables it sets itself. Copies of a resolver
 * are checked to share one state, and unsupported mode choices are checked to fail.
 */
#include "streamflow/environment.h"

#include "foundation/user_message.h"

#include "fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

using test_support::expect_failure;

namespace {

// Casts any integer to the enumeration so tests can pass values it does not name, such as 4, 12,
// -1 and 1000.
EnvironVar::ENUM value(int number) { return static_cast<EnvironVar::ENUM>(number); }

}  // namespace

TEST(OperationalEnvironment, ReadsEachDirectoryFromItsVariable)
{
    // Each variable is set to "/dir/of/" plus its own name, so a wrong mapping shows up as a
    // mismatched path; for example, PP_LOGS must read "/dir/of/PP_LOGS".
    const std::vector<std::pair<EnvironVar::ENUM, std::string>> table = {
        {EnvironVar::PP_CONFIG, "PP_CONFIG"},     {EnvironVar::PP_IMAGES_IN, "PP_IMAGES_IN"},
        {EnvironVar::PP_INPUT, "PP_INPUT"},       {EnvironVar::PP_INTERMEDIATE, "PP_INTERMEDIATE"},
        {EnvironVar::PP_LOCKFILE, "PP_LOCKFILE"}, {EnvironVar::PP_LOGS, "PP_LOGS"},
        {EnvironVar::PP_OUTPUT, "PP_OUTPUT"},     {EnvironVar::PP_SCRIPTS, "PP_SCRIPTS"},
        {EnvironVar::PP_STAGING, "PP_STAGING"},   {EnvironVar::PP_SUPPORT, "PP_SUPPORT"},
        {EnvironVar::PP_PREFIX, "PP_PREFIX"},
    };
    // The overwrite flag 1 replaces any value left by an earlier test.
    for (const auto& [enumerator, name] : table) setenv(name.c_str(), ("/dir/of/" + name).c_str(), 1);
    Environment_interface environment(EnvironDesc::OPERATIONAL);
    for (const auto& [enumerator, name] : table) EXPECT_EQ(environment.getvalue(enumerator), "/dir/of/" + name);

    // Read at every call, not once.
    setenv("PP_LOGS", "/elsewhere", 1);
    EXPECT_EQ(environment.getvalue(EnvironVar::PP_LOGS), "/elsewhere");
    // A variable that is set but empty yields an empty string, not a failure; contrast the unset
    // variable below.
    setenv("PP_LOGS", "", 1);
    EXPECT_EQ(environment.getvalue(EnvironVar::PP_LOGS), "");
}

TEST(OperationalEnvironment, UnassignedValuesAnswerUnknownAndUnsetVariablesFail)
{
    Environment_interface environment(EnvironDesc::OPERATIONAL);
    // The streamed number names which value failed.
    for (int number : {4, 12, -1, 1000}) EXPECT_EQ(environment.getvalue(value(number)), "UNKNOWN") << number;

    // Only an unset variable fails, and its message quotes the variable's name.
    unsetenv("PP_SUPPORT");
    test_support::expect_failure([&] { environment.getvalue(EnvironVar::PP_SUPPORT); },
                                 "Environment variable \"PP_SUPPORT\" not found");
}

TEST(OperationalEnvironment, RefusesChanges)
{
    setenv("PP_CONFIG", "/config", 1);
    Environment_interface environment(EnvironDesc::OPERATIONAL);
    test_support::expect_failure([&] { environment.setvalue(EnvironVar::PP_CONFIG, "x"); },
                                 "Cannot change operational environment variables");
    test_support::expect_failure([&] { environment.setprefix("/x"); },
                                 "Cannot change operational environment variables");
    // Both refused calls leave the value read from the environment unchanged.
    EXPECT_EQ(environment.getvalue(EnvironVar::PP_CONFIG), "/config");
}

TEST(TestEnvironment, FixedPathsUnderThePrefix)
{
    Environment_interface environment(EnvironDesc::TEST);
    // Test mode starts from a fixed default prefix, and PP_PREFIX answers with the prefix itself.
    EXPECT_EQ(environment.getvalue(EnvironVar::PP_PREFIX), "/media/sf_Shared/PP");
    EXPECT_EQ(environment.getvalue(EnvironVar::PP_LOGS), "/media/sf_Shared/PP/pp_logs");
    EXPECT_EQ(environment.getvalue(value(4)), "UNKNOWN");
    EXPECT_EQ(environment.getvalue(value(12)), "UNKNOWN");

    // setprefix rebuilds every path under the new prefix; the table gives each enumerator's
    // expected path.
    environment.setprefix("/tmp/x");
    const std::vector<std::pair<EnvironVar::ENUM, std::string>> table = {
        {EnvironVar::PP_CONFIG, "/tmp/x/config"},
        {EnvironVar::PP_IMAGES_IN, "/tmp/x/images_in"},
        {EnvironVar::PP_INPUT, "/tmp/x/common/data/model/com/hbq/para"},
        {EnvironVar::PP_INTERMEDIATE, "/tmp/x/intermediate_products"},
        {EnvironVar::PP_LOCKFILE, "/tmp/x/pp_lockfile"},
        {EnvironVar::PP_LOGS, "/tmp/x/pp_logs"},
        {EnvironVar::PP_OUTPUT, "/tmp/x/ppd_output_test"},
        {EnvironVar::PP_SCRIPTS, "/tmp/x/applications/scripts"},
        {EnvironVar::PP_STAGING, "/tmp/x/staging"},
        {EnvironVar::PP_SUPPORT, "/tmp/x/support"},
        {EnvironVar::PP_PREFIX, "/tmp/x"},
    };
    for (const auto& [enumerator, path] : table) EXPECT_EQ(environment.getvalue(enumerator), path);
}

TEST(TestEnvironment, SetValueUntilTheNextPrefix)
{
    Environment_interface environment(EnvironDesc::TEST);
    // In test mode setvalue takes a name that is joined under the current prefix, so "logs2"
    // becomes "/media/sf_Shared/PP/logs2".
    environment.setvalue(EnvironVar::PP_LOGS, "logs2");
    EXPECT_EQ(environment.getvalue(EnvironVar::PP_LOGS), "/media/sf_Shared/PP/logs2");
    // PP_PREFIX and unassigned values ignore setvalue without failing.
    environment.setvalue(EnvironVar::PP_PREFIX, "ignored");
    environment.setvalue(value(4), "ignored");
    EXPECT_EQ(environment.getvalue(EnvironVar::PP_PREFIX), "/media/sf_Shared/PP");
    EXPECT_EQ(environment.getvalue(value(4)), "UNKNOWN");

    // The next setprefix drops the value set above, so PP_LOGS returns to its default name under
    // the new prefix.
    environment.setprefix("/p");
    EXPECT_EQ(environment.getvalue(EnvironVar::PP_LOGS), "/p/pp_logs");
}

TEST(TestEnvironment, CopiesShareOneResolver)
{
    Environment_interface first(EnvironDesc::TEST);
    // The copy shares its resolver with first, so the prefix set through the copy shows through
    // first.
    Environment_interface copy = first;
    copy.setprefix("/shared");
    EXPECT_EQ(first.getvalue(EnvironVar::PP_CONFIG), "/shared/config");
}

TEST(EnvironmentChoice, UnsupportedChoicesAreRefused)
{
    // RESERVED and an out-of-range value are both refused, each with its own message.
    test_support::expect_failure([] { Environment_interface(EnvironDesc::RESERVED); }, "Not Implemented");
    test_support::expect_failure([] { Environment_interface(static_cast<EnvironDesc::Enum>(7)); }, "What the ????");
}
