#include "foundation/tool_command.h"

#include "foundation/process.h"
#include "foundation/string_utilities.h"
#include "foundation/temporary_file.h"
#include "foundation/user_message.h"

#include <fstream>
#include <sstream>

namespace Common {

namespace {

// Enough of a tool's complaint to tell what went wrong, without letting a
// tool that floods its output fill the report.
constexpr std::size_t shown_output_limit = 4000;

std::string collected_text(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    std::string text = content.str();
    if (text.size() > shown_output_limit) text = "..." + text.substr(text.size() - shown_output_limit);
    remove_surrounding_blank_space(text);
    return text;
}

}  // namespace

std::string quoted_command_line(const std::vector<std::string>& words)
{
    std::string line;
    for (const std::string& word : words) {
        if (!line.empty()) line += ' ';
        line += shell_quote(word);
    }
    return line;
}

void run_tool(const std::vector<std::string>& words, const std::string& capture_directory)
{
    traced("Common::run_tool", [&] {
        const std::string command = quoted_command_line(words);
        const Temporary_file capture(capture_directory);
        // exec: the tool takes the shell's place, so an end by a signal is
        // seen as such rather than as the shell's status 128 + n.
        Process process("exec " + command + " >" + shell_quote(capture.get_path()) + " 2>&1", 0);
        const int32_t status = process.wait();
        if (status == 0) return;
        const std::string ending =
            status < 0 ? std::string(" was ended by a signal") : " failed with exit status " + std::to_string(status);
        const std::string said = collected_text(capture.get_path());
        throw Error_message("Command " + double_quote(command) + ending + (said.empty() ? "" : ":\n" + said));
    });
}

}  // namespace Common
