// Small text helpers in the classic locale: splitting, trimming,
// case-insensitive comparison and the file-name character class.
#pragma once

#include <cstddef>
#include <string>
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

// A text as one single-quoted shell word: the shell interprets none of it.
std::string shell_quote(const std::string& text);

// A text in double quotes, as messages show names and values.
std::string double_quote(const std::string& text);

// How much of an input text a message quotes: enough to recognise a bad
// line, while a 100 MB one stays out of the log, syslog and e-mail.
constexpr std::size_t readable_text_limit = 100;

// The text as a message quotes it: whole up to limit bytes; a longer one is
// cut to its first limit bytes or fewer (never inside a UTF-8 character)
// and "..." marks the cut.
std::string readable_excerpt(const std::string& text, std::size_t limit = readable_text_limit);

}  // namespace Common
