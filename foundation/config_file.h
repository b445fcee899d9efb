// Key-and-tokens configuration files.
//
// One definition per logical line: a name, the token "=" and any number of
// value tokens, all separated by blanks ("=" is an ordinary character, so
// a=b is one token and an error). "#" outside double quotes starts a comment;
// double quotes make one token, also an empty one; a backslash escapes a
// backslash, a double quote, or "#" outside quotes, and at the end of a line
// (optionally followed by blanks and a comment) continues the definition on
// the next line, as an open double quote does. A later definition of a name
// replaces the earlier one. The first error ends the reading: a Config_file
// is built complete or not at all.
#pragma once

#include "foundation/lexical_cast.h"
#include "foundation/user_message.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Details {

// The tokenizer of one definition, fed one physical line at a time.
class Line_parser {
public:
    Line_parser(const std::string& line, std::uint64_t line_number);
    // True when the definition continues on the next physical line.
    bool parse();
    // Keeps the token being built, the finished tokens and the quote and
    // escape states.
    void add_next_line(const std::string& line, std::uint64_t line_number);
    std::vector<std::string> get_parsed_line() const { return tokens; }

private:
    void parse_next_character();
    void handle_whitespace();
    void handle_quote();
    void handle_pound();
    void handle_backslash();
    void handle_rest();
    [[noreturn]] void throw_error_message(const std::string& text) const;
    void append_token();

    std::string line;
    std::uint64_t line_number;
    std::string current_token;
    std::vector<std::string> tokens;
    std::size_t position = 0;
    std::size_t line_end = 0;
    bool in_quotes = false;
    bool escaped = false;
};

}  // namespace Details

class Config_file {
public:
    using Argument_map = std::map<std::string, std::vector<std::string>>;

    Config_file() = default;
    explicit Config_file(const std::string& path);

    bool parsed_argument(const std::string& name) const;
    // An empty list is valid here.
    std::vector<std::string> argument_tokens(const std::string& name) const;
    // Exactly one token is required.
    std::string argument_token(const std::string& name) const;

    template <typename T>
    T argument_value(const std::string& name) const
    {
        return Common::traced("Config_file::argument_value",
                              [&] { return token_value<T>(name, argument_token(name)); });
    }

    // Stops at the first token that does not convert.
    template <typename T>
    std::vector<T> argument_values(const std::string& name) const
    {
        return Common::traced("Config_file::argument_values", [&] {
            const std::vector<std::string> tokens = argument_tokens(name);
            std::vector<T> values;
            values.reserve(tokens.size());
            for (const auto& token : tokens) values.push_back(token_value<T>(name, token));
            return values;
        });
    }

    // One token of the key name converted. A token that does not convert
    // keeps the conversion's refusal ("Unable to cast "six"") and gets a line
    // naming the key and this file, since the token alone does not say which
    // setting of which file to correct.
    template <typename T>
    T token_value(const std::string& name, const std::string& token) const
    {
        try {
            return Common::lexical_cast<T>(token);
        } catch (const Error_message& failure) {
            throw_naming_key(failure, name);
        }
    }

    // Checks one definition, the tokens read from physical lines first_line
    // to last_line, and stores it in arguments.
    static void store_field(const std::vector<std::string>& tokens, Argument_map& arguments,
                            std::uint64_t first_line, std::uint64_t last_line);

private:
    void parse_file(const std::string& path);
    [[noreturn]] void throw_naming_key(const Error_message& failure, const std::string& name) const;

    Argument_map arguments;
    // The file read, for messages; empty for an empty configuration.
    std::string file_path;
};

// A missing or malformed argument, shown with what the file holds for it.
class Config_error_message : public Fixed_body_message {
public:
    Config_error_message(const Config_file& file, const std::string& name, const std::string& text);
    bool error() const override { return true; }
};

// "layer_fate": 0 for permanent, n for archive n, -n for temporary n.
std::int16_t parse_layer_fate(const Config_file& file);

namespace Common {

// The root prefix put in front of configured paths without a separator: the
// value of the environment variable that the "env_directory_prefix" key
// names; empty without the key or when the variable is unset.
std::string env_directory_prefix(const Config_file& config);

}  // namespace Common
