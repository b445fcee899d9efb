#include "foundation/file_move.h"

#include "foundation/file_utilities.h"
#include "foundation/path_utilities.h"
#include "foundation/run_directory.h"
#include "foundation/stat.h"
#include "foundation/string_utilities.h"
#include "foundation/temporary_file.h"
#include "foundation/user_message.h"

#include <cerrno>
#include <cstdio>

namespace Common {

namespace {

System_error_message rename_error(const std::string& source, const std::string& destination, int error_number)
{
    return System_error_message("Unable to rename file " + quoted_path(source) + " to " + quoted_path(destination),
                                error_number);
}

// True when renamed; false when the two paths lie on different file systems.
bool renamed(const std::string& source, const std::string& destination)
{
    if (std::rename(source.c_str(), destination.c_str()) == 0) return true;
    if (errno == EXDEV) return false;
    throw rename_error(source, destination, errno);
}

// Where a source moved onto destination ends up: inside an existing
// destination directory under its own name, as with cp.
std::string final_path_of_move(const std::string& source, const std::string& destination)
{
    std::string name = source;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    name = basename(name);
    const Stat existing(destination);
    return existing.exists && S_ISDIR(existing.status.st_mode) ? destination + "/" + name : destination;
}

}  // namespace

void move_file_directory(const std::string& source, const std::string& destination)
{
    traced("Common::move_file_directory", [&] {
        if (!source.empty() && source == destination) return;
        Staged_move(source, destination).commit();
    });
}

Staged_move::Staged_move(const std::string& source, const std::string& destination)
    : m_source(source), m_final_path(destination), m_staged(source)
{
    check_source_and_destination(source, destination);
    if (!same_file_system(source, destination)) stage();
}

Staged_move::~Staged_move() = default;

void Staged_move::stage()
{
    // The copy is built in a private directory beside the final path, so it
    // reaches that path only by a rename, complete; the private directory
    // and whatever it still holds go away on every path out.
    m_final_path = final_path_of_move(m_source, m_final_path);
    // In the run's own directory there, so that a copy cut short by a kill
    // is cleaned by a later run.
    m_staging.reset();
    m_run_directory = acquire_run_directory(dirname(m_final_path));
    m_staging = std::make_unique<Temporary_directory>(m_run_directory->get_path());
    m_staged = m_staging->get_path() + "/" + basename(m_final_path);
    copy_file_directory(m_source, m_staged);
}

void Staged_move::commit()
{
    if (m_committed) return;
    if (!renamed(m_staged, m_final_path)) {
        // The file systems were judged alike wrongly (a bind mount, say).
        if (m_staging) throw rename_error(m_staged, m_final_path, EXDEV);
        stage();
        if (!renamed(m_staged, m_final_path)) throw rename_error(m_staged, m_final_path, EXDEV);
    }
    m_committed = true;
    if (m_staged != m_source) remove_file_directory(m_source);
}

}  // namespace Common
