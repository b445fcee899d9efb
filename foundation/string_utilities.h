// Small text helpers in the classic locale: splitting, trimming,
// case-insensitive comparison, the file-name character class, quoting, and
// excerpts of input texts and paths for messages.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Common {

// The non-empty pieces between delimiters, unchanged and in order.
std::vector<std::string> split(const std::string& text, char delimiter);

void remove_leading_blank_space(std::string& text);
void remove_trailing_blank_space(std::string& text);
void remove_surrounding_blank_space(std::string& text);

bool string_order_case_insensitive(std::string first, std::string second);
bool string_equality_case_insensitive(std::string first, std::string second);

// Characters replaced by "_" in the variable part of output file names.
bool is_dash_or_space(char c);

// The text without the UTF-8 byte-order mark (EF BB BF) at its start, which
// spreadsheets and some editors write before the first line of a file.
std::string_view skip_byte_order_mark(std::string_view text);
// The same for a text read into a string (the first line of a file), in
// place.
void drop_byte_order_mark(std::string& text);

// A text as one single-quoted shell word: the shell interprets none of it.
std::string shell_quote(const std::string& text);

// A text in double quotes, as messages show names and values.
std::string double_quote(const std::string& text);

// A text read from an input, as a message may quote it. Control bytes (below
// 0x20 but the tab, and 0x7F), the C1 controls U+0080 to U+009F and bytes
// that are no part of well-formed UTF-8 are shown as \xHH, two lower-case
// hex digits a byte (a C1 control is two bytes of UTF-8: U+009B is
// "\xc2\x9b"), so that a binary file cannot drive the terminal or break a
// log's lines, and the reader sees which bytes the file holds; other UTF-8
// characters stay as they are. What is shown is whole up to limit bytes;
// past that it is cut to at most limit bytes (fewer, rather than cut within
// an escape or a UTF-8 character) and marked with "..." and the input's
// whole length in bytes, so that one bad line of a huge file cannot flood a
// report, a log or a mail. Every message that quotes an input's text shows
// it through this function.
constexpr std::size_t readable_excerpt_limit = 200;
std::string readable_excerpt(const std::string& text, std::size_t limit = readable_excerpt_limit);

// A path as a message shows it: escaped as readable_excerpt escapes an
// input's text, but never cut, since a reader must be able to tell one file
// from another. Names found by listing a directory are whatever bytes their
// writer chose, so one holding an escape sequence or a line feed would
// otherwise clear a terminal or forge lines of a report; a path of printable
// characters is shown exactly as it is. Every path a message names goes
// through here (through quoted_path where the message puts it in double
// quotes), and so does a command line a message shows, which holds paths;
// the path that is opened, written into a file or handed to a tool stays as
// it is.
std::string readable_path(const std::string& path);
// The shown path in double quotes.
std::string quoted_path(const std::string& path);

}  // namespace Common
