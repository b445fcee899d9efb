/*
 * Builds the parser with two argument-less option handlers that each record a pack mode and return
 * true; the manual instruction is turned off.
 */
#include "programs/varsqueeze/packer_line_parser.h"

#include "foundation/user_message.h"

Packer_line_parser::Packer_line_parser()
    : Common::Command_line_parser({
          .program_options = {{'u', Common::Option_argument::none,
                               [this](const char*) {
                                   m_pack_mode = "unpack";
                                   return true;
                               }},
                              {'p', Common::Option_argument::none,
                               [this](const char*) {
                                   m_pack_mode = "pack";
                                   return true;
                               }}},
          .manual_instruction = false,
          .trace_class = "Packer_line_parser",
      })
{
}

// Delegation runs first, so m_pack_mode already holds its default when parsing in the body calls
// the handlers; a later initializer cannot overwrite their choice.
Packer_line_parser::Packer_line_parser(int argc, char** argv, const std::string& usage, const std::string& program)
    : Packer_line_parser()
{
    Common::traced("Packer_line_parser::Packer_line_parser",
                   [&] { parse_command_line(argc, argv, usage, program); });
}
