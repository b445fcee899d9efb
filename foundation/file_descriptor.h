// An open file descriptor, closed once on every path out. A writer that must
// report a failing close (a delayed write error shows only there) closes it
// itself and checks the result.
#pragma once

#include <unistd.h>

#include <string_view>
#include <utility>

namespace Common {

class File_descriptor {
public:
    // Takes a descriptor as open(2) returns it; a negative one holds nothing.
    explicit File_descriptor(int value) : m_value(value) {}
    ~File_descriptor()
    {
        if (m_value >= 0) ::close(m_value);
    }
    File_descriptor(const File_descriptor&) = delete;
    File_descriptor& operator=(const File_descriptor&) = delete;

    int get() const { return m_value; }
    bool is_open() const { return m_value >= 0; }
    // Closes now and returns close(2)'s result.
    int close() { return ::close(std::exchange(m_value, -1)); }

private:
    int m_value;
};

// Writes all of text, finishing short writes and retrying interrupted ones;
// false at the first failure, errno telling why.
bool write_all(int descriptor, std::string_view text);

// Which side of a copy failed; errno tells why.
enum class Copy_failure { none, reading, writing };

// Copies what is left to read from one descriptor to the other, retrying
// interrupted calls, and stops at the first failure.
Copy_failure copy_contents(int from, int to);

}  // namespace Common
