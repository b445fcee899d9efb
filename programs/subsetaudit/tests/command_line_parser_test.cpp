// What subsetaudit's command line adds to the shared options: the fraction
// and the maximum number of values to test per regional file.
#include "programs/subsetaudit/command_line_parser.h"

#include "foundation/user_message_output.h"
#include "test_support/program_test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

const std::string usage_block = "Usage: subsetaudit [options]\n\nthe usage\n";

// Parses words behind the program name, as main's arguments would come.
int parse(Command_line_parser& parser, std::vector<std::string> words)
{
    words.insert(words.begin(), "subsetaudit");
    std::vector<char*> pointers;
    for (std::string& word : words) pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return parser.parse_command_line(static_cast<int>(words.size()), pointers.data(), "the usage", "subsetaudit");
}

}  // namespace

TEST(SubsetauditCommandLine, SamplingFractionAndMaximum)
{
    struct Sampling_case {
        std::vector<std::string> arguments;
        double fraction;
        std::uint64_t maximum;
    };
    const std::vector<Sampling_case> cases = {
        {{}, 0.2, UINT64_MAX},
        {{"-q", "0.5", "-x", "10"}, 0.5, 10},
        {{"-x", "0"}, 0.2, 0},  // tests nothing, as documented
        {{"-x", "-1"}, 0.2, UINT64_MAX},
        {{"-x", " 42 "}, 0.2, 42},
        {{"-x", "4294967297"}, 0.2, 1},                  // narrowed to 32 bits
        {{"-x", "99999999999999999999"}, 0.2, UINT64_MAX},  // clamped, then narrowed
        {{"-q", "abc"}, 0.0, UINT64_MAX},                  // the sampling refuses it later
        {{"-q", "0.25x", "-q", "0.75"}, 0.75, UINT64_MAX},
    };
    for (const Sampling_case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        Command_line_parser parser;
        parse(parser, c.arguments);
        EXPECT_DOUBLE_EQ(parser.get_percentage_test(), c.fraction);
        EXPECT_EQ(parser.get_max_test(), c.maximum);
    }
}

// A maximum that is no whole number would turn every comparison off.
TEST(SubsetauditCommandLine, MaximumThatIsNoWholeNumberIsRefused)
{
    for (const std::string text : {"abc", "12abc", ""}) {
        Command_line_parser parser;
        test_support::expect_failure([&] { parse(parser, {"-o", "-x", text, "a", "b", "c", "d", "e"}); },
                                     "Error: Invalid option argument for '-x': '" + text + "'\n\n" + usage_block,
                                     {"Command_line_parser::parse_command_line"}, text);
        EXPECT_FALSE(parser.parsed_successfully());
    }
}

TEST(SubsetauditCommandLine, OperandsFollowTheOptionsAndTheLogIsOneLineAMessage)
{
    const std::string log_path = ::testing::TempDir() + "subsetaudit_parser_" + std::to_string(getpid()) + ".log";
    Command_line_parser parser;
    EXPECT_EQ(parse(parser, {"in", "-q", "0.5", "out", "-l", log_path, "range", "land", "-x", "3", "var"}), 7);
    Default_user_message_output("unused").output(Error_message("probe error"));
    // The other tests of this binary report to standard output.
    User_message_standard_out standard_out("Unspecified", false);
    Default_user_message_output::set_destination(standard_out);
    const std::string log = test_support::read_file(log_path);
    EXPECT_TRUE(log.ends_with(" subsetaudit[" + std::to_string(getpid()) + "]: ERROR: probe error\n")) << log;
    std::remove(log_path.c_str());
}
