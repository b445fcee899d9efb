#include "foundation/string_utilities.h"

#include <algorithm>

namespace Common {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Bytes that would act on a terminal or break a message's lines. A tab is
// left as it is: it only moves the cursor, and input lines often hold one.
bool is_escaped_control(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; }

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

std::string_view skip_byte_order_mark(std::string_view text)
{
    constexpr std::string_view mark = "\xEF\xBB\xBF";
    if (text.starts_with(mark)) text.remove_prefix(mark.size());
    return text;
}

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
    std::string shown;
    std::size_t at = 0;
    while (at < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        // One piece is what must not be split: an escape, or a UTF-8
        // character (a lead byte and at most three continuation bytes,
        // 10xxxxxx).
        std::size_t taken = 1;
        std::string piece;
        if (is_escaped_control(c)) {
            const char* const digits = "0123456789abcdef";
            piece = {'\\', 'x', digits[c >> 4], digits[c & 0x0F]};
        } else {
            if (c >= 0xC0)
                while (taken < 4 && at + taken < text.size() &&
                       (static_cast<unsigned char>(text[at + taken]) & 0xC0) == 0x80)
                    ++taken;
            piece.assign(text, at, taken);
        }
        if (shown.size() + piece.size() > limit) break;
        shown += piece;
        at += taken;
    }
    if (at == text.size()) return shown;
    return shown + "... (cut, " + std::to_string(text.size()) + " bytes in all)";
}

}  // namespace Common
