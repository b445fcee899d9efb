// The program name and the processed-files list of a streamflow program.
//
// Library objects report data problems under the program name and carry on.
// The list file in the PP_LOGS directory holds one entry a line: the data
// files the program has already dealt with, so that a later run skips them.
// Entries are appended at the end and flushed to disk before the run goes
// on; trimming builds the new list beside the old one and renames it into
// place, so a run that dies never leaves a list with entries missing. Both
// hold an exclusive lock on the list and read it again under it, so runs at
// once neither record a file twice nor drop each other's entries.
#pragma once

#include "streamflow/environment.h"

#include <string>
#include <vector>

// Appends lines to the end of a file, each followed by a line feed, under
// the lock the processed-files list is changed under, and flushes them to
// disk; a file whose last line has none gets one first.
template <typename T>
class Parent_file_writer {
public:
    void write(const std::string& path, const std::vector<T>& lines);
};

namespace Details {

// Writes text as an error with function_name in its trace through a message
// output named program_name: how every library object reports and carries on.
void output_error_report(const std::string& program_name, const std::string& text, const std::string& function_name);

}  // namespace Details

class Log_manager {
public:
    // Never throws: a failure is reported under "Log_manager" and leaves the
    // list empty (and the list path empty when PP_LOGS itself was missing).
    Log_manager(std::string program_name, std::string list_file_name, Environment_interface environment);
    virtual ~Log_manager() = default;

    const std::string& program_name() const { return m_program_name; }
    const std::string& list_path() const { return m_list_path; }

    // Reports text as an error with function_name in its trace, and returns.
    void output_error_message(std::string text, std::string function_name);

    // Whether any entry holds name as a substring.
    bool file_processed(std::string name);
    // Appends the names the list file does not hold yet (as whole entries),
    // and takes up the entries other runs have added meanwhile. A name
    // holding a line feed is refused: it would come back as two entries.
    void write_processed_files(std::string name);
    void write_processed_files(std::vector<std::string> names);
    void update_processed_files();
    // Keeps the entries of the list file whose date after "hbq.t" ("%Y%m%d")
    // is later than date, each once.
    void truncate_log_file(std::string date);
    void clear_log_file();

    const std::vector<std::string>& processed_files() const { return m_processed; }

private:
    std::vector<std::string> m_processed;
    std::string m_list_path;
    std::string m_program_name;
};
