// What varsqueeze's command line adds to the shared options: the pack mode,
// no "-m", and its own trace names.
#include "programs/varsqueeze/packer_line_parser.h"

#include "foundation/user_message.h"
#include "test_support/failure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The text each usage error is expected to end with: a "Usage:" line naming the program, a blank
// line, then the usage text that parse() passes to the parser.
const std::string usage_block = "Usage: varsqueeze [options]\n\nthe usage\n";

// What one parse yields: on success the mode, the help flag and the first operand's index; on a
// thrown User_message only the error and its trace, with first_operand left at -1.
struct Parse {
    std::string mode;
    std::string error;  // empty when the parse succeeded
    std::string trace;  // outermost trace name of the error
    int first_operand = -1;
    bool help = false;
};

Parse parse(std::vector<std::string> words)
{
    // The program name becomes argv[0], so the cases list only what follows it.
    words.insert(words.begin(), "varsqueeze");
    std::vector<char*> pointers;
    // The pointers point into this copy of words, which outlives the parse.
    for (std::string& word : words) pointers.push_back(word.data());
    // argv ends with a null pointer, as main's does; argc counts only the words before it.
    pointers.push_back(nullptr);
    Parse result;
    Packer_line_parser parser;
    try {
        // Standard output is captured so that anything the parser prints stays out of the test's
        // output.
        testing::internal::CaptureStdout();
        result.first_operand = parser.parse_command_line(static_cast<int>(words.size()), pointers.data(),
                                                         "the usage", "varsqueeze");
        testing::internal::GetCapturedStdout();
        result.mode = parser.get_pack_mode();
        result.help = parser.help_requested();
    } catch (const User_message& message) {
        // The capture must end on this path too: gtest allows only one stdout capture at a time,
        // so one left running would fail the next parse.
        testing::internal::GetCapturedStdout();
        result.error = message.get_message_body();
        result.trace = *message.trace_begin();
    }
    return result;
}

}  // namespace

// first_operand is an index into argv and must land on "list". For {"list", "-u", "in.nc"}, argv
// is varsqueeze, list, -u, in.nc, and the expected index is 2, so the parser must leave the
// operands last even when "-u" stands between them.
TEST(PackerLineParser, LastOfPackAndUnpackWins)
{
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"list", "in.nc"}, "pack"},
        {{"-p", "-u", "list", "in.nc"}, "unpack"},
        {{"-u", "-p", "list", "in.nc"}, "pack"},
        {{"list", "-u", "in.nc"}, "unpack"},
    };
    for (const auto& [words, mode] : cases) {
        const Parse result = parse(words);
        EXPECT_EQ(result.error, "") << words.size();
        EXPECT_EQ(result.mode, mode);
        EXPECT_EQ(result.first_operand, static_cast<int>(words.size()) - 1);
    }
}

// Unknown options and a "-c" with no argument end with the usage block; a bad syslog facility does
// not. Every case's outermost trace name is the parser's.
TEST(PackerLineParser, ErrorsCarryTheUsageAndItsTraceName)
{
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"-m", "input.nc", "list", "in.nc"}, "Error: Unknown option '-m'\n\n" + usage_block},
        {{"-q", "list", "in.nc"}, "Error: Unknown option '-q'\n\n" + usage_block},
        {{"list", "in.nc", "-c"}, "Error: Missing option argument for '-c'\n\n" + usage_block},
        {{"-s", "LOG_USER", "list", "in.nc"}, "Error: Valid syslog facilities are LOG_LOCAL0-7."},
    };
    for (const auto& [words, text] : cases) {
        const Parse result = parse(words);
        EXPECT_EQ(result.error, text);
        EXPECT_EQ(result.trace, "Packer_line_parser::parse_command_line");
    }
}

// "-q" alone is an unknown option, but with "-h" present no error is raised. A repeated "-c" keeps
// its last path. Without "-c", get_config_path throws, and the parse itself does not.
TEST(PackerLineParser, HelpWinsAndConfigurationPathIsRequiredWhenAsked)
{
    const Parse help = parse({"-q", "-h", "-u"});
    EXPECT_TRUE(help.help);
    EXPECT_EQ(help.error, "");

    std::vector<std::string> words = {"varsqueeze", "-c", "first.conf", "-c", "second.conf", "a", "b"};
    std::vector<char*> pointers;
    for (std::string& word : words) pointers.push_back(word.data());
    Packer_line_parser given(static_cast<int>(words.size()), pointers.data(), "the usage", "varsqueeze");
    EXPECT_EQ(given.get_config_path(), "second.conf");

    Packer_line_parser none;
    std::vector<std::string> bare = {"varsqueeze", "a", "b"};
    std::vector<char*> bare_pointers;
    for (std::string& word : bare) bare_pointers.push_back(word.data());
    none.parse_command_line(3, bare_pointers.data(), "the usage", "varsqueeze");
    test_support::expect_failure([&] { none.get_config_path(); },
                                 "No configuration file path provided\n\n" + usage_block,
                                 {"Packer_line_parser::get_config_path"});
}
