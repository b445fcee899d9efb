// A small tokeniser over a character stream, used to cut file paths into
// their parts and to read the properties file.
//
// Tokens: a number (kind 0), a name of letters, digits, "_" and "." that
// starts with a letter, or a split character where a token begins (kind 2,
// the split character giving an empty text), the end of the input (kind 3)
// and any other character (kind 4). A number keeps the text of the token
// before it, and kind 4 keeps both text and number of the token before it.
// The character that ends a name is consumed and gives no token of its own.
#pragma once

#include <istream>
#include <string>
#include <vector>

struct Token {
    char kind = 0;
    std::string text;
    double number = 0;
};

class Tokenstream {
public:
    static constexpr char number_kind = 0;
    static constexpr char name_kind = 2;
    static constexpr char end_kind = 3;
    static constexpr char other_kind = 4;

    // Reads in without owning it.
    explicit Tokenstream(std::istream& in);
    // Reads *in and deletes it.
    explicit Tokenstream(std::istream* in);
    virtual ~Tokenstream();

    Tokenstream(const Tokenstream&) = delete;
    Tokenstream& operator=(const Tokenstream&) = delete;

    void set_input(std::istream& in);
    void set_input(std::istream* in);
    Token get();
    Token current() const { return token; }
    void set_split_list(std::vector<char> list) { split_list = std::move(list); }
    void close();
    void error(const std::string& message);

private:
    bool is_split(char c) const;

    std::istream* input;
    bool owns_input;
    Token token;
    std::vector<char> split_list;
};
