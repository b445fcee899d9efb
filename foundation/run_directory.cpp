#include "foundation/run_directory.h"

#include "foundation/file_utilities.h"
#include "foundation/host_lookup.h"
#include "foundation/string_utilities.h"
#include "foundation/temporary_file.h"
#include "foundation/user_message.h"

#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

namespace Common {

namespace {

// Recorded where the system does not tell.
const std::string unknown = "unknown";

struct Owner {
    std::string host;
    std::string boot;
    // Empty in the names of older versions, which recorded none.
    std::string pid_namespace;
    long long pid = 0;
    unsigned long long start = 0;
};

// A name field may hold neither the separator nor a slash.
std::string field(std::string text)
{
    for (char& c : text)
        if (c == '+' || c == '/' || c == '\0') c = '_';
    return text.empty() ? std::string("_") : text;
}

std::string boot_id()
{
    std::ifstream file("/proc/sys/kernel/random/boot_id");
    std::string text, hex;
    std::getline(file, text);
    for (char c : text)
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) hex += c;
    return hex.empty() ? unknown : hex;
}

// The pid namespace of this process, by the inode that the kernel gives each
// one: process ids are numbers within one namespace only.
std::string pid_namespace()
{
    struct stat status {};
    if (::stat("/proc/self/ns/pid", &status) != 0) return unknown;
    return std::to_string(status.st_ino);
}

// The start time of a process in clock ticks since boot, from the 22nd field
// of /proc/PID/stat (after the command name, which may hold anything).
bool process_start_time(long long pid, unsigned long long& start)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(file, text)) return false;
    const auto close = text.rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream fields(text.substr(close + 1));
    std::string value;
    for (int number = 3; number <= 22; ++number)
        if (!(fields >> value)) return false;
    return (std::istringstream(value) >> start) && true;
}

bool all_digits(const std::string& text)
{
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

std::string program_field() { return field(program_invocation_short_name ? program_invocation_short_name : ""); }

const Owner& this_run()
{
    static const Owner owner = [] {
        Owner me;
        me.host = field(get_hostname());
        me.boot = boot_id();
        me.pid_namespace = pid_namespace();
        me.pid = getpid();
        process_start_time(me.pid, me.start);
        return me;
    }();
    return owner;
}

std::string prefix_of(const std::string& program) { return "Tmp+" + program + "+"; }

// The owner recorded in a name of a run directory of program.
bool parse_owner(const std::string& name, const std::string& program, Owner& owner)
{
    const std::string prefix = prefix_of(program);
    if (name.compare(0, prefix.size(), prefix) != 0) return false;
    std::vector<std::string> fields;
    std::string::size_type from = prefix.size();
    for (;;) {
        const auto plus = name.find('+', from);
        fields.push_back(name.substr(from, plus == std::string::npos ? std::string::npos : plus - from));
        if (plus == std::string::npos) break;
        from = plus + 1;
    }
    // Older versions wrote no namespace field.
    if (fields.size() == 6) {
        owner.pid_namespace = fields[2];
        fields.erase(fields.begin() + 2);
        if (owner.pid_namespace.empty()) return false;
    }
    if (fields.size() != 5 || fields[4].size() != 6 || !all_digits(fields[2]) || !all_digits(fields[3]) ||
        fields[2].size() > 18 || fields[3].size() > 19)
        return false;
    owner.host = fields[0];
    owner.boot = fields[1];
    owner.pid = std::stoll(fields[2]);
    owner.start = std::stoull(fields[3]);
    return true;
}

bool owner_gone(const Owner& owner)
{
    const Owner& me = this_run();
    if (owner.host != me.host) return false;  // its processes cannot be seen from here
    if (owner.boot != me.boot) return owner.boot != unknown && me.boot != unknown;
    // A process id is a number within one pid namespace: in another one (a
    // container's on this host, say) it names a process this run cannot
    // see, and this run's same number names another process, or none. The
    // names of older versions record no namespace, so theirs may be such ids
    // too. Either directory stays until the host has restarted.
    if (owner.pid_namespace != me.pid_namespace || me.pid_namespace == unknown) return false;
    if (owner.pid == me.pid) return owner.start != me.start && me.start != 0;
    if (owner.pid <= 0) return false;
    if (::kill(static_cast<pid_t>(owner.pid), 0) != 0 && errno == ESRCH) return true;
    unsigned long long start = 0;
    return process_start_time(owner.pid, start) && start != owner.start;
}

// The run directories in use, by the directory they lie in.
struct Run_directories {
    std::mutex mutex;
    std::map<std::string, std::weak_ptr<const Run_directory>> in_use;
};

Run_directories& run_directories()
{
    static Run_directories directories;
    return directories;
}

}  // namespace

Run_directory::Run_directory(std::string path) : m_path(std::move(path)), m_creator(getpid()) {}

Run_directory::~Run_directory()
{
    // A forked child owns none of its parent's directories.
    if (getpid() == m_creator) ::rmdir(m_path.c_str());
}

std::shared_ptr<const Run_directory> acquire_run_directory(const std::string& request, Orphan_removal removal)
{
    if (request.empty()) throw Empty_path_message();
    Run_directories& directories = run_directories();
    const std::lock_guard<std::mutex> lock(directories.mutex);
    const std::string directory = Details::Temporary_entry::chosen_directory(request);
    if (auto current = directories.in_use[directory].lock()) return current;
    remove_orphaned_run_directories(directory.empty() ? "." : directory, removal);
    const Owner& me = this_run();
    const std::string pattern = directory + prefix_of(program_field()) + me.host + "+" + me.boot + "+" +
                                me.pid_namespace + "+" + std::to_string(me.pid) + "+" + std::to_string(me.start) +
                                "+XXXXXX";
    std::string path = pattern;
    if (!mkdtemp(path.data())) throw System_error_message("Unable to create file " + quoted_path(pattern), errno);
    auto created = std::make_shared<const Run_directory>(path);
    directories.in_use[directory] = created;
    return std::shared_ptr<const Run_directory>(std::move(created));
}

int remove_orphaned_run_directories(const std::string& directory, const std::vector<std::string>& programs,
                                    Orphan_removal removal)
{
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(directory.c_str()), ::closedir);
    if (!listing) return 0;  // creating the run's own directory there will say why
    std::vector<std::string> orphans;
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string name = entry->d_name;
        Owner owner;
        if (std::none_of(programs.begin(), programs.end(),
                         [&](const std::string& program) { return parse_owner(name, field(program), owner); }))
            continue;
        const std::string path = (directory.back() == '/' ? directory : directory + "/") + name;
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) continue;
        if (owner_gone(owner)) orphans.push_back(path);
    }
    for (const auto& path : orphans) {
        if (removal == Orphan_removal::shell_tool) {
            remove_file_directory(path);
        } else {
            // As "rm -r -f": links are removed, never followed, and
            // what cannot be removed stays without an error.
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    }
    return static_cast<int>(orphans.size());
}

int remove_orphaned_run_directories(const std::string& directory, const std::string& program,
                                    Orphan_removal removal)
{
    return remove_orphaned_run_directories(directory, std::vector<std::string>{program}, removal);
}

int remove_orphaned_run_directories(const std::string& directory, Orphan_removal removal)
{
    return remove_orphaned_run_directories(directory, program_field(), removal);
}

}  // namespace Common
