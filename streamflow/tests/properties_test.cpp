#include "streamflow/configuration_properties.h"
#include "streamflow/tokenstream.h"

#include "foundation/user_message.h"

#include "fixtures.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

struct Expected_token {
    int kind;
    std::string text;
    double number;
};

std::vector<Expected_token> tokens_of(const std::string& text, const std::vector<char>& split)
{
    std::istringstream stream(text);
    Tokenstream tokens(stream);
    tokens.set_split_list(split);
    std::vector<Expected_token> found;
    for (int guard = 0; guard < 50; ++guard) {
        const Token token = tokens.get();
        found.push_back({token.kind, token.text, token.number});
        if (token.kind == Tokenstream::end_kind) break;
    }
    return found;
}

bool operator==(const Expected_token& a, const Expected_token& b)
{
    return a.kind == b.kind && a.text == b.text && a.number == b.number;
}

std::ostream& operator<<(std::ostream& out, const Expected_token& token)
{
    return out << "{" << token.kind << ", \"" << token.text << "\", " << token.number << "}";
}

}  // namespace

TEST(Tokenstream, CutsTextsIntoTokens)
{
    const std::vector<char> path_split = {'/', '.', ' '};
    struct Case {
        std::string text;
        std::vector<char> split;
        std::vector<Expected_token> expected;
    };
    const std::vector<Case> cases = {
        // The "." ends the name; a number keeps the text before it.
        {"x1.nc/2019", path_split, {{2, "x1", 0}, {2, "nc", 0}, {0, "nc", 2019}, {3, "", 0}}},
        // Kind 4 keeps the text of the token before it.
        {"#a", {}, {{4, "", 0}, {2, "a", 0}, {3, "", 0}}},
        {"a b#c", {}, {{2, "a", 0}, {2, "b", 0}, {2, "c", 0}, {3, "", 0}}},
        {"ab #", {}, {{2, "ab", 0}, {4, "ab", 0}, {3, "", 0}}},
        // A split character where a token begins gives an empty text.
        {"/a", {'/'}, {{2, "", 0}, {2, "a", 0}, {3, "", 0}}},
        {"a//b", {'/'}, {{2, "a", 0}, {2, "", 0}, {2, "b", 0}, {3, "", 0}}},
        // Without split characters "." and "_" belong to names.
        {"  a_b.c-d", {}, {{2, "a_b.c", 0}, {2, "d", 0}, {3, "", 0}}},
        {"ab 2.5e1 c", {' '}, {{2, "ab", 0}, {0, "ab", 25}, {2, "c", 25}, {3, "", 0}}},
        // Bytes above 127 are not letters.
        {"\xc3\xa9t\xc3\xa9", {}, {{4, "", 0}, {4, "", 0}, {2, "t", 0}, {4, "t", 0}, {3, "", 0}}},
        {"", {}, {{3, "", 0}}},
    };
    for (const auto& c : cases) EXPECT_EQ(tokens_of(c.text, c.split), c.expected) << c.text;
}

TEST(Tokenstream, OwnedStreamAndCurrentToken)
{
    Tokenstream tokens(new std::istringstream("alpha beta"));
    EXPECT_EQ(tokens.get().text, "alpha");
    EXPECT_EQ(tokens.current().text, "alpha");
    tokens.set_input(new std::istringstream("gamma"));
    EXPECT_EQ(tokens.get().text, "gamma");
    tokens.close();
    EXPECT_EQ(tokens.get().kind, Tokenstream::end_kind);
}

namespace {

class Properties_file : public testing::Test {
protected:
    std::string write(const std::string& text)
    {
        const std::string path = scratch / "streamflow.properties";
        test_support::write_file(path, text);
        return path;
    }
    test_support::Scratch_directory scratch;
};

}  // namespace

TEST_F(Properties_file, SectionsKeysAndValues)
{
    struct Case {
        std::string content;
        std::string section;
        std::string key;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"Setting/STATION_VAR_NAME feature_id\n", "Setting", "STATION_VAR_NAME", "feature_id"},
        {"Setting/STATION_VAR_NAME\tfeature_id\r\n", "Setting", "STATION_VAR_NAME", "feature_id"},
        {"Setting/STATION_FILE_NAME stations.v2.nc", "Setting", "STATION_FILE_NAME", "stations.v2.nc"},
        // The first of two equal section and key pairs wins.
        {"Setting/KEY first\nSetting/KEY second\n", "Setting", "KEY", "first"},
        // Sections and keys are case-sensitive.
        {"setting/KEY lower\nSetting/KEY upper\n", "Setting", "KEY", "upper"},
        {"Setting/KEY value\n", "Setting", "key", ""},
        {"Other/KEY value\n", "Setting", "KEY", ""},
        // Empty lines and missing parts give empty texts, found by nobody.
        {"\n   \nSetting/KEY\nSetting/KEY value\n", "Setting", "KEY", ""},
        {"\n", "", "", ""},
        // A value starting with a digit is kept as written.
        {"Setting/HOURS 007\n", "Setting", "HOURS", "007"},
        {"Setting/RATIO 2.5e3 \n", "Setting", "RATIO", "2.5e3"},
        // There are no comments: "#" is a token of its own, taking the text
        // before it.
        {"#Setting/KEY\n", "", "Setting", "KEY"},
        {"Setting/KEY # \n", "Setting", "KEY", "KEY"},
        // The byte-order mark an editor may save in front of the file.
        {"\xEF\xBB\xBFSetting/KEY value\n", "Setting", "KEY", "value"},
    };
    for (const auto& c : cases) {
        Configuration_properties properties(write(c.content));
        EXPECT_EQ(properties.get_string_value(c.section, c.key), c.expected) << c.content;
    }
}

TEST_F(Properties_file, ErrorTexts)
{
    const std::vector<std::string> too_many_tokens = {
        "Setting / KEY value\n",        // the blank ends the section; "/" then gives an empty token
        "Setting/KEY a-b\n",            // "-" ends "a" and "b" follows
        "Setting/KEY /value\n",         // a value starting with "/"
        "Setting/KEY value extra\n",
        "Setting/KEY value\n# a long comment\n",
    };
    for (const auto& content : too_many_tokens) {
        const std::string path = write(content);
        test_support::expect_failure([&] { Configuration_properties{path}; },
                                     "Problem reading configuration file " + path + " unexpected number of tokens", {},
                                     content);
    }

    const std::string missing = scratch / "absent.properties";
    test_support::expect_failure([&] { Configuration_properties{missing}; }, "Couldn't open file " + missing);
}
