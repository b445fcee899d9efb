// varsqueeze's command line: the shared message-output options, "-c" with
// the packing settings, and "-p" (pack, the default) or "-u" (unpack) in
// place of "-m". The last of "-p" and "-u" wins.
#pragma once

#include "foundation/command_line_parser.h"

#include <string>

class Packer_line_parser : public Common::Command_line_parser {
public:
    Packer_line_parser();
    // Parses at once; the operand index is not kept.
    Packer_line_parser(int argc, char** argv, const std::string& usage, const std::string& program);

    // "pack" or "unpack".
    std::string get_pack_mode() const { return m_pack_mode; }

private:
    std::string m_pack_mode = "pack";
};
