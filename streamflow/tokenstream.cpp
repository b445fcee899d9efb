/*
 * Cuts a character stream into tokens, one per get call. It reuses a single stored token, so kinds
 * that set only some fields keep the rest from the token before. close deletes the stream only
 * when the object owns it, and both set_input forms close first.
 */
#include "streamflow/tokenstream.h"

#include <algorithm>
#include <iostream>

namespace {

// ASCII only: bytes above 127 are neither letters nor digits.
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

Tokenstream::Tokenstream(std::istream& in) : input(&in), owns_input(false) {}

Tokenstream::Tokenstream(std::istream* in) : input(in), owns_input(true) {}

Tokenstream::~Tokenstream() { close(); }

void Tokenstream::close()
{
    if (owns_input) {
        delete input;
        input = nullptr;
    }
    owns_input = false;
}

void Tokenstream::set_input(std::istream& in)
{
    close();
    input = &in;
    owns_input = false;
}

void Tokenstream::set_input(std::istream* in)
{
    close();
    input = in;
    owns_input = true;
}

void Tokenstream::error(const std::string& message) { std::cout << "error: " << message << "\n\n"; }

bool Tokenstream::is_split(char c) const { return std::find(split_list.begin(), split_list.end(), c) != split_list.end(); }

Token Tokenstream::get()
{
    char c = 0;
    // operator>> skips whitespace; a missing stream or the end of input becomes 0, which ends the
    // token stream unless 0 is a split character.
    if (!input || !(*input >> c)) c = 0;
    if (is_split(c)) {
        token = Token{name_kind, "", 0};
    } else if (c == 0) {
        token = Token{end_kind, "", 0};
    } else if (is_digit(c)) {
        // The digit is put back so the whole number is read as a double; the text stays from the
        // previous token, so "ab 2.5e1" gives 25 with text ab.
        input->putback(c);
        double number = 0;
        *input >> number;
        token.kind = number_kind;
        token.number = number;
    } else if (!is_letter(c)) {
        token.kind = other_kind;
    } else {
        std::string name(1, c);
        char next = 0;
        // get reads blanks too, so whitespace ends the name; the ending character is not put back.
        while (input->get(next)) {
            if ((is_letter(next) || is_digit(next) || next == '_' || next == '.') && !is_split(next)) name += next;
            else break;
        }
        token.kind = name_kind;
        // The number is left as it was: after 2.5e1, the name c carries 25.
        token.text = name;
    }
    return token;
}
