#include "foundation/string_utilities.h"

#include <algorithm>
#include <string_view>

namespace Common {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Bytes that would act on a terminal or break a message's lines. A tab is
// left as it is: it only moves the cursor, and input lines often hold one.
bool is_escaped_control(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; }

// The length of the well-formed UTF-8 character at the start of text, or 0
// when none starts there. Well-formed is the strict form: no overlong
// encoding, no surrogate (U+D800 to U+DFFF), nothing beyond U+10FFFF, and
// every byte present; whatever else a terminal might make of such bytes is
// not shown to it.
std::size_t utf8_sequence_length(std::string_view text)
{
    const auto byte = [&](std::size_t index) { return static_cast<unsigned char>(text[index]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    // The range of the second byte; the further ones are any continuation
    // byte.
    unsigned char low = 0x80, high = 0xBF;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t index = 2; index < length; ++index)
        if ((byte(index) & 0xC0) != 0x80) return 0;
    return length;
}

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

void drop_byte_order_mark(std::string& text) { text.erase(0, text.size() - skip_byte_order_mark(text).size()); }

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
    const char* const digits = "0123456789abcdef";
    const auto escaped = [&](std::size_t from, std::size_t count) {
        std::string escapes;
        for (std::size_t index = from; index < from + count; ++index) {
            const unsigned char byte = static_cast<unsigned char>(text[index]);
            escapes += {'\\', 'x', digits[byte >> 4], digits[byte & 0x0F]};
        }
        return escapes;
    };
    std::string shown;
    std::size_t at = 0;
    while (at < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        // One piece is what must not be split: an escape, or a character
        // with all its bytes.
        std::size_t taken = 1;
        std::string piece;
        if (c < 0x80) {
            piece = is_escaped_control(c) ? escaped(at, 1) : std::string(1, text[at]);
        } else {
            taken = utf8_sequence_length(std::string_view(text).substr(at));
            if (taken == 0) {
                taken = 1;
                piece = escaped(at, 1);
            } else if (taken == 2 && c == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0) {
                // U+0080 to U+009F: the C1 controls, of which U+009B starts
                // a terminal sequence as the escape byte does.
                piece = escaped(at, 2);
            } else {
                piece.assign(text, at, taken);
            }
        }
        if (shown.size() + piece.size() > limit) break;
        shown += piece;
        at += taken;
    }
    if (at == text.size()) return shown;
    return shown + "... (cut, " + std::to_string(text.size()) + " bytes in all)";
}

std::string readable_path(const std::string& path)
{
    // No byte is shown as more than four, so nothing is cut.
    return readable_excerpt(path, path.size() * 4);
}

std::string quoted_path(const std::string& path) { return double_quote(readable_path(path)); }

}  // namespace Common
