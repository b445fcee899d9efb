#include "streamflow/log_manager.h"

#include "streamflow/filesystem_helper.h"

#include "foundation/file_descriptor.h"
#include "foundation/string_utilities.h"
#include "foundation/user_message.h"
#include "foundation/user_message_output.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace {

const char* const date_marker = "hbq.t";

// Local midnight of a "%Y%m%d" text; fields the text does not reach stay
// zero, so an unreadable date is the same early time for every entry.
std::time_t local_day(const std::string& text)
{
    std::tm broken_down{};
    strptime(text.c_str(), "%Y%m%d", &broken_down);
    broken_down.tm_isdst = 0;
    return std::mktime(&broken_down);
}

void refuse_line_feed(const std::string& name)
{
    if (name.find('\n') != std::string::npos)
        throw Error_message("Processed file name holds a line feed: " + Common::readable_path(name));
}

// Readers and a run that dies half-way see either the old list or the new one.
void replace_list(const std::string& path, const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines) text += line + '\n';
    replace_file_contents(path, text);
}

// The list file, open and exclusively locked (flock) until closed, so that
// runs of a program at once check and change it one after the other: two
// audits of one file must not both record it, and a trimming must not drop
// what another run has just recorded.
//
// The lock is taken on the list itself, so no lock file has to lie beside
// it in the log directory. Trimming renames a new list over the path while
// it holds the lock of the old one: a run that was waiting then holds the
// lock of a file no longer at the path, lets it go and locks the new one.
class Locked_list {
public:
    explicit Locked_list(const std::string& list_path) : path(list_path)
    {
        for (;;) {
            // Created when missing, as an appended entry always has created it.
            descriptor = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
            if (descriptor < 0) throw Error_message("Couldn't open file " + Common::readable_path(path));
            int status;
            while ((status = ::flock(descriptor, LOCK_EX)) != 0 && errno == EINTR) {
            }
            if (status != 0) {
                const int error_number = errno;
                ::close(descriptor);
                throw System_error_message("Couldn't lock file " + Common::readable_path(path), error_number);
            }
            struct stat locked {};
            struct stat named {};
            if (::fstat(descriptor, &locked) == 0 && ::stat(path.c_str(), &named) == 0 &&
                locked.st_dev == named.st_dev && locked.st_ino == named.st_ino)
                return;
            ::close(descriptor);
        }
    }
    ~Locked_list() { ::close(descriptor); }
    Locked_list(const Locked_list&) = delete;
    Locked_list& operator=(const Locked_list&) = delete;

    std::string contents() const
    {
        std::string text;
        char buffer[65536];
        for (;;) {
            const ssize_t count = ::pread(descriptor, buffer, sizeof buffer, static_cast<off_t>(text.size()));
            if (count < 0) {
                if (errno == EINTR) continue;
                throw Error_read_file_message(path);
            }
            if (count == 0) return text;
            text.append(buffer, static_cast<std::size_t>(count));
        }
    }

    // Writes text at the end and flushes it to disk before the run goes on:
    // a file recorded as checked stays recorded after a power cut.
    void append(const std::string& text) const
    {
        if (!Common::write_all(descriptor, text)) throw Error_write_file_message(path);
        if (::fsync(descriptor) != 0) throw Error_write_file_message(path);
    }

private:
    std::string path;
    int descriptor = -1;
};

// The entries of a list's text: every line up to its line feed, and a last
// line without one.
std::vector<std::string> entries_of(const std::string& text)
{
    std::vector<std::string> entries;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        entries.emplace_back(text, begin, end - begin);
        begin = end + 1;
    }
    return entries;
}

// Appends the lines, each with a line feed, under the list's lock, after a
// line feed when the file's last line has none. Only the lines for which
// wanted, given the entries the file holds, says yes are written. Gives the
// entries the file then holds.
template <typename Wanted>
std::vector<std::string> append_locked(const std::string& path, const std::vector<std::string>& lines, Wanted wanted)
{
    const Locked_list list(path);
    const std::string text = list.contents();
    std::vector<std::string> entries = entries_of(text);
    std::string appended;
    for (const auto& line : lines) {
        if (!wanted(entries, line)) continue;
        entries.push_back(line);
        appended += line + '\n';
    }
    if (appended.empty()) return entries;
    if (!text.empty() && text.back() != '\n') appended.insert(appended.begin(), '\n');
    list.append(appended);
    return entries;
}

}  // namespace

template <typename T>
void Parent_file_writer<T>::write(const std::string& path, const std::vector<T>& lines)
{
    append_locked(path, lines, [](const std::vector<std::string>&, const std::string&) { return true; });
}

template class Parent_file_writer<std::string>;

Log_manager::Log_manager(std::string program_name, std::string list_file_name, Environment_interface environment)
    : m_program_name(std::move(program_name))
{
    try {
        m_list_path = environment.getvalue(EnvironVar::PP_LOGS) + "/" + list_file_name;
        {
            std::ifstream reading(m_list_path);
            if (!reading) {
                // Append creates a missing list but never empties one that
                // only could not be read just now.
                std::ofstream creating(m_list_path, std::ios::app);
                if (!creating) throw Error_message("Couldn't create file " + Common::readable_path(list_file_name));
            }
        }
        update_processed_files();
    } catch (...) {
        Default_user_message_output output(m_program_name);
        output_as_user_message(output, "Log_manager");
    }
}

void Log_manager::output_error_message(std::string text, std::string function_name)
{
    Details::output_error_report(m_program_name, text, function_name);
}

namespace Details {

void output_error_report(const std::string& program_name, const std::string& text, const std::string& function_name)
{
    Common::report(Error_message(text), function_name, program_name);
}

}  // namespace Details

bool Log_manager::file_processed(std::string name)
{
    for (const auto& entry : m_processed)
        if (entry.find(name) != std::string::npos) return true;
    return false;
}

void Log_manager::write_processed_files(std::string name)
{
    write_processed_files(std::vector<std::string>{std::move(name)});
}

void Log_manager::write_processed_files(std::vector<std::string> names)
{
    for (const auto& name : names) refuse_line_feed(name);
    // The file is read again under the lock: another run may have recorded
    // the same file since this one loaded the list.
    m_processed = append_locked(m_list_path, names, [](const std::vector<std::string>& entries, const std::string& name) {
        return std::find(entries.begin(), entries.end(), name) == entries.end();
    });
}

void Log_manager::update_processed_files()
{
    std::ifstream file(m_list_path);
    if (!file) throw Error_message("Couldn't open file " + Common::readable_path(m_list_path));
    std::vector<std::string> entries;
    std::string line;
    while (std::getline(file, line)) entries.push_back(line);
    m_processed = std::move(entries);
}

void Log_manager::truncate_log_file(std::string date)
{
    const std::time_t cutoff = local_day(date);
    // The list as it is now, not as it was loaded: another run may have
    // recorded files since. An entry recorded twice (as runs at once could
    // before the list was locked) is kept once.
    const Locked_list list(m_list_path);
    std::vector<std::string> kept;
    std::unordered_set<std::string> seen;
    for (const auto& entry : entries_of(list.contents())) {
        const auto marker = entry.find(date_marker);
        if (marker == std::string::npos) continue;
        const std::string entry_date = entry.substr(marker + std::char_traits<char>::length(date_marker), 8);
        if (local_day(entry_date) > cutoff && seen.insert(entry).second) kept.push_back(entry);
    }
    replace_list(m_list_path, kept);
    m_processed = std::move(kept);
}

void Log_manager::clear_log_file()
{
    std::ofstream file(m_list_path, std::ios::trunc);
    m_processed.clear();
}
