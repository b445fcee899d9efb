// A small tmpfs mounted for one test, to see what a run does on a full or
// read-only file system. Mounting needs root; where it is refused the test
// skips.
#pragma once

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace test_support {

class Tmpfs_mount {
public:
    // options as for mount -o, for example "size=64k".
    Tmpfs_mount(const std::string& path, const std::string& options, bool read_only = false) : m_path(path)
    {
        std::filesystem::create_directories(path);
        if (::mount("tmpfs", path.c_str(), "tmpfs", read_only ? MS_RDONLY : 0, options.c_str()) == 0)
            m_mounted = true;
        else
            m_refusal = std::strerror(errno);
    }
    ~Tmpfs_mount()
    {
        if (m_mounted) ::umount2(m_path.c_str(), MNT_DETACH);
    }
    Tmpfs_mount(const Tmpfs_mount&) = delete;
    Tmpfs_mount& operator=(const Tmpfs_mount&) = delete;

    bool mounted() const { return m_mounted; }
    // Why mounting was refused.
    const std::string& refusal() const { return m_refusal; }

private:
    std::string m_path;
    bool m_mounted = false;
    std::string m_refusal;
};

}  // namespace test_support
