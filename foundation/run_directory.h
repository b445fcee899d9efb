// The private temporary directory of one run of a program, and the clean-up
// of what killed runs left behind.
//
// A run keeps its temporary files (outputs being built, copies on their way
// across file systems) in a directory of its own inside the scratch or output
// directory. The directory's name records its owner:
//
//   Tmp+PROGRAM+HOST+BOOT+PIDNS+PID+START+XXXXXX
//
// (the host name, the kernel's boot id, the inode number of the process's
// pid namespace, the process id and the process's start time in clock ticks
// since boot, then six characters that make the name unique). A run that is
// killed cannot remove its directory; the next run of the same program that
// uses the same directory removes it, but only when it can prove that the
// owner is gone: the same host, and either another boot, or the same pid
// namespace and no process with that id, or a process with that id that
// started at another time. Directories of other programs (but for the
// programs that change one file in place, which clear each other's beside
// it: see foundation/in_place_lock.h), of other hosts sharing the directory,
// of runs in other pid namespaces (containers on this host) within this
// boot, of live runs, and anything else are never touched. Names made by
// older versions, without the namespace, are judged as another namespace's:
// removed only once the host has restarted. Failures here carry no trace
// name of their own (see Common::traced).
#pragma once

#include <memory>
#include <string>
#include <vector>


namespace Common {

// How the directories of killed runs are removed: by "rm -r -f", as every
// removal of this library, or within the process, for the programs that
// start no other program.
enum class Orphan_removal { shell_tool, in_process };

// This run's private directory inside one directory. Shared by everything
// the run keeps there at a time; removed, when empty, as the last user lets
// go of it (what is left in it then is for a later run to clean).
class Run_directory {
public:
    explicit Run_directory(std::string path);
    ~Run_directory();
    Run_directory(const Run_directory&) = delete;
    Run_directory& operator=(const Run_directory&) = delete;

    const std::string& get_path() const { return m_path; }

private:
    std::string m_path;
    long long m_creator;
};

// The run's private directory inside directory (a directory, or a path whose
// directory is meant, as for Common::Temporary_file): the one in use, or a
// new one, made after the orphans of earlier runs there have been removed.
std::shared_ptr<const Run_directory> acquire_run_directory(const std::string& directory,
                                                           Orphan_removal removal = Orphan_removal::shell_tool);

// Removes the private directories of earlier runs of program in directory
// whose owners are provably gone; returns how many it removed.
int remove_orphaned_run_directories(const std::string& directory, const std::string& program,
                                    Orphan_removal removal = Orphan_removal::shell_tool);

// The same for the runs of any of programs, in one listing of directory.
int remove_orphaned_run_directories(const std::string& directory, const std::vector<std::string>& programs,
                                    Orphan_removal removal = Orphan_removal::shell_tool);

// The same for this program. A run that only reads what lies in a directory
// makes no run directory there, whose making would clear the others; it
// calls this instead, so that what a run killed just after its rename left
// there does not stay for good.
int remove_orphaned_run_directories(const std::string& directory,
                                    Orphan_removal removal = Orphan_removal::shell_tool);

}  // namespace Common
