#include "foundation/tool_command.h"

#include "foundation/user_message.h"
#include "test_support/program_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

bool empty_directory(const std::string& path) { return std::filesystem::is_empty(path); }

}  // namespace

TEST(RunTool, WordsReachTheToolUnchanged)
{
    test_support::Scratch_directory directory;
    const std::string odd = "-n it's $HOME; `true` \"q\"";
    Common::run_tool({"sh", "-c", "printf '%s' \"$1\" > \"$2\"", "sh", odd, directory / "said"}, directory.path());
    EXPECT_EQ(test_support::read_file(directory / "said"), odd);
    std::filesystem::remove(directory / "said");
    EXPECT_TRUE(empty_directory(directory.path()));
}

TEST(RunTool, FailureCarriesStatusAndWhatTheToolSaid)
{
    test_support::Scratch_directory directory;
    const std::pair<const char*, std::string> cases[] = {
        {"echo 'no space left' >&2; exit 4",
         "Command \"'sh' '-c' 'echo '\\''no space left'\\'' >&2; exit 4'\" failed with exit status 4:\nno space left"},
        {"exit 2", "Command \"'sh' '-c' 'exit 2'\" failed with exit status 2"},
        {"kill -9 $$", "Command \"'sh' '-c' 'kill -9 $$'\" was ended by a signal"},
    };
    for (const auto& [script, text] : cases) {
        test_support::expect_failure([&] { Common::run_tool({"sh", "-c", script}, directory.path()); }, text,
                                     {"Common::run_tool"}, script);
        EXPECT_TRUE(empty_directory(directory.path())) << script;
    }
}
