#include "foundation/string_utilities.h"

#include <algorithm>

namespace Common {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

void to_lower(std::string& text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

}  // namespace

std::vector<std::string> split(const std::string& text, char delimiter)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(delimiter, start);
        if (end == std::string::npos) end = text.size();
        if (end > start) pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

void remove_leading_blank_space(std::string& text)
{
    size_t first = 0;
    while (first < text.size() && is_space(text[first])) ++first;
    text.erase(0, first);
}

void remove_trailing_blank_space(std::string& text)
{
    size_t end = text.size();
    while (end > 0 && is_space(text[end - 1])) --end;
    text.erase(end);
}

void remove_surrounding_blank_space(std::string& text)
{
    remove_leading_blank_space(text);
    remove_trailing_blank_space(text);
}

bool string_order_case_insensitive(std::string first, std::string second)
{
    to_lower(first);
    to_lower(second);
    return std::lexicographical_compare(first.begin(), first.end(), second.begin(), second.end(),
                                        [](char a, char b) {
                                            return static_cast<unsigned char>(a) < static_cast<unsigned char>(b);
                                        });
}

bool string_equality_case_insensitive(std::string first, std::string second)
{
    to_lower(first);
    to_lower(second);
    return first == second;
}

bool is_dash_or_space(char c) { return c == ' ' || c == '-' || c == '(' || c == ')'; }

std::string shell_quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
    return quoted;
}

std::string double_quote(const std::string& text) { return "\"" + text + "\""; }

std::string readable_excerpt(const std::string& text, std::size_t limit)
{
    if (text.size() <= limit) return text;
    std::size_t cut = limit;
    // Back to the start of a UTF-8 character: continuation bytes are 10xxxxxx.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut) + "... (cut, " + std::to_string(text.size()) + " bytes in all)";
}

}  // namespace Common
