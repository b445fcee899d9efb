// subsetaudit's command line: the shared options and "-q" and "-x", each
// with an argument, which set the fraction and the maximum number of values
// to test per regional file.
#pragma once

#include "foundation/command_line_parser.h"

#include <cstdint>

class Command_line_parser : public Common::Command_line_parser {
public:
    Command_line_parser();

    // 0.2 until "-q" is given.
    double get_percentage_test() const { return m_percentage_test; }
    // All bits set (no limit) until "-x" is given; a negative "-x" is stored
    // sign-extended, so it too sets no limit.
    unsigned long get_max_test() const { return static_cast<unsigned long>(m_max_test); }

private:
    double m_percentage_test = 0.2;
    std::uint64_t m_max_test = UINT64_MAX;
};
