#include "foundation/atomic_output.h"

#include "foundation/file_descriptor.h"
#include "foundation/file_utilities.h"
#include "foundation/in_place_lock.h"
#include "foundation/path_utilities.h"
#include "foundation/string_utilities.h"
#include "foundation/temporary_file.h"
#include "foundation/user_message.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <utility>
#include <vector>

namespace Common {

mode_t file_creation_mask()
{
    // Linux shows the mask among the process's status lines.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) != 0) continue;
        std::string digits = line.substr(6);
        remove_surrounding_blank_space(digits);
        char* end = nullptr;
        const unsigned long mask = std::strtoul(digits.c_str(), &end, 8);
        if (!digits.empty() && end && *end == '\0') return static_cast<mode_t>(mask & 0777);
        break;
    }
    // Elsewhere the mask is read only by setting it; it is restored at once,
    // and meanwhile a file made by another thread gets fewer rights, never
    // more.
    static std::mutex mutex;
    const std::lock_guard<std::mutex> lock(mutex);
    const mode_t mask = ::umask(077);
    ::umask(mask);
    return mask;
}

mode_t Output_mode::bits_for(const std::string& final_path) const
{
    switch (m_kind) {
    case Kind::fixed: return m_bits;
    case Kind::replaced_file: {
        struct stat replaced {};
        if (::stat(final_path.c_str(), &replaced) == 0) return replaced.st_mode & 07777;
        break;
    }
    case Kind::new_file: break;
    }
    return 0666 & ~file_creation_mask();
}

Atomic_output::Atomic_output(std::string final_path, Atomic_output_settings settings)
    : m_final_path(std::move(final_path)), m_settings(std::move(settings))
{
    const auto make_temporary_file = [&] {
        if (m_final_path.empty()) throw Empty_path_message();
        const std::string directory = m_settings.directory.empty() ? dirname(m_final_path) : m_settings.directory;
        m_run_directory = acquire_run_directory(directory, m_settings.tools);
        m_temporary = reserve(m_run_directory->get_path());
    };
    if (m_settings.traced_as_temporary_file_and_move)
        traced_as_temporary_file(make_temporary_file);
    else
        make_temporary_file();
}

template <typename Step>
void Atomic_output::as_move(const Step& step)
{
    if (m_settings.traced_as_temporary_file_and_move)
        traced("Common::move_file_directory", step);
    else
        step();
}

Atomic_output::~Atomic_output()
{
    if (m_committed) return;
    remove(m_staged);
    remove(m_temporary);
}

std::string Atomic_output::reserve(const std::string& directory) const
{
    const std::string pattern = directory + "/" + m_settings.name_stem + "XXXXXX";
    std::string name = pattern;
    // Close-on-exec, so that commands started meanwhile do not inherit it.
    const int descriptor = ::mkostemp(name.data(), O_CLOEXEC);
    if (descriptor < 0) {
        const int error_number = errno;
        throw System_error_message(m_settings.reserve_failure ? m_settings.reserve_failure(pattern, m_final_path)
                                                              : "Unable to create file " + quoted_path(pattern),
                                   error_number);
    }
    ::close(descriptor);
    return name;
}

void Atomic_output::stage()
{
    as_move([&] { stage_here(); });
}

void Atomic_output::stage_here()
{
    if (m_settled || m_committed) return;
    check_parent_directory_exists(m_final_path);
    if (same_file_system(m_temporary, m_final_path)) {
        settle(m_temporary, m_settings.mode.bits_for(m_final_path));
    } else {
        stage_across();
    }
    m_settled = true;
}

void Atomic_output::stage_across()
{
    // The copy is made under a temporary name beside the final path, so that
    // it too reaches the final path only by a rename, complete.
    remove(m_staged);
    m_staging_directory = acquire_run_directory(dirname(m_final_path), m_settings.tools);
    m_staged = reserve(m_staging_directory->get_path());
    if (m_settings.tools == Orphan_removal::shell_tool) {
        copy_file_directory(m_temporary, m_staged);
    } else {
        copy_in_process(m_temporary, m_staged);
    }
    settle(m_staged, m_settings.mode.bits_for(m_final_path));
}

void Atomic_output::settle(const std::string& path, mode_t bits) const
{
    const auto sync_failure = [&](int error_number) {
        return System_error_message(m_settings.sync_failure(path, m_final_path), error_number);
    };
    File_descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        if (m_settings.sync_failure) throw sync_failure(errno);
        throw Error_opening_file_message(path);
    }
    // Before the bits, which a change of owner may clear (set-user-ID). Only
    // a file is kept from its owner: a link at the final path is what the
    // rename replaces, and taking its target's owner would hand a privileged
    // run's output to whoever can place a link there.
    struct stat replaced {};
    if (m_settings.keeps_owner && ::lstat(m_final_path.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode) &&
        ::fchown(file.get(), replaced.st_uid, replaced.st_gid) != 0) {
        [[maybe_unused]] const int ignored = ::fchown(file.get(), static_cast<uid_t>(-1), replaced.st_gid);
    }
    if (::fchmod(file.get(), bits) != 0) {
        const int error_number = errno;
        throw System_error_message("Unable to set the permissions of " + readable_path(path), error_number);
    }
    if (m_settings.sync(file.get()) != 0) {
        if (m_settings.sync_failure) throw sync_failure(errno);
        throw Error_write_file_message(path);
    }
    if (file.close() != 0) throw Error_close_file_message(path);
}

void Atomic_output::copy_in_process(const std::string& source, const std::string& destination) const
{
    const auto failure = [&] {
        const int error_number = errno;
        return System_error_message("Unable to copy file " + quoted_path(source) + " to " + quoted_path(destination),
                                    error_number);
    };
    File_descriptor from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (from.get() < 0) throw failure();
    File_descriptor to(::open(destination.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (to.get() < 0) throw failure();
    if (copy_contents(from.get(), to.get()) != Copy_failure::none) throw failure();
    if (to.close() != 0) throw failure();
}

void Atomic_output::commit()
{
    as_move([&] { commit_here(); });
}

void Atomic_output::commit_here()
{
    if (m_committed) return;
    stage_here();
    const auto rename_failure = [&](const std::string& renamed, int error_number) {
        return System_error_message(m_settings.rename_failure ? m_settings.rename_failure(renamed, m_final_path)
                                                              : "Unable to rename file " + quoted_path(renamed) +
                                                                    " to " + quoted_path(m_final_path),
                                    error_number);
    };
    // Checked last thing before each rename, after the copying and
    // flushing, which take the longest.
    const auto rename_into_place = [&](const std::string& renamed) {
        if (m_settings.replaced_file_lock) m_settings.replaced_file_lock->require_named_by(m_final_path);
        return std::rename(renamed.c_str(), m_final_path.c_str());
    };
    if (m_staged.empty() && rename_into_place(m_temporary) != 0) {
        const int error_number = errno;
        // The file systems were judged alike wrongly (a bind mount, say).
        if (error_number != EXDEV) throw rename_failure(m_temporary, error_number);
        stage_across();
    }
    if (!m_staged.empty() && rename_into_place(m_staged) != 0) {
        const int error_number = errno;
        throw rename_failure(m_staged, error_number);
    }
    m_committed = true;
    sync_directory();
    if (!m_staged.empty()) {
        std::string source = m_temporary;
        remove(source);
    }
    m_staging_directory.reset();
    m_run_directory.reset();
}

void Atomic_output::sync_directory() const
{
    // The output is in place by now: a directory that cannot be opened or
    // flushed (some file systems refuse) leaves the rename to the system's
    // own write-back rather than failing a run whose file is complete.
    File_descriptor directory(::open(dirname(m_final_path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() >= 0) m_settings.sync(directory.get());
}

void Atomic_output::remove(std::string& path) const noexcept
{
    // A file already gone (a writer's failed create removes its own) is no
    // failure; what cannot be removed is left to a later run's clean-up of
    // this run's directory.
    if (!path.empty()) ::unlink(path.c_str());
    path.clear();
}

}  // namespace Common
