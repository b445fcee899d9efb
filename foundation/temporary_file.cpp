/*
 * Makes a uniquely named file or directory from the TmpXXXXXX pattern and owns it until the object
 * goes away. Temporary_entry keeps the path and m_created, which is set only once the entry exists
 * with its final mode. Removal, on destruction or move assignment, acts only on an entry this
 * object made. A move hands that ownership over, so only one object removes it. get_path reads the
 * path through created_path, which refuses before anything has been created.
 */
#include "foundation/temporary_file.h"

#include "foundation/execute_on_destruction.h"
#include "foundation/file_utilities.h"
#include "foundation/stat.h"
#include "foundation/string_utilities.h"
#include "foundation/user_message.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace Common {

namespace {

const char* const name_pattern = "TmpXXXXXX";

}  // namespace

namespace Details {

Temporary_entry::~Temporary_entry() { remove_if_owned(); }

// The source's m_created is cleared, so the moved-from object no longer removes the entry.
Temporary_entry::Temporary_entry(Temporary_entry&& other) noexcept
    : remove_on_destruction(other.remove_on_destruction),
      m_path(std::move(other.m_path)),
      m_created(std::exchange(other.m_created, false)),
      m_destructor_trace(other.m_destructor_trace)
{
}

Temporary_entry& Temporary_entry::operator=(Temporary_entry&& other) noexcept
{
    if (this != &other) {
        // What this object owns is removed before it takes the other's path, so that entry is not
        // left behind. This object keeps its own trace name.
        remove_if_owned();
        remove_on_destruction = other.remove_on_destruction;
        m_path = std::move(other.m_path);
        m_created = std::exchange(other.m_created, false);
    }
    return *this;
}

void Temporary_entry::remove_if_owned() noexcept
{
    if (!m_created || !remove_on_destruction) return;
    // Cleared before the attempt, so a failed removal is reported once and never tried again.
    // Failures are reported instead of thrown, since this runs in destructors.
    m_created = false;
    try {
        remove_file_directory(m_path);
    } catch (...) {
        report_clean_up_failure(m_destructor_trace);
    }
}

// Precondition: request is not empty, because back is read. For example, an existing directory
// "out" gives "out/", "out/data.nc" gives "out/", and "data.nc" gives "", which makes the pattern
// relative to the working directory.
std::string Temporary_entry::chosen_directory(const std::string& request)
{
    const Stat status(request);
    if (status.exists && S_ISDIR(status.status.st_mode)) return request.back() == '/' ? request : request + "/";
    const size_t slash = request.rfind('/');
    return slash == std::string::npos ? std::string() : request.substr(0, slash + 1);
}

std::string Temporary_entry::created_path(const char* what_was_not_created) const
{
    if (!m_created) throw Error_message(what_was_not_created);
    return m_path;
}

}  // namespace Details

Temporary_file::Temporary_file() : Temporary_entry("Temporary_file::~Temporary_file") {}

Temporary_file::Temporary_file(const std::string& directory) : Temporary_file()
{
    traced("Common::Temporary_file::Temporary_file", [&] { create_file(directory); });
}

void Temporary_file::create_file(std::string directory)
{
    traced("Common::Temporary_file::create_file", [&] {
        // Checked before chosen_directory, which reads the request's last character.
        if (directory.empty()) throw Empty_path_message();
        if (m_created) throw Error_message("This Temporary_file object has already created a file");
        const std::string pattern = chosen_directory(directory) + name_pattern;
        std::string name = pattern;
        // Close-on-exec, so commands started meanwhile do not inherit it.
        const int descriptor = mkostemp(name.data(), O_CLOEXEC);
        // The pattern is quoted because name holds no created path on failure.
        if (descriptor < 0) throw System_error_message("Unable to create file " + quoted_path(pattern), errno);
        m_path = name;
        // An explicit mode on the open descriptor, so the umask does not narrow it.
        if (fchmod(descriptor, 0664) != 0) {
            close(descriptor);
            // m_created is still false, so the destructor would not remove this file; it is
            // removed here.
            remove_file_directory(m_path);
            throw Error_message("Unable to set correct permissions for temporary file " + readable_path(m_path));
        }
        close(descriptor);
        // Set last, so any throw above leaves this object owning nothing.
        m_created = true;
    });
}

std::string Temporary_file::get_path() const
{
    return traced("Common::Temporary_file::get_path", [&] {
        return created_path("The Temporary_file object has not created its file, so it has no path");
    });
}

Temporary_directory::Temporary_directory() : Temporary_entry("Temporary_directory::~Temporary_directory") {}

Temporary_directory::Temporary_directory(const std::string& directory) : Temporary_directory()
{
    traced("Common::Temporary_directory::Temporary_directory", [&] { create_directory(directory); });
}

void Temporary_directory::create_directory(std::string directory)
{
    traced("Common::Temporary_directory::create_directory", [&] {
        if (directory.empty()) throw Empty_path_message();
        if (m_created)
            throw Error_message("Directory already exists with path " + readable_path(m_path) +
                                ". Cannot create new one at " + readable_path(directory));
        // Unlike the file form, a path that does not exist is refused here rather than taken as a
        // directory part.
        if (!Stat(directory).exists) throw Missing_file_message(directory);
        const std::string pattern = chosen_directory(directory) + name_pattern;
        std::string name = pattern;
        if (!mkdtemp(name.data())) throw System_error_message("Unable to create file " + quoted_path(pattern), errno);
        m_path = name;
        if (chmod(m_path.c_str(), 0775) != 0) {
            // The directory is not yet owned, so it is removed here before throwing.
            remove_file_directory(m_path);
            throw Error_message("Unable to set permissions for temporary directory " + readable_path(m_path));
        }
        m_created = true;
    });
}

std::string Temporary_directory::get_path() const
{
    return traced("Common::Temporary_directory::get_path", [&] {
        return created_path("The Temporary_directory object has not created its directory, so it has no path");
    });
}

}  // namespace Common
