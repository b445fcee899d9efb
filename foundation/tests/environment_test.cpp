/*
 * Checks how the environment helpers read variables and the paths derived from them. An unset
 * variable is empty or an error, depending on the required flag. The scratch path is trimmed of
 * surrounding blanks. The primary-system check looks for a marker file below TOLVA_HOME and fails
 * on a relative home. Each test sets or unsets the variables it reads before each call.
 */
#include "foundation/environment.h"

#include "test_support/program_test_support.h"

#include <gtest/gtest.h>

#include <stdlib.h>

using test_support::thrown_by;

TEST(Environment, GetEnvironmentVariable)
{
    setenv("TOLVA_TEST_SET", " a value ", 1);
    setenv("TOLVA_TEST_EMPTY", "", 1);
    unsetenv("TOLVA_TEST_UNSET");
    // Set and empty variables read the same whether required or not, and the blanks around a set
    // value are kept, unlike the scratch path below.
    for (const bool required : {false, true}) {
        EXPECT_EQ(Common::get_environment_variable("TOLVA_TEST_SET", required), " a value ");
        EXPECT_EQ(Common::get_environment_variable("TOLVA_TEST_EMPTY", required), "");
    }
    // Only an unset variable tells the two modes apart: it is empty when optional, and a failure
    // naming the variable when required.
    EXPECT_EQ(Common::get_environment_variable("TOLVA_TEST_UNSET", false), "");
    const auto thrown = thrown_by([] { Common::get_environment_variable("TOLVA_TEST_UNSET", true); });
    EXPECT_EQ(thrown.body, "Environment variable \"TOLVA_TEST_UNSET\" not found");
    EXPECT_EQ(thrown.trace, std::vector<std::string>{"Common::get_environment_variable"});
}

TEST(Environment, ScratchDirectoryPath)
{
    struct Case {
        const char* value;  // nullptr: unset
        std::string expected;
    };
    // Unset, empty and all-blank values give an empty path; otherwise leading blanks and the
    // trailing new line are trimmed, inner blanks stay, and a relative path comes back as given.
    const std::vector<Case> cases = {
        {nullptr, ""}, {"", ""}, {" \t ", ""}, {"  /scratch/run 1 \n", "/scratch/run 1"}, {"relative", "relative"},
    };
    for (const auto& c : cases) {
        if (c.value)
            setenv("TOLVA_SCRATCH_PATH", c.value, 1);
        else
            unsetenv("TOLVA_SCRATCH_PATH");
        EXPECT_EQ(Common::get_scratch_directory_path(), c.expected);
    }
    unsetenv("TOLVA_SCRATCH_PATH");
}

TEST(Environment, IsPrimarySystem)
{
    test_support::Scratch_directory home;
    // The blanks around the home path are trimmed before use, so the marker file created below is
    // still found.
    setenv("TOLVA_HOME", (" " + home.path() + " ").c_str(), 1);
    EXPECT_FALSE(Common::is_primary_system());
    std::filesystem::create_directories(home / "data/common");
    test_support::write_file(home / "data/common/PRIMARY", "");
    EXPECT_TRUE(Common::is_primary_system());

    // A relative home fails in the full-path check, which the trace records below
    // is_primary_system.
    setenv("TOLVA_HOME", "relative/home", 1);
    auto thrown = thrown_by([] { Common::is_primary_system(); });
    EXPECT_EQ(thrown.body, "Path \"relative/home\" is not a full pathname");
    EXPECT_EQ(thrown.trace, (std::vector<std::string>{"Common::is_primary_system", "Common::check_full_path"}));

    unsetenv("TOLVA_HOME");
    thrown = thrown_by([] { Common::is_primary_system(); });
    EXPECT_EQ(thrown.body, "Environment variable \"TOLVA_HOME\" not found");
}
