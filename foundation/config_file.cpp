/*
 * Reads a configuration file into a map from each name to its list of value tokens, and answers
 * lookups of those tokens. Config_file loads the whole file, splits it into physical lines and
 * gives each to a Details::Line_parser. The parser keeps asking for the next line while a quote or
 * a trailing backslash stays open, so one definition may span several lines. store_field then
 * checks each finished token list and files it, and the map replaces the object's own only after
 * every line has passed. Lookups return copies of the token lists, convert them, or build a
 * configuration error that shows what the file holds for a key.
 */
#include "foundation/config_file.h"

#include "foundation/environment.h"
#include "foundation/failure_subject.h"
#include "foundation/string_utilities.h"

#include <cstdio>
#include <memory>

namespace Details {

namespace {

// A carriage return counts, so lines ending in CR LF read like the others.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

// line_end starts at the line's length; parse sets it again on every call, so it stays right after
// add_next_line swaps the line.
Line_parser::Line_parser(const std::string& text, std::uint64_t number)
    : line(text), line_number(number), line_end(text.size())
{
}

// Returns true while a definition is unfinished, and the caller must then supply the next physical
// line through add_next_line.
bool Line_parser::parse()
{
    return Common::traced("Details::Line_parser::parse", [&] {
        // An empty line ends the definition, even one that was continuing.
        if (line.empty()) return false;
        // Every character is looked at, but a comment or an escaped trailing blank ends the loop
        // early by moving position to line_end.
        for (position = 0, line_end = line.size(); position < line_end;) parse_next_character();
        // An open quote or a pending escape asks for the next line. The escape is cleared so that
        // the backslash does not act on the next line's first character. The quote stays open and
        // the token keeps growing without any line feed, so "ab on one line and cd" on the next
        // give the single token abcd.
        if (in_quotes || escaped) {
            escaped = false;
            return true;
        }
        // A token that ends at the end of the line, outside quotes, is only finished here.
        if (!current_token.empty()) append_token();
        return false;
    });
}

void Line_parser::add_next_line(const std::string& next_line, std::uint64_t next_line_number)
{
    Common::traced("Details::Line_parser::add_next_line", [&] {
        line = next_line;
        line_number = next_line_number;
        position = 0;
        line_end = line.size();
    });
}

void Line_parser::parse_next_character()
{
    Common::traced("Details::Line_parser::parse_next_character", [&] {
        const char c = line[position];
        if (is_blank(c))
            handle_whitespace();
        else if (c == '"')
            handle_quote();
        else if (c == '#')
            handle_pound();
        else if (c == '\\')
            handle_backslash();
        else
            handle_rest();
    });
}

// Outside quotes a blank finishes the token being built. Inside quotes it becomes part of the
// token.
void Line_parser::handle_whitespace()
{
    Common::traced("Details::Line_parser::handle_whitespace", [&] {
        if (escaped && in_quotes) throw_error_message("Escaped whitespace found in quoted section");
        if (escaped) {
            // A backslash before trailing blanks (and a comment) still
            // continues the line.
            std::size_t next = position;
            while (next < line_end && is_blank(line[next])) ++next;
            if (next < line_end && line[next] != '#') throw_error_message("Escaped whitespace found");
            // escaped stays true, so parse reports a continuation.
            position = line_end;
            return;
        }
        if (in_quotes)
            current_token += line[position];
        else if (!current_token.empty())
            append_token();
        ++position;
    });
}

// An opening quote first finishes any unquoted text, and a closing quote finishes the quoted token
// at once. So a"b" gives a and b, and "a"b gives a and b as well.
void Line_parser::handle_quote()
{
    Common::traced("Details::Line_parser::handle_quote", [&] {
        if (escaped) {
            current_token += '"';
            escaped = false;
        } else if (in_quotes) {
            // Also an empty token.
            append_token();
            in_quotes = false;
        } else {
            if (!current_token.empty()) append_token();
            in_quotes = true;
        }
        ++position;
    });
}

// Outside quotes, an unescaped "#" drops the rest of the line. A "#" that is escaped outside
// quotes, or unescaped inside quotes, is kept as text.
void Line_parser::handle_pound()
{
    Common::traced("Details::Line_parser::handle_pound", [&] {
        if (escaped && in_quotes) throw_error_message("Escaped '#' found in quoted section");
        if (!escaped && !in_quotes) {
            position = line_end;
            return;
        }
        current_token += '#';
        escaped = false;
        ++position;
    });
}

// Two backslashes give one literal backslash and end the escape. A single backslash only arms it
// for the next character.
void Line_parser::handle_backslash()
{
    Common::traced("Details::Line_parser::handle_backslash", [&] {
        if (escaped) current_token += '\\';
        escaped = !escaped;
        ++position;
    });
}

// Only a blank, a quote, "#" or a backslash may be escaped, so \n with a letter n is refused here.
void Line_parser::handle_rest()
{
    Common::traced("Details::Line_parser::handle_rest", [&] {
        if (escaped) throw_error_message("Character unexpectedly escaped");
        current_token += line[position];
        ++position;
    });
}

void Line_parser::throw_error_message(const std::string& text) const
{
    // line_number is that of the physical line now being read, which for a continued definition is
    // not its first line.
    throw Error_message("In config file line " + std::to_string(line_number) + ":\n" + Common::readable_excerpt(line) +
                        "\n" + text);
}

void Line_parser::append_token()
{
    // Empty tokens are pushed as well, so "" becomes a value of its own.
    tokens.push_back(current_token);
    current_token.clear();
}

}  // namespace Details

namespace {

std::string read_whole_file(const std::string& path)
{
    // The deleter closes the file on every way out, including the throws below. Binary mode keeps
    // a CR at each line end, and is_blank then treats it as a blank.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) throw Error_opening_file_message(path);
    std::string content;
    char buffer[65536];
    std::size_t length = 0;
    while ((length = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) content.append(buffer, length);
    // A directory opens but cannot be read; it must not pass for an empty file.
    if (std::ferror(file.get())) throw Error_read_file_message(path);
    return content;
}

// The next physical line without its line feed; a last line without one
// counts all the same.
bool next_line(const std::string& content, std::size_t& at, std::string& line)
{
    // A final line feed ends the last line and does not open another one. So "a\nb" yields a and
    // b, while "a\n" yields a only.
    if (at >= content.size()) return false;
    const std::size_t end = content.find('\n', at);
    const std::size_t stop = end == std::string::npos ? content.size() : end;
    line.assign(content, at, stop - at);
    at = end == std::string::npos ? content.size() : end + 1;
    return true;
}

}  // namespace

Config_file::Config_file(const std::string& path) : file_path(path)
{
    Common::traced("Config_file::Config_file", [&] { parse_file(path); });
}

void Config_file::throw_naming_key(const Error_message& failure, const std::string& name) const
{
    throw Common::with_subject(failure, Common::key_subject(name, file_path));
}

void Config_file::parse_file(const std::string& path)
{
    Common::traced("Config_file::parse_file", [&] {
        const std::string content = read_whole_file(path);
        Argument_map parsed;
        std::uint64_t line_number = 0;
        // Past the byte-order mark an editor may have saved in front.
        std::size_t at = content.size() - Common::skip_byte_order_mark(content).size();
        std::string line;
        while (next_line(content, at, line)) {
            // first_line is the first physical line of the definition, kept for the range in
            // store_field's message.
            const std::uint64_t first_line = ++line_number;
            Details::Line_parser parser(line, line_number);
            // Each continuation reads one more physical line. When the file ends during a
            // continuation, the error names the last line that was read.
            while (parser.parse()) {
                if (!next_line(content, at, line))
                    throw Error_message("Line " + std::to_string(line_number) +
                                        " of the config file continues on to the next, but there are no lines "
                                        "after it");
                parser.add_next_line(line, ++line_number);
            }
            store_field(parser.get_parsed_line(), parsed, first_line, line_number);
        }
        // The map is filled aside and swapped in, so a throw on any line leaves arguments as it
        // was.
        arguments.swap(parsed);
    });
}

void Config_file::store_field(const std::vector<std::string>& tokens, Argument_map& arguments,
                              std::uint64_t first_line, std::uint64_t last_line)
{
    Common::traced("Config_file::store_field", [&] {
        // A blank line or a line holding only a comment gives no tokens and is skipped.
        if (tokens.empty()) return;
        if (tokens.size() == 1 || tokens[1] != "=") {
            std::string text = "The definition on line";
            if (first_line == last_line) {
                text += ' ';
            } else {
                text += "s ";
                text += std::to_string(first_line);
                text += '-';
            }
            text += std::to_string(last_line);
            throw Error_message(text + " is improperly formatted");
        }
        // A name followed only by "=" stores an empty list. The same name defined again replaces
        // its earlier tokens.
        arguments[tokens[0]].assign(tokens.begin() + 2, tokens.end());
    });
}

bool Config_file::parsed_argument(const std::string& name) const { return arguments.count(name) != 0; }

std::vector<std::string> Config_file::argument_tokens(const std::string& name) const
{
    return Common::traced("Config_file::argument_tokens", [&] {
        const auto found = arguments.find(name);
        if (found == arguments.end())
            throw Error_message("No argument named \"" + name + "\" was parsed from the config file");
        // Returns a copy, so callers cannot change the stored map.
        return found->second;
    });
}

std::string Config_file::argument_token(const std::string& name) const
{
    return Common::traced("Config_file::argument_token", [&] {
        const std::vector<std::string> tokens = argument_tokens(name);
        if (tokens.size() != 1)
            throw Error_message("One token expected, but " + std::to_string(tokens.size()) +
                                " were found for argument \"" + name + "\"");
        return tokens.front();
    });
}

namespace {

std::string config_error_body(const Config_file& file, const std::string& name, const std::string& text)
{
    std::string body = "Configuration error: " + text + "\n";
    // A key that is present is shown in the file's own syntax. Each token's readable excerpt is
    // quoted, with any double quote inside escaped by a backslash, so tokens x and say"hi give: a
    // = "x" "say\"hi".
    if (!file.parsed_argument(name)) return body + "missing option \"" + name + "\"";
    body += name + " =";
    for (const auto& token : file.argument_tokens(name)) {
        body += " \"";
        for (const char c : Common::readable_excerpt(token)) {
            if (c == '"') body += '\\';
            body += c;
        }
        body += '"';
    }
    return body;
}

}  // namespace

Config_error_message::Config_error_message(const Config_file& file, const std::string& name, const std::string& text)
    : Fixed_body_message(config_error_body(file, name, text))
{
}

std::int16_t parse_layer_fate(const Config_file& file)
{
    return Common::traced("parse_layer_fate", [&]() -> std::int16_t {
        const std::string error = "The layer_fate argument should be either \"permanent\", \"archive n\", or "
                                  "\"temporary n\" with n an integer > 0";
        const std::vector<std::string> tokens = file.argument_tokens("layer_fate");
        if (tokens.empty()) throw Error_message(error);
        // The checks run in this order: "permanent" gives 0, "archive 3" gives 3 and "temporary 3"
        // gives -3. n is converted and must be above zero before the first word is compared, so
        // "later 0" reports the error from the n check. A token that does not convert throws with
        // the key named.
        if (tokens[0] == "permanent") {
            if (tokens.size() != 1) throw Error_message(error);
            return 0;
        }
        if (tokens.size() != 2) throw Error_message(error);
        const auto n = file.token_value<std::int16_t>("layer_fate", tokens[1]);
        if (n <= 0) throw Error_message(error);
        if (tokens[0] == "archive") return n;
        // n is between 1 and 32767 here, so its negation always fits in std::int16_t.
        if (tokens[0] == "temporary") return static_cast<std::int16_t>(-n);
        throw Error_message(error);
    });
}

namespace Common {

std::string env_directory_prefix(const Config_file& config)
{
    if (!config.parsed_argument("env_directory_prefix")) return "";
    // The key must hold exactly one token; argument_token throws otherwise.
    return get_environment_variable(config.argument_token("env_directory_prefix"), false);
}

}  // namespace Common
