/*
 * Starts the program under test in the ways tests need: run to completion, killed at a chosen
 * moment, or left running in the background while its output is read. command_line builds a single
 * shell line from Run_settings, and run_program, run_killed_when and Background_run all hand that
 * line to a shell. The /proc and hostname helpers build run directory names, either for this
 * process or for a pid that no process holds. Held_file_lock keeps an open-file-description write
 * lock on a whole file until release or destruction.
 */
#include "test_support/programs.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace test_support {

namespace {

std::string command_line(const std::string& executable, const std::string& arguments, const Run_settings& settings)
{
    std::vector<std::string> words;
    // cd runs in the shell before exec, and && stops the run when the directory cannot be entered.
    if (!settings.directory.empty()) words = {"cd", quote(settings.directory), "&&"};
    if (!settings.limits.empty()) words.insert(words.end(), {settings.limits, "&&"});
    // The shell gives way to the program, so that its process is the run's.
    words.insert(words.end(), {"exec", "env"});
    // Each unset name becomes env -u, ahead of the NAME=value assignments, with every word quoted.
    for (const std::string& name : settings.unset) words.insert(words.end(), {"-u", quote(name)});
    for (const auto& [name, value] : settings.environment) words.push_back(quote(name + "=" + value));
    // arguments is appended unquoted, so callers pass it already written as shell words.
    words.insert(words.end(), {quote(executable), arguments});
    std::string command;
    for (const std::string& word : words) command += (command.empty() ? "" : " ") + word;
    return command;
}

// How many of the inotify events in the buffer name an entry beginning with
// prefix.
int entries_named(const char* events, ssize_t length, const std::string& prefix)
{
    int named = 0;
    for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        if (event->len > 0 && std::string(event->name).rfind(prefix, 0) == 0) ++named;
        // Each event is a fixed header followed by len name bytes, so the next event starts
        // sizeof(inotify_event) + len bytes further on.
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
    return named;
}

}  // namespace

std::string this_host_name()
{
    char host[256] = {};
    // One byte is held back, so the name ends in a zero even when gethostname truncates it.
    gethostname(host, sizeof host - 1);
    return host;
}

std::string boot_id()
{
    std::ifstream file("/proc/sys/kernel/random/boot_id");
    std::string text, boot;
    std::getline(file, text);
    for (char c : text)
        if (c != '-') boot += c;
    return boot;
}

std::string start_ticks(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    // The command name in parentheses may contain spaces, so fields are counted from after the
    // last ')'.
    if (!std::getline(file, text) || text.rfind(')') == std::string::npos) return "";
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string start;
    // The text after ") " starts at the stat line's third field, so 20 reads stop on field 22, the
    // start time in clock ticks.
    for (int number = 3; number <= 22; ++number) fields >> start;
    return start;
}

std::string pid_namespace(pid_t pid)
{
    struct stat status {};
    if (stat(("/proc/" + std::to_string(pid) + "/ns/pid").c_str(), &status) != 0) return "";
    return std::to_string(status.st_ino);
}

std::string run_directory_name(const std::string& program, const std::string& host, const std::string& boot,
                               const std::string& namespace_inode, pid_t pid, const std::string& start)
{
    return "Tmp+" + program + "+" + host + "+" + boot + "+" + namespace_inode + "+" + std::to_string(pid) + "+" +
           start + "+abcdef";
}

std::string run_directory_name(const std::string& program, const std::string& host, const std::string& boot,
                               pid_t pid, const std::string& start)
{
    return run_directory_name(program, host, boot, pid_namespace(getpid()), pid, start);
}

std::string gone_run_directory_name(const std::string& program)
{
    pid_t gone = 4194303;
    while (kill(gone, 0) == 0 || errno != ESRCH) --gone;
    return run_directory_name(program, this_host_name(), boot_id(), gone, "1");
}

std::string live_run_directory_name(const std::string& program)
{
    return run_directory_name(program, this_host_name(), boot_id(), getpid(), start_ticks(getpid()));
}

Command_result run_program(const std::string& executable, const std::string& arguments, const Run_settings& settings)
{
    return run_command(command_line(executable, arguments, settings));
}

bool run_killed_when(const std::string& executable, const std::string& arguments, const Run_settings& settings,
                     const std::function<bool()>& ready, std::chrono::steady_clock::duration patience)
{
    // Output goes to /dev/null, so no pipe that nobody reads can fill up and block the program.
    const std::string command = command_line(executable, arguments, settings) + " > /dev/null 2>&1";
    const pid_t child = fork();
    if (child == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    bool held = false;
    // ready is polled every 200 microseconds. A child that exits on its own first makes the call
    // return false without a kill.
    while (!(held = ready()) && std::chrono::steady_clock::now() < deadline) {
        if (waitpid(child, &status, WNOHANG) == child) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // SIGKILL reaches the program's own process, because the shell line ends in exec.
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return held && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

bool run_killed_when_entry_appears(const std::string& executable, const std::string& arguments,
                                   const Run_settings& settings, const std::string& directory,
                                   const std::string& prefix, int appearance)
{
    // Watched before the run starts, so that no entry can appear unseen.
    const int watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // IN_MOVED_TO counts too, so an entry renamed into the directory is seen as well as one
    // created there.
    if (watcher < 0 || inotify_add_watch(watcher, directory.c_str(), IN_CREATE | IN_MOVED_TO) < 0)
        throw std::runtime_error("cannot watch " + directory);
    alignas(inotify_event) std::array<char, 4096> events{};
    int appeared_so_far = 0;
    const auto appeared = [&] {
        pollfd waiting{watcher, POLLIN, 0};
        // Each check waits at most 10 milliseconds, and counts add up across checks; appearance 2,
        // for example, waits for the second matching entry.
        if (poll(&waiting, 1, 10) <= 0) return false;
        const ssize_t length = read(watcher, events.data(), events.size());
        if (length > 0) appeared_so_far += entries_named(events.data(), length, prefix);
        return appeared_so_far >= appearance;
    };
    const bool killed = run_killed_when(executable, arguments, settings, appeared);
    close(watcher);
    if (!killed) return false;
    // A run that removed the entry again before the kill landed left nothing.
    for (const std::string& entry : listing(directory))
        if (entry.rfind(prefix, 0) == 0) return true;
    return false;
}

Background_run::Background_run(const std::string& executable, const std::string& arguments,
                               const Run_settings& settings)
{
    const std::string command = command_line(executable, arguments, settings);
    int ends[2];
    // Both ends are close-on-exec; the dup2 copies in the child lose that flag, so only standard
    // output and standard error survive exec.
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    m_child = fork();
    if (m_child == 0) {
        dup2(ends[1], 1);
        dup2(ends[1], 2);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Once its own write end is closed, the parent reads end of file when every writer in the
    // child has closed too.
    close(ends[1]);
    m_output = ends[0];
    if (m_child < 0) {
        close(m_output);
        throw std::runtime_error("fork failed");
    }
}

Background_run::~Background_run()
{
    if (m_child > 0) {
        kill(m_child, SIGKILL);
        int status = 0;
        waitpid(m_child, &status, 0);
    }
    if (m_output >= 0) close(m_output);
}

bool Background_run::read_some(int timeout_milliseconds)
{
    pollfd waiting{m_output, POLLIN, 0};
    if (poll(&waiting, 1, timeout_milliseconds) <= 0) return true;
    std::array<char, 4096> buffer{};
    const ssize_t length = read(m_output, buffer.data(), buffer.size());
    // End of file and read errors return false, while EINTR returns true so the caller tries
    // again.
    if (length <= 0) return length < 0 && errno == EINTR;
    m_written.append(buffer.data(), static_cast<std::size_t>(length));
    return true;
}

bool Background_run::wait_for_output(const std::string& text, std::chrono::steady_clock::duration patience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (m_written.find(text) == std::string::npos) {
        if (m_child <= 0 || std::chrono::steady_clock::now() >= deadline || !read_some(50)) return false;
    }
    return true;
}

Command_result Background_run::finish()
{
    // Output is drained to end of file before waitpid, so the child cannot stall on a full pipe
    // while the parent waits.
    while (m_child > 0 && read_some(-1)) {
    }
    Command_result result;
    int status = 0;
    if (m_child > 0 && waitpid(m_child, &status, 0) == m_child)
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // With m_child at -1, the destructor neither kills nor waits for the child again.
    m_child = -1;
    result.output = m_written;
    return result;
}

Held_file_lock::Held_file_lock(const std::string& path)
{
    m_descriptor = open(path.c_str(), O_RDWR | O_CLOEXEC);
    struct flock region {};
    region.l_type = F_WRLCK;
    region.l_whence = SEEK_SET;
    // A zero l_start and l_len lock the whole file. F_OFD_SETLK does not wait, so a lock held
    // through another open file description makes the constructor throw.
    if (m_descriptor < 0 || fcntl(m_descriptor, F_OFD_SETLK, &region) != 0) {
        if (m_descriptor >= 0) close(m_descriptor);
        throw std::runtime_error("cannot lock " + path);
    }
}

Held_file_lock::~Held_file_lock() { release(); }

void Held_file_lock::release()
{
    if (m_descriptor >= 0) close(m_descriptor);
    // Resetting to -1 makes a second release, and the destructor after a release, do nothing.
    m_descriptor = -1;
}

}  // namespace test_support
