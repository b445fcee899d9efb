#include "foundation/tool_command.h"

#include "foundation/user_message.h"
#include "test_support/program_test_support.h"

#include <gtest/gtest.h>

TEST(RunTool, WordsReachTheToolUnchanged)
{
    test_support::Scratch_directory directory;
    const std::string odd = "-n it's $HOME; `true` \"q\"";
    Common::run_tool({"sh", "-c", "printf '%s' \"$1\" > \"$2\"", "sh", odd, directory / "said"});
    EXPECT_EQ(test_support::read_file(directory / "said"), odd);
}

TEST(RunTool, FailureCarriesStatusAndWhatTheToolSaid)
{
    const std::pair<const char*, std::string> cases[] = {
        {"echo 'no space left' >&2; exit 4",
         "Command \"'sh' '-c' 'echo '\\''no space left'\\'' >&2; exit 4'\" failed with exit status 4:\nno space left"},
        {"exit 2", "Command \"'sh' '-c' 'exit 2'\" failed with exit status 2"},
        {"kill -9 $$", "Command \"'sh' '-c' 'kill -9 $$'\" was ended by a signal"},
    };
    for (const auto& [script, text] : cases) {
        test_support::expect_failure([&] { Common::run_tool({"sh", "-c", script}); }, text,
                                     {}, script);
    }
}

// The shell runs, but the tool it is to run in its place cannot be: not
// found, or not executable. The tool was never started, and its failure is
// reported as a process's that could not be.
TEST(RunTool, AToolTheShellCannotRunCarriesTheProcesssName)
{
    test_support::Scratch_directory directory;
    const std::string unexecutable = directory / "tool";
    test_support::write_file(unexecutable, "#!/bin/sh\n");
    const std::pair<std::string, int> cases[] = {{"tolva_no_such_tool_anywhere", 127}, {unexecutable, 126}};
    for (const auto& [tool, status] : cases) {
        const auto thrown = test_support::expect_failure([&] { Common::run_tool({tool, "-x"}); });
        const std::string lead = "Command \"'" + tool + "' '-x'\" failed with exit status " + std::to_string(status);
        EXPECT_EQ(thrown.body.substr(0, lead.size()), lead) << thrown.body;
        EXPECT_EQ(thrown.trace, std::vector<std::string>{"Common::Process::Process"}) << tool;
    }
}

TEST(RunTool, LongOutputIsCutToItsEnd)
{
    // 3000 lines of "line N": the report keeps the last 4000 characters.
    const auto thrown = test_support::expect_failure(
        [] { Common::run_tool({"sh", "-c", "for i in $(seq 3000); do echo line $i >&2; done; exit 1"}); });
    const std::string lead = "Command \"'sh' '-c' 'for i in $(seq 3000); do echo line $i >&2; done; exit 1'\" "
                             "failed with exit status 1:\n...";
    ASSERT_EQ(thrown.body.substr(0, lead.size()), lead);
    EXPECT_EQ(thrown.body.size(), lead.size() + 4000 - 1);  // the final new line is trimmed
    EXPECT_EQ(thrown.body.substr(thrown.body.size() - 19), "line 2999\nline 3000");
}
