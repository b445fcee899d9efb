#include "foundation/tool_command.h"

#include "foundation/execute_on_destruction.h"
#include "foundation/process.h"
#include "foundation/string_utilities.h"
#include "foundation/user_message.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace Common {

namespace {

// Enough of a tool's complaint to tell what went wrong, without letting a
// tool that floods its output fill the report.
constexpr std::size_t shown_output_limit = 4000;

// The end of what the tool wrote; whatever cannot be read back is left out,
// since the tool's status is the report and its words only explain it.
std::string collected_text(int descriptor)
{
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || status.st_size <= 0) return "";
    const auto size = static_cast<std::size_t>(status.st_size);
    const std::size_t shown = std::min(size, shown_output_limit);
    std::string text(shown, '\0');
    std::size_t received = 0;
    while (received < shown) {
        const ssize_t count = pread(descriptor, text.data() + received, shown - received,
                                    static_cast<off_t>(size - shown + received));
        if (count > 0)
            received += static_cast<std::size_t>(count);
        else if (count == 0 || errno != EINTR)
            break;
    }
    text.resize(received);
    if (size > shown) text = "..." + text;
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

Command_outcome run_collecting_output(const std::string& command, bool in_place_of_shell)
{
    // Like the process's own pipe, a part of starting it.
    const int capture = traced("Common::Process::Process", [&] {
        const int created = memfd_create("tool output", MFD_CLOEXEC);
        if (created < 0) {
            const int create_error = errno;
            throw System_error_message("Unable to create a buffer for the output of " + quoted_path(command),
                                       create_error);
        }
        return created;
    });
    const auto close_capture = make_execute_on_destruction([capture] { close(capture); });
    Process process(in_place_of_shell ? "exec " + command : command, 0, capture);
    Command_outcome outcome;
    outcome.status = process.wait();
    if (outcome.status != 0) outcome.said = collected_text(capture);
    return outcome;
}

// No trace name of its own: a failure is reported under the operation that
// ran the tool, as the programs' error blocks show it. A tool that could not
// be started carries the names of the process that starts it, as when the
// shell itself cannot be started.
void run_tool(const std::vector<std::string>& words)
{
    const std::string command = quoted_command_line(words);
    const auto [status, said] = run_collecting_output(command, true);
    if (status == 0) return;
    const std::string ending =
        status < 0 ? std::string(" was ended by a signal") : " failed with exit status " + std::to_string(status);
    Error_message failure("Command " + quoted_path(command) + ending + (said.empty() ? "" : ":\n" + said));
    // The shell's statuses for a tool it could not run in its place: not
    // found (127), found but not executable (126).
    if (status == 126 || status == 127) failure.add_function_to_trace("Common::Process::Process");
    throw failure;
}

}  // namespace Common
