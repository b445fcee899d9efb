#include "streamflow/log_manager.h"

#include "streamflow/filesystem_helper.h"

#include "foundation/user_message.h"
#include "foundation/user_message_output.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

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
        throw Error_message("Processed file name holds a line feed: " + name);
}

// Readers and a run that dies half-way see either the old list or the new one.
void replace_list(const std::string& path, const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines) text += line + '\n';
    replace_file_contents(path, text);
}

// Whether the file has text whose last line has no line feed: an entry
// appended to it would merge with that line.
bool ends_inside_a_line(const std::string& path)
{
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file || file.tellg() <= 0) return false;
    file.seekg(-1, std::ios::end);
    char last = '\n';
    return file.get(last) && last != '\n';
}

}  // namespace

template <typename T>
void Parent_file_writer<T>::write(const std::string& path, const std::vector<T>& lines)
{
    const bool open_line = ends_inside_a_line(path);
    std::ofstream file(path, std::ios::app);
    if (!file) throw Error_message("Couldn't open file " + path);
    if (open_line) file << '\n';
    for (const auto& line : lines) {
        file << line << '\n';
        file.flush();
    }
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
                if (!creating) throw Error_message("Couldn't create file " + list_file_name);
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
    m_processed.insert(m_processed.end(), names.begin(), names.end());
    Parent_file_writer<std::string>().write(m_list_path, names);
}

void Log_manager::update_processed_files()
{
    std::ifstream file(m_list_path);
    if (!file) throw Error_message("Couldn't open file " + m_list_path);
    std::vector<std::string> entries;
    std::string line;
    while (std::getline(file, line)) entries.push_back(line);
    m_processed = std::move(entries);
}

void Log_manager::truncate_log_file(std::string date)
{
    const std::time_t cutoff = local_day(date);
    std::vector<std::string> kept;
    for (const auto& entry : m_processed) {
        const auto marker = entry.find(date_marker);
        if (marker == std::string::npos) continue;
        const std::string entry_date = entry.substr(marker + std::char_traits<char>::length(date_marker), 8);
        if (local_day(entry_date) > cutoff) kept.push_back(entry);
    }
    replace_list(m_list_path, kept);
    m_processed = std::move(kept);
}

void Log_manager::clear_log_file()
{
    std::ofstream file(m_list_path, std::ios::trunc);
    m_processed.clear();
}
