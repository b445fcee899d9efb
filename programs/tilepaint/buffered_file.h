// A read-only file read through one large window, so that millions of small
// records cost a few hundred system calls instead of one or more each.
// Unlike a memory map, a file that shrinks while it is read gives a read
// error, never a signal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Buffered_file {
public:
    // Opens the file and takes its size; Error_opening_file_message on failure.
    explicit Buffered_file(const std::string& path);
    ~Buffered_file();
    Buffered_file(const Buffered_file&) = delete;
    Buffered_file& operator=(const Buffered_file&) = delete;

    std::int64_t size() const { return m_size; }
    const std::string& path() const { return m_path; }

    // The bytes [offset, offset + length), which the caller has checked lie
    // within the file; valid until the next call. A failing or short read
    // gives Error_read_file_message.
    const char* bytes(std::int64_t offset, std::size_t length);

private:
    std::string m_path;
    int m_fd = -1;
    std::int64_t m_size = 0;
    std::vector<char> m_window;
    std::int64_t m_window_start = 0;
    std::size_t m_window_length = 0;
};
