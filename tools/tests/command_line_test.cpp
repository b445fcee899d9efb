// Runs each sample generator with a request for help or an option it does
// not know: it answers with its usage and writes nothing.
#include "test_support/files.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using test_support::quote;

namespace {

// Pairs an executable name, looked up under TOOLS_DIR, with the exact first line its help output
// must show; the name also names the test instance.
struct Tool {
    const char* name;
    const char* usage_line;
};

// Each entry becomes one instance of both tests through the instantiation at the end, so a new
// generator needs only a row here.
const Tool tools[] = {
    {"make_sample_data", "usage: make_sample_data DIRECTORY [--national]"},
    {"make_feedsum_sample", "usage: make_feedsum_sample DIRECTORY [--national]"},
    {"make_flowranks_sample", "usage: make_flowranks_sample DIRECTORY [--national]"},
    {"make_gaugepick_sample", "usage: make_gaugepick_sample DIRECTORY [--national]"},
    {"make_subsetaudit_sample", "usage: make_subsetaudit_sample DIRECTORY [--national] [--altered-wg]"},
    {"make_tilepaint_sample", "usage: make_tilepaint_sample DIRECTORY [--national]"},
    {"make_varsqueeze_sample", "usage: make_varsqueeze_sample DIRECTORY [--national]"},
};

struct Tool_run {
    // Stays -1 only if the assignment in run is never reached.
    int status = -1;
    std::string out;
    std::string error;
};

// Googletest builds a fresh fixture for each test, so work and streams are new per test but shared
// by every run inside one test's loop.
class Sample_tool : public testing::TestWithParam<Tool> {
protected:
    // Runs the tool in an empty working directory of its own, with its
    // standard output and error kept apart.
    Tool_run run(const std::string& arguments)
    {
        Tool_run result;
        // The subshell's cd makes anything the tool writes relative to its working directory land
        // in work, while the redirections go to streams, so the listing of work sees only the
        // tool's own files.
        result.status = test_support::run_command("(cd " + quote(work.path()) + " && " +
                                                  quote(std::string(TOOLS_DIR) + "/" + GetParam().name) + " " +
                                                  arguments + " > " + quote(streams / "out") + " 2> " +
                                                  quote(streams / "error") + ")")
                            .status;
        result.out = test_support::read_file(streams / "out");
        result.error = test_support::read_file(streams / "error");
        return result;
    }

    test_support::Scratch_directory work;
    test_support::Scratch_directory streams;
};

// Without a newline, find returns npos and substr keeps the whole text.
std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

TEST_P(Sample_tool, HelpPrintsTheUsageAndWritesNothing)
{
    // The help flag is tried alone and after or before other arguments, so it must win wherever it
    // appears.
    for (const char* arguments : {"--help", "-h", "sample -h", "--help sample --national"}) {
        SCOPED_TRACE(arguments);
        const Tool_run result = run(arguments);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(first_line(result.out), GetParam().usage_line);
        EXPECT_NE(result.out.find("\n  -h, --help"), std::string::npos) << result.out;
        EXPECT_EQ(result.error, "");
        // Runs from earlier iterations share work, so an empty listing here covers all of them so
        // far.
        EXPECT_EQ(test_support::listing(work.path()), std::vector<std::string>{});
    }
}

TEST_P(Sample_tool, UnknownOptionIsRefusedAndWritesNothing)
{
    struct Case {
        const char* arguments;
        const char* option;
    };
    // A truncated long option, a lone dash, and an option differing only in case must all be
    // refused, even after valid arguments.
    for (const Case& refused : {Case{"--nationa", "--nationa"}, Case{"sample -x", "-x"}, Case{"- sample", "-"},
                                Case{"sample --national --HELP", "--HELP"}}) {
        SCOPED_TRACE(refused.arguments);
        const Tool_run result = run(refused.arguments);
        // Refusal exits with 2, apart from help's 0.
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        const std::string expected_first = std::string(GetParam().name) + ": unknown option '" + refused.option + "'";
        EXPECT_EQ(first_line(result.error), expected_first);
        // The usage follows, as "--help" prints it.
        EXPECT_EQ(result.error.substr(result.error.find('\n') + 1), run("--help").out);
        // This also covers the extra help run made one line above.
        EXPECT_EQ(test_support::listing(work.path()), std::vector<std::string>{});
    }
}

// Names each case by its tool, in test names and messages.
void PrintTo(const Tool& tool, std::ostream* out) { *out << tool.name; }

// Yields instance names such as
// Generators/Sample_tool.HelpPrintsTheUsageAndWritesNothing/make_sample_data.
std::string tool_name(const testing::TestParamInfo<Tool>& tool) { return tool.param.name; }

INSTANTIATE_TEST_SUITE_P(Generators, Sample_tool, testing::ValuesIn(tools), tool_name);

}  // namespace
