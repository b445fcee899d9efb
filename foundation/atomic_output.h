// An output file that appears at its final path complete or not at all.
//
// The file is written under a temporary name (by default "TmpXXXXXX",
// reserved empty) in the run's own directory (foundation/run_directory.h),
// beside the final path or in a scratch directory, and commit renames it over
// the final path. Before the rename the file gets its permission bits and is
// flushed to disk, and the directory is flushed after it, so that after a
// power cut the final name holds the old file or the whole new one, never an
// empty or short one. When the temporary file lies on another file system,
// commit first copies it to a temporary name in the run's directory beside
// the final path, flushes that copy and renames it. An output never committed
// is removed when the object goes away; what a killed run leaves is removed
// by a later run. Like the other helpers beneath the system's operations it
// adds no trace name of its own (see Common::traced); where it stands in for
// a temporary file and its move into place, it carries their names.
#pragma once

#include "foundation/run_directory.h"

#include <sys/types.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

namespace Common {

class In_place_lock;

// The permission bits a committed output gets.
class Output_mode {
public:
    // What a file newly created at the final path would get: 0666 less the
    // process's file-creation mask.
    static Output_mode new_file() { return Output_mode(Kind::new_file, 0); }
    // Those of the file the output replaces; a new file's when there is none.
    static Output_mode of_replaced_file() { return Output_mode(Kind::replaced_file, 0); }
    static Output_mode fixed(mode_t bits) { return Output_mode(Kind::fixed, bits & 07777); }

    mode_t bits_for(const std::string& final_path) const;

private:
    enum class Kind { new_file, replaced_file, fixed };
    Output_mode(Kind kind, mode_t bits) : m_kind(kind), m_bits(bits) {}

    Kind m_kind;
    mode_t m_bits;
};

// The file-creation mask, read without changing it.
mode_t file_creation_mask();

// Texts of failures that a writer has always reported in its own words; the
// system's description of the error follows on a line of its own.
using Output_failure_text = std::function<std::string(const std::string& path, const std::string& final_path)>;

struct Atomic_output_settings {
    // Where the temporary file is made: a directory, or a path whose
    // directory is meant. Empty: beside the final path.
    std::string directory{};
    // The temporary file's name is the stem and six characters that make it
    // unique; a stem naming the output tells whose file it is.
    std::string name_stem = "Tmp";
    Output_mode mode = Output_mode::new_file();
    // How the directories of killed runs are removed and, across file
    // systems, how the file is copied: by the shell tools ("rm", "cp"), or
    // within the process for the programs that start no other program.
    Orphan_removal tools = Orphan_removal::shell_tool;
    // The temporary file cannot be made; path is the name pattern. Default:
    // "Unable to create file " and the pattern in double quotes.
    Output_failure_text reserve_failure{};
    // The file cannot be opened or flushed to disk before the rename; path
    // is that file. Default: the file-error texts of opening and writing.
    Output_failure_text sync_failure{};
    // The rename over the final path fails; path is the file renamed.
    // Default: "Unable to rename file " and both paths in double quotes.
    Output_failure_text rename_failure{};
    // Flushes an open file or directory to disk, as fsync does.
    std::function<int(int descriptor)> sync = ::fsync;
    // For an owner whose output was a Common::Temporary_file moved into
    // place with Common::move_file_directory, and whose error blocks have
    // always named them: a failure to make the temporary file carries the
    // temporary file's names (Common::traced_as_temporary_file), and one of
    // stage or commit "Common::move_file_directory". Otherwise the output
    // adds no names.
    bool traced_as_temporary_file_and_move = false;
    // The owner and group of the file the output replaces, given to it
    // before the permission bits: a privileged run keeps both, so that a
    // run in place does not take the file from its owner; another run keeps
    // the group where the system lets it. Otherwise, with no file to
    // replace, and over a symbolic link (the link is replaced, not the file
    // it names), the output is the running user's.
    bool keeps_owner = false;
    // The lock the run holds on the file the output replaces: just before
    // the rename, the final path must still name the locked file
    // (In_place_lock::require_named_by), else the commit fails and what is
    // there stays.
    const In_place_lock* replaced_file_lock = nullptr;
};

class Atomic_output {
public:
    explicit Atomic_output(std::string final_path, Atomic_output_settings settings = {});
    // Removes the temporary file (and a copy on its way) unless committed;
    // never throws.
    ~Atomic_output();
    Atomic_output(const Atomic_output&) = delete;
    Atomic_output& operator=(const Atomic_output&) = delete;

    // The temporary file, to be written by path. A writer whose library
    // refuses an existing file may remove it and create it anew: the name
    // lies in the run's private directory, where no one else makes files.
    const std::string& path() const { return m_temporary; }
    const std::string& final_path() const { return m_final_path; }

    // Sets the permission bits, flushes the file and brings it onto the final
    // path's file system; commit does this first when it has not been done.
    // Outputs that belong together are all staged, then committed one right
    // after the other. A staged output never committed leaves the final path
    // as it was.
    void stage();
    // Renames the file over the final path and flushes the directory.
    void commit();

private:
    // Runs a step of the move into place, traced as such when asked.
    template <typename Step>
    void as_move(const Step& step);
    void stage_here();
    void commit_here();
    std::string reserve(const std::string& directory) const;
    void stage_across();
    // Sets the bits and flushes the file at path.
    void settle(const std::string& path, mode_t bits) const;
    void copy_in_process(const std::string& source, const std::string& destination) const;
    void sync_directory() const;
    void remove(std::string& path) const noexcept;

    std::string m_final_path;
    Atomic_output_settings m_settings;
    // Declared before the files in them, so that they are let go of after
    // the files are removed.
    std::shared_ptr<const Run_directory> m_run_directory;
    std::shared_ptr<const Run_directory> m_staging_directory;
    std::string m_temporary;
    // The copy beside the final path when the temporary file lies on another
    // file system; empty otherwise.
    std::string m_staged;
    bool m_settled = false;
    bool m_committed = false;
};

}  // namespace Common
