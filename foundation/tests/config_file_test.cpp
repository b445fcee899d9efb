/*
 * Tests how Config_file turns a file's text into named token lists, which files it refuses and
 * with what message and call trace, and how typed reads, parse_layer_fate,
 * Common::env_directory_prefix and Config_error_message report what the file holds. Each case
 * writes text through Config_fixture, builds a Config_file from the returned path right away, then
 * reads arguments back or checks the failure. Failures go through test_support::expect_failure,
 * which hands back the User_message body and the list of function names it passed through. All
 * cases in a test share one fixture and one settings.cfg path.
 */
#include "foundation/config_file.h"
#include "test_support/program_test_support.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// A scratch directory holding one configuration file at a time.
class Config_fixture {
public:
    // Every call writes the same settings.cfg name, so a Config_file must be built from the path
    // before the next case writes new text there.
    std::string write(const std::string& content) const
    {
        const std::string path = m_directory / "settings.cfg";
        test_support::write_file(path, content);
        return path;
    }
    // Used to build paths other than settings.cfg, such as a file that does not exist or the
    // directory itself.
    const std::string& directory() const { return m_directory.path(); }

private:
    test_support::Scratch_directory m_directory;
};

using Tokens = std::vector<std::string>;
using Arguments = std::map<std::string, Tokens>;

// Copies only the names listed in the expected map and skips any that were not parsed, so a
// missing name shows as a mismatch against the expected map. Names the file defines but the case
// does not list are never looked at and cannot fail the comparison.
Arguments read_back(const Config_file& file, const Arguments& expected)
{
    Arguments found;
    for (const auto& [name, tokens] : expected)
        if (file.parsed_argument(name)) found[name] = file.argument_tokens(name);
    return found;
}

}  // namespace

// Each case pairs a file text with the full token lists its names must yield.
TEST(ConfigFileFormat, AcceptedDefinitions)
{
    struct Case {
        const char* what;
        std::string content;
        Arguments expected;
    };
    // Taken together, the cases fix these rules. Blanks include tab, vertical tab, form feed and
    // carriage return. Outside quotes, '#' starts a comment. A quote closes the token before it,
    // so abc"def"ghi gives three tokens. A backslash escapes '#', backslash and quote. A backslash
    // before the line break joins the next line with no separator, and it may be followed by
    // blanks and a comment. The sign may itself be quoted. Bytes above 127 are kept as they are,
    // and a leading UTF-8 byte-order mark is skipped.
    const std::vector<Case> cases = {
        {"blanks between tokens", "a = b c\td\v\f\r\n", {{"a", {"b", "c", "d"}}}},
        {"no values", "a =\n", {{"a", {}}}},
        {"last line without a line break", "a = b", {{"a", {"b"}}}},
        {"later definition replaces", "a = 1 2 3\nb = x\na = 4\n", {{"a", {"4"}}, {"b", {"x"}}}},
        {"comment lines and a comment after a word", "# head\n\n  \t\na = b#c d\n", {{"a", {"b"}}}},
        {"quoted blanks and #, empty quoted token", "a = \"x # y\" \"\"\n", {{"a", {"x # y", ""}}}},
        {"quoted sign and quoted empty name", "\"\" \"=\" v\n", {{"", {"v"}}}},
        {"quote right after text starts a token", "a = abc\"def\"ghi\n", {{"a", {"abc", "def", "ghi"}}}},
        {"escaped # outside quotes", "a = b\\#c\n", {{"a", {"b#c"}}}},
        {"escaped backslash", "a = b\\\\c \"d\\\\e\"\n", {{"a", {"b\\c", "d\\e"}}}},
        {"escaped quotes", "a = b\\\"c \"say \\\"hi\\\"\"\n", {{"a", {"b\"c", "say \"hi\""}}}},
        {"continuation joins without a separator", "a = b\\\nc\n", {{"a", {"bc"}}}},
        {"continuation onto a line starting with a blank", "a = b\\\n c\n", {{"a", {"b", "c"}}}},
        {"continuation with trailing blanks and comment", "a = b\\  # note\nc d\n", {{"a", {"bc", "d"}}}},
        {"continuation carrying the sign", "a \\\n= \\\n b\n", {{"a", {"b"}}}},
        {"open quote continues the token", "a = \"x \n  y\" z\n", {{"a", {"x   y", "z"}}}},
        {"escape before a line break inside quotes", "a = \"x\\\ny\"\n", {{"a", {"xy"}}}},
        {"empty line ends a continued definition", "a = b c\\\n\nd = e\n", {{"a", {"b"}}, {"d", {"e"}}}},
        {"bytes above 127 are ordinary", "a = \xc3\xa9t\xe9\n", {{"a", {"\xc3\xa9t\xe9"}}}},
        {"byte-order mark in front", "\xEF\xBB\xBF" "a = b\n", {{"a", {"b"}}}},
        {"byte-order mark before a comment", "\xEF\xBB\xBF# head\na = b\n", {{"a", {"b"}}}},
    };
    Config_fixture fixture;
    for (const auto& c : cases) {
        // Turning a parse failure into a named failure lets the remaining cases still run.
        try {
            const Config_file file(fixture.write(c.content));
            EXPECT_EQ(read_back(file, c.expected), c.expected) << c.what;
        } catch (const User_message& caught) {
            ADD_FAILURE() << c.what << ": " << caught.get_message_body();
        }
    }
}

// A file that defines nothing, even one whose last comment has no line break, answers false for
// any name, including the empty name that a quoted "" can define.
TEST(ConfigFileFormat, EmptyConfigurations)
{
    Config_fixture fixture;
    for (const char* content : {"", "\n", "# only a comment\n\n   \t\n# another"}) {
        const Config_file file(fixture.write(content));
        EXPECT_FALSE(file.parsed_argument("a"));
        EXPECT_FALSE(file.parsed_argument(""));
    }
    // A default-built Config_file has read no file and also holds no arguments.
    EXPECT_FALSE(Config_file().parsed_argument("a"));
}

// Each refusal is checked by its exact message and by the chain of functions it went through,
// which shows the layer where it was detected.
TEST(ConfigFileFormat, RefusedFiles)
{
    // Trace of faults found while reading the file as a whole: it cannot be opened or read, or its
    // last line asks to continue.
    const std::vector<std::string> file_level = {"Config_file::Config_file", "Config_file::parse_file"};
    // Trace of a definition whose tokens do not form "name = values", such as a=b with no blanks
    // around the sign, or a lone name.
    const std::vector<std::string> definition = {"Config_file::Config_file", "Config_file::parse_file",
                                                 "Config_file::store_field"};
    // Builds the trace of a fault found character by character, ending in the handler given for
    // that character.
    auto tokenizer = [](const char* handler) {
        return std::vector<std::string>{"Config_file::Config_file", "Config_file::parse_file",
                                        "Details::Line_parser::parse", "Details::Line_parser::parse_next_character",
                                        handler};
    };
    struct Case {
        std::string content;
        std::string body;
        std::vector<std::string> trace;
    };
    const std::vector<Case> cases = {
        {"a=b\n", "The definition on line 1 is improperly formatted", definition},
        {"x = 1\n\na =b\n", "The definition on line 3 is improperly formatted", definition},
        {"a\n", "The definition on line 1 is improperly formatted", definition},
        {"x = 1\n# c\n\nname \\\n  value \\\n  more\n", "The definition on lines 4-6 is improperly formatted",
         definition},
        {"a = \\b\n", "In config file line 1:\na = \\b\nCharacter unexpectedly escaped",
         tokenizer("Details::Line_parser::handle_rest")},
        {"a = \"b\\#\"\n", "In config file line 1:\na = \"b\\#\"\nEscaped '#' found in quoted section",
         tokenizer("Details::Line_parser::handle_pound")},
        {"a = \"b\\ c\"\n", "In config file line 1:\na = \"b\\ c\"\nEscaped whitespace found in quoted section",
         tokenizer("Details::Line_parser::handle_whitespace")},
        {"a = b\\ c\n", "In config file line 1:\na = b\\ c\nEscaped whitespace found",
         tokenizer("Details::Line_parser::handle_whitespace")},
        {"a = b\\\n\\x\n", "In config file line 2:\n\\x\nCharacter unexpectedly escaped",
         tokenizer("Details::Line_parser::handle_rest")},
        // The line is quoted as an input's text: escaped, and cut.
        {"a = \x1b[2J\x03 \\b\n", "In config file line 1:\na = \\x1b[2J\\x03 \\b\nCharacter unexpectedly escaped",
         tokenizer("Details::Line_parser::handle_rest")},
        {"a = " + std::string(300, 'v') + " \\b\n",
         "In config file line 1:\na = " + std::string(196, 'v') +
             "... (cut, 307 bytes in all)\nCharacter unexpectedly escaped",
         tokenizer("Details::Line_parser::handle_rest")},
        {"a = \"open\n", "Line 1 of the config file continues on to the next, but there are no lines after it",
         file_level},
        {"a = b\nc = d \\", "Line 2 of the config file continues on to the next, but there are no lines after it",
         file_level},
        {"a = b\\\nc\\\n", "Line 2 of the config file continues on to the next, but there are no lines after it",
         file_level},
    };
    Config_fixture fixture;
    for (const auto& c : cases)
        test_support::expect_failure<User_message>([&] { Config_file file(fixture.write(c.content)); }, c.body, c.trace,
                                                   c.content);
}

// A missing path fails to open and reports ENOENT. A directory passes the open but fails the read
// and reports EISDIR. Both report the path in quotes, followed by error_number_description of the
// error number.
TEST(ConfigFileFormat, UnreadableFiles)
{
    Config_fixture fixture;
    const std::string missing = fixture.directory() + "/absent.cfg";
    const std::vector<std::string> file_level = {"Config_file::Config_file", "Config_file::parse_file"};
    test_support::expect_failure<User_message>(
        [&] { Config_file file(missing); },
        "Unable to open file \"" + missing + "\"\n" + error_number_description(ENOENT), file_level);
    test_support::expect_failure<User_message>(
        [&] { Config_file file(fixture.directory()); },
        "Unable to read from file \"" + fixture.directory() + "\"\n" + error_number_description(EISDIR), file_level);
}

// argument_token and argument_value need exactly one token, argument_values converts every token,
// and argument_tokens gives them raw. A definition with no values counts as parsed and gives empty
// lists.
TEST(ConfigFileAccess, TypedValues)
{
    Config_fixture fixture;
    const std::string path = fixture.write("count = 7\n"
                                         "offset = -12\n"
                                         "scale = 0.1\n"
                                         "huge = 1e40\n"
                                         "list = 1.5 2 -3e2\n"
                                         "shorts = 1 65535\n"
                                         "empty =\n"
                                         "word = abc\n"
                                         "pair = x y\n");
    const Config_file file(path);
    EXPECT_EQ(file.argument_value<unsigned int>("count"), 7u);
    EXPECT_EQ(file.argument_value<int>("offset"), -12);
    // Exact equality holds because the text "0.1" parses to the same double as the literal.
    EXPECT_EQ(file.argument_value<double>("scale"), 0.1);
    EXPECT_EQ(file.argument_value<float>("scale"), 0.1f);
    EXPECT_EQ(file.argument_values<double>("list"), (std::vector<double>{1.5, 2, -300}));
    // 65535 is the top of unsigned short here and must still convert.
    EXPECT_EQ(file.argument_values<unsigned short>("shorts"), (std::vector<unsigned short>{1, 65535}));
    EXPECT_EQ(file.argument_token("word"), "abc");
    EXPECT_EQ(file.argument_tokens("pair"), (Tokens{"x", "y"}));
    EXPECT_TRUE(file.parsed_argument("empty"));
    EXPECT_EQ(file.argument_tokens("empty"), Tokens{});
    EXPECT_EQ(file.argument_values<double>("empty"), std::vector<double>{});

    // trace_head is only the outermost part of the expected trace, since the conversion helper may
    // call further functions.
    struct Case {
        std::function<void()> access;
        std::string body;
        std::vector<std::string> trace_head;
    };
    // Conversion failures name the key and the file. 1e40 is out of range for float, and 1.5 is
    // not a whole number for unsigned short.
    const std::vector<Case> cases = {
        {[&] { file.argument_token("empty"); }, "One token expected, but 0 were found for argument \"empty\"",
         {"Config_file::argument_token"}},
        {[&] { file.argument_value<int>("pair"); }, "One token expected, but 2 were found for argument \"pair\"",
         {"Config_file::argument_value", "Config_file::argument_token"}},
        {[&] { file.argument_value<int>("missing"); },
         "No argument named \"missing\" was parsed from the config file",
         {"Config_file::argument_value", "Config_file::argument_token", "Config_file::argument_tokens"}},
        {[&] { file.argument_values<double>("missing"); },
         "No argument named \"missing\" was parsed from the config file",
         {"Config_file::argument_values", "Config_file::argument_tokens"}},
        // A value that does not convert is followed by the key and the file
        // it is set in.
        {[&] { file.argument_value<int>("word"); },
         "Unable to cast \"abc\"\nKey \"word\" of file \"" + path + "\"",
         {"Config_file::argument_value", "Common::lexical_cast"}},
        {[&] { file.argument_value<float>("huge"); },
         "Unable to cast \"1e40\"\nKey \"huge\" of file \"" + path + "\"",
         {"Config_file::argument_value", "Common::lexical_cast"}},
        {[&] { file.argument_values<unsigned short>("list"); },
         "Unable to cast \"1.5\"\nKey \"list\" of file \"" + path + "\"",
         {"Config_file::argument_values", "Common::lexical_cast"}},
    };
    for (const auto& c : cases) {
        const auto thrown = test_support::expect_failure<User_message>(c.access);
        EXPECT_EQ(thrown.body, c.body);
        auto trace = thrown.trace;
        // Cuts the real trace to the expected head, so deeper frames are ignored. A trace shorter
        // than the head is left as it is and fails the comparison.
        if (trace.size() > c.trace_head.size()) trace.resize(c.trace_head.size());
        EXPECT_EQ(trace, c.trace_head) << c.body;
    }
}

// The file is named as messages show paths: a name holding control bytes
// cannot add lines to the report.
TEST(ConfigFileAccess, TheFileOfAValueThatDoesNotConvertIsShownEscaped)
{
    Config_fixture fixture;
    // The file name holds an ESC sequence and a line break followed by text shaped like a trace
    // line. The expected body shows them as \x1b and \x0a inside the quotes.
    const std::string path = fixture.directory() + "/run\x1b[2J\nFunction: forged.cfg";
    test_support::write_file(path, "stale_hours = six\n");
    const Config_file file(path);
    const auto thrown = test_support::expect_failure<User_message>([&] { file.argument_value<int>("stale_hours"); });
    EXPECT_EQ(thrown.body, "Unable to cast \"six\"\nKey \"stale_hours\" of file \"" + fixture.directory() +
                               "/run\\x1b[2J\\x0aFunction: forged.cfg\"");
}

// parse_layer_fate maps "permanent" to 0, "archive n" to n and "temporary n" to -n. 32767 is the
// largest n accepted, and 40000 fails as a cast because it does not fit the 16-bit result. "keep
// x" reports the cast rather than the unknown word, so the number is converted before the word is
// checked.
TEST(ConfigFileAccess, LayerFate)
{
    Config_fixture fixture;
    const std::string refused = "The layer_fate argument should be either \"permanent\", \"archive n\", or "
                                "\"temporary n\" with n an integer > 0";
    // Cast failures name settings.cfg, since every case writes there.
    const std::string named = "\nKey \"layer_fate\" of file \"" + fixture.directory() + "/settings.cfg\"";
    struct Case {
        std::string value;
        std::int16_t fate;
        std::string body;
    };
    const std::vector<Case> cases = {
        {"permanent", 0, ""},
        {"archive 3", 3, ""},
        {"temporary 3", -3, ""},
        {"archive 32767", 32767, ""},
        {"", 0, refused},
        {"archive 0", 0, refused},
        {"archive -2", 0, refused},
        {"permanent 1", 0, refused},
        {"temporary", 0, refused},
        {"archive 1 2", 0, refused},
        {"keep 3", 0, refused},
        {"archive x", 0, "Unable to cast \"x\"" + named},
        {"keep x", 0, "Unable to cast \"x\"" + named},
        {"archive 40000", 0, "Unable to cast \"40000\"" + named},
    };
    for (const auto& c : cases) {
        const Config_file file(fixture.write("layer_fate = " + c.value + "\n"));
        // An empty expected body marks a value that must be accepted.
        if (c.body.empty()) {
            EXPECT_EQ(parse_layer_fate(file), c.fate) << c.value;
        } else {
            const auto thrown = test_support::expect_failure<User_message>([&] { parse_layer_fate(file); });
            EXPECT_EQ(thrown.body, c.body);
            ASSERT_FALSE(thrown.trace.empty());
            EXPECT_EQ(thrown.trace.front(), "parse_layer_fate");
        }
    }
    // With no layer_fate key, parse_layer_fate goes straight to argument_tokens, and the trace
    // shows no argument_value step.
    test_support::expect_failure<User_message>(
        [] { parse_layer_fate(Config_file()); }, "No argument named \"layer_fate\" was parsed from the config file",
        (std::vector<std::string>{"parse_layer_fate", "Config_file::argument_tokens"}));
}

// The env_directory_prefix key names an environment variable whose value becomes the prefix. The
// result is empty when the key is absent or the variable it names is unset. The unset variable is
// cleared first so it cannot leak in from the outer environment.
TEST(ConfigFileAccess, EnvironmentDirectoryPrefix)
{
    Config_fixture fixture;
    ::setenv("TOLVA_TEST_ROOT_PREFIX", "/srv/root", 1);
    ::unsetenv("TOLVA_TEST_UNSET_PREFIX");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"input_file = a.nc\n", ""},
        {"env_directory_prefix = TOLVA_TEST_UNSET_PREFIX\n", ""},
        {"env_directory_prefix = TOLVA_TEST_ROOT_PREFIX\n", "/srv/root"},
    };
    for (const auto& [content, prefix] : cases)
        EXPECT_EQ(Common::env_directory_prefix(Config_file(fixture.write(content))), prefix) << content;
    ::unsetenv("TOLVA_TEST_ROOT_PREFIX");
}

// The message body is "Configuration error: " plus the text, then the definition written back as
// the name, " =" and each token in double quotes. Inside a token, quotes are shown as \" but a
// backslash stays single. A name with no values ends at "=", and an undefined name gives a missing
// option line.
TEST(ConfigErrorMessage, ShowsWhatTheFileHolds)
{
    Config_fixture fixture;
    const Config_file file(fixture.write("projection = lcc \"say \\\"x\\\" \\\\ \"\nnothing =\n"));
    const Config_error_message defined(file, "projection", "unknown projection");
    EXPECT_EQ(defined.get_message_body(),
              "Configuration error: unknown projection\nprojection = \"lcc\" \"say \\\"x\\\" \\ \"");
    EXPECT_TRUE(defined.is_error());
    EXPECT_EQ(Config_error_message(file, "nothing", "needs a value").get_message_body(),
              "Configuration error: needs a value\nnothing =");
    EXPECT_EQ(Config_error_message(file, "grid", "required").get_message_body(),
              "Configuration error: required\nmissing option \"grid\"");
    // Control bytes and DEL in a token are shown as \x escapes so the written-back line stays one
    // line.
    const Config_file binary(fixture.write("projection = l\x03" "cc\x7f\n"));
    EXPECT_EQ(Config_error_message(binary, "projection", "unknown projection").get_message_body(),
              "Configuration error: unknown projection\nprojection = \"l\\x03cc\\x7f\"");
}
