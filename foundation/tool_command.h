// Running an outside tool (ncks, say) whose success matters: every word goes
// on the command line single-quoted, the tool's own messages are kept, and a
// failing or killed run is an error that carries its status and what the
// tool said, instead of showing up later as a broken file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Common {

// The words as one shell command line, each a single-quoted word.
std::string quoted_command_line(const std::vector<std::string>& words);

// How a command ended: its exit status (-1: ended by a signal) and the end
// of what it wrote on its standard output and error, blanks around it
// removed.
struct Command_outcome {
    int32_t status = 0;
    std::string said;
};

// Runs a command line through /bin/sh without a time-out and waits,
// collecting what it writes in memory, not on disk, so that what it says
// about a full disk is not lost to that same disk; only the end of a long
// text is kept, marked by "..." in front. The caller judges the outcome.
// in_place_of_shell: the command takes the shell's place ("exec"), so that
// an end by a signal is seen as such rather than as the shell's status
// 128 + n.
Command_outcome run_collecting_output(const std::string& command, bool in_place_of_shell = false);

// Runs the words (the tool first) through /bin/sh without a time-out and
// waits. The tool's standard output and error are collected in memory, not
// on disk, so that what it says about a full disk is not lost to that same
// disk. A status other than 0, or an end by a signal, throws an
// Error_message naming the command, the status and the tool's text; a tool
// the shell could not find or run (status 127 or 126) was never started,
// and its failure carries "Common::Process::Process" as a process's that
// could not be started does.
void run_tool(const std::vector<std::string>& words);

}  // namespace Common
