// Small text helpers in the classic locale: splitting, trimming,
// case-insensitive comparison and the file-name character class.
#pragma once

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

}  // namespace Common
