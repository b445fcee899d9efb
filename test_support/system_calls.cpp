/*
 * Runs a program under strace and reduces the log to the flushes (fsync, fdatasync) and renames
 * that succeeded, each with canonical absolute paths, in the order strace wrote them.
 * how_put_in_place then reads that ordered list to judge one output: whether the file renamed onto
 * it was flushed before the rename and its directory flushed after. run_with_delayed_calls uses
 * strace's injection to hold calls back rather than to record them. Both traced runs turn off the
 * leak check, and system_call_tracing_refusal lets a test skip where strace is absent or cannot
 * trace.
 */
#include "test_support/system_calls.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace test_support {

namespace {

// Tries each PATH entry in turn, or "/usr/bin:/bin" when PATH is unset, and returns the first
// executable strace; empty when none is found. Empty entries are skipped, so "::/bin" tries only
// "/bin/strace"; the loop runs while start <= size so that the last entry is tried.
std::string strace_path()
{
    const char* search = std::getenv("PATH");
    std::string directories = search ? search : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= directories.size()) {
        const std::size_t end = std::min(directories.find(':', start), directories.size());
        const std::string candidate = directories.substr(start, end - start) + "/strace";
        if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

// weakly_canonical resolves only the prefix that exists, so a temporary name that has since been
// renamed away still compares equal to the test's own paths.
std::string canonical(const std::string& path) { return std::filesystem::weakly_canonical(path).string(); }

// The double-quoted texts of a call's arguments, as strace prints them.
std::vector<std::string> quoted_texts(const std::string& arguments)
{
    std::vector<std::string> texts;
    // Each opening quote starts a text that ends at the next quote not preceded by a backslash; a
    // backslash makes the next character be kept as it is. For example, AT_FDCWD, "/d/a",
    // AT_FDCWD, "/d/b" gives {"/d/a", "/d/b"}.
    for (std::size_t at = arguments.find('"'); at != std::string::npos; at = arguments.find('"', at + 1)) {
        std::string text;
        for (++at; at < arguments.size() && arguments[at] != '"'; ++at) {
            if (arguments[at] == '\\' && at + 1 < arguments.size()) ++at;
            text += arguments[at];
        }
        texts.push_back(text);
    }
    return texts;
}

// One line of strace's log ("PID  name(arguments) = result"); false for a
// call that failed, was cut in two by another process's, or is not kept.
bool parse_call(const std::string& line, System_call& call)
{
    // The name starts after the spaces that follow the pid. The result is taken from the last ") =
    // ", and only a result that begins with "0" is kept, so "-1 ENOENT" is dropped. An unfinished
    // line has no ") = ", and a resumed line has no "(", so both are dropped.
    const std::size_t name_start = line.find_first_not_of(' ', line.find(' '));
    const std::size_t open = line.find('(', name_start);
    const std::size_t result = line.rfind(") = ");
    if (name_start == std::string::npos || open == std::string::npos || result == std::string::npos ||
        result < open || line.substr(result + 4, 1) != "0")
        return false;
    call.name = line.substr(name_start, open - name_start);
    const std::string arguments = line.substr(open + 1, result - open - 1);
    call.paths.clear();
    // With -y the path follows the first '<' and runs up to the closing '>' at the end.
    if (call.name == "fsync" || call.name == "fdatasync") {
        // -y shows a descriptor as "3</the/path>".
        const std::size_t from = arguments.find('<');
        if (from == std::string::npos || arguments.back() != '>') return false;
        call.paths.push_back(arguments.substr(from + 1, arguments.size() - from - 2));
    } else if (call.name.starts_with("rename")) {
        call.paths = quoted_texts(arguments);
        if (call.paths.size() != 2) return false;
    } else {
        return false;
    }
    // A relative name, which depends on the run's working directory, drops the whole call.
    for (std::string& path : call.paths) {
        if (!path.starts_with("/")) return false;
        path = canonical(path);
    }
    return true;
}

// LeakSanitizer cannot run under ptrace: in the sanitizer build it would end
// the traced program with a fatal error of its own. The leak check is left
// to the untraced runs of the same program.
Run_settings without_leak_check(const Run_settings& settings)
{
    // Keeps any ASAN_OPTIONS the test itself runs with. For example, "abort_on_error=1" becomes
    // "abort_on_error=1:detect_leaks=0".
    Run_settings traced = settings;
    const char* sanitizer_options = std::getenv("ASAN_OPTIONS");
    const std::string kept = sanitizer_options && *sanitizer_options ? std::string(sanitizer_options) + ":" : "";
    traced.environment.emplace_back("ASAN_OPTIONS", kept + "detect_leaks=0");
    return traced;
}

}  // namespace

std::string system_call_tracing_refusal()
{
    const std::string strace = strace_path();
    if (strace.empty()) return "strace is not installed";
    // Tracing /bin/true shows whether ptrace is allowed here; on failure, strace's own output
    // gives the reason.
    const Command_result trial = run_command(quote(strace) + " -qq -o /dev/null -- /bin/true");
    return trial.status == 0 ? "" : "strace cannot trace here: " + trial.output;
}

Traced_run run_program_traced(const std::string& executable, const std::string& arguments,
                              const Run_settings& settings)
{
    // The log lives only as long as this call and is read before the call returns.
    const Scratch_directory scratch;
    const std::string log = scratch / "strace.log";
    Traced_run run;
    // -f follows child processes, -y shows the paths of descriptors, -s 65535 keeps long paths
    // whole, and signal=none keeps signal lines out of the log. The arguments are appended
    // unquoted, so they remain shell words.
    run.result = run_program(strace_path(),
                             "-f -qq -y -s 65535 -e signal=none -e trace=fsync,fdatasync,rename,renameat,renameat2 "
                             "-o " +
                                 quote(log) + " -- " + quote(executable) + " " + arguments,
                             without_leak_check(settings));
    std::ifstream lines(log);
    // No log means strace never started the program.
    if (!lines) throw std::runtime_error("strace wrote no log: " + run.result.output);
    std::string line;
    System_call call;
    while (std::getline(lines, line)) {
        if (parse_call(line, call)) run.calls.push_back(call);
    }
    return run;
}

std::unique_ptr<Background_run> run_with_delayed_calls(const std::string& executable, const std::string& arguments,
                                                       const Run_settings& settings, const std::string& calls,
                                                       const std::string& path, std::chrono::milliseconds delay)
{
    // delay_enter counts microseconds: a 250 ms delay gives delay_enter=250000.
    const long long microseconds = std::chrono::duration_cast<std::chrono::microseconds>(delay).count();
    return std::make_unique<Background_run>(
        strace_path(),
        "-f -qq -o /dev/null -e signal=none -e trace=" + calls + (path.empty() ? "" : " -P " + quote(path)) +
            " -e inject=" + calls + ":delay_enter=" + std::to_string(microseconds) + " -- " + quote(executable) +
            " " + arguments,
        without_leak_check(settings));
}

// Finds the last rename whose new name is the canonical final path. Any flush of that rename's old
// name before it sets flushed_before, and any flush of the final path's parent directory after it
// sets directory_flushed_after. With no such rename, all three fields stay false. Example: fsync
// /d/t, rename /d/t to /d/out, fsync /d gives all three true.
Put_in_place how_put_in_place(const std::vector<System_call>& calls, const std::string& final_path)
{
    const std::string target = canonical(final_path);
    const std::string directory = std::filesystem::path(target).parent_path().string();
    Put_in_place put;
    std::size_t rename = calls.size();
    for (std::size_t i = 0; i < calls.size(); ++i) {
        // Later matches overwrite earlier ones, so the last rename wins.
        if (calls[i].name.starts_with("rename") && calls[i].paths[1] == target) rename = i;
    }
    if (rename == calls.size()) return put;
    put.renamed = true;
    const std::string& renamed = calls[rename].paths[0];
    for (std::size_t i = 0; i < rename; ++i) {
        // Rename entries are skipped, because their first path is an old name and not a flushed
        // file.
        if (!calls[i].name.starts_with("rename") && calls[i].paths[0] == renamed)
            put.flushed_before = true;
    }
    for (std::size_t i = rename + 1; i < calls.size(); ++i) {
        if (!calls[i].name.starts_with("rename") && calls[i].paths[0] == directory) put.directory_flushed_after = true;
    }
    return put;
}

}  // namespace test_support
