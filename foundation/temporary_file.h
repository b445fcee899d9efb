// A uniquely named empty file or directory ("TmpXXXXXX", the six characters
// filled in) made in a given directory and removed again when the object goes
// away, unless the owner switches remove_on_destruction off because the file
// is to outlive the object (after moving it into place, say).
//
// The name is unique across processes because it is created exclusively.
// The argument names the directory, or a path in it: an existing directory
// is used as it is, anything else stands for the directory part of a path
// (the working directory when it has none).
#pragma once

#include "foundation/user_message.h"

#include <string>

namespace Common {

namespace Details {

// What the file and the directory forms share: the created path and its
// removal. Movable, so the owner of a temporary output can be moved too.
class Temporary_entry {
public:
    bool remove_on_destruction = true;

    // The directory part of a request, ending in "/" or empty.
    static std::string chosen_directory(const std::string& request);

protected:
    explicit Temporary_entry(const char* destructor_trace) : m_destructor_trace(destructor_trace) {}
    ~Temporary_entry();
    Temporary_entry(Temporary_entry&& other) noexcept;
    Temporary_entry& operator=(Temporary_entry&& other) noexcept;
    Temporary_entry(const Temporary_entry&) = delete;
    Temporary_entry& operator=(const Temporary_entry&) = delete;

    std::string created_path(const char* what_was_not_created) const;

    std::string m_path;
    bool m_created = false;

private:
    void remove_if_owned() noexcept;

    const char* m_destructor_trace;
};

}  // namespace Details

class Temporary_file : public Details::Temporary_entry {
public:
    // Creates nothing.
    Temporary_file();
    explicit Temporary_file(const std::string& directory);

    // An empty file, mode 0664 whatever the umask; once per object.
    void create_file(std::string directory);
    std::string get_path() const;
};

// Runs body and reports a failure as that of creating a Temporary_file:
// with "Common::Temporary_file::create_file" and then
// "Common::Temporary_file::Temporary_file" in its trace. For the helpers
// that make an output's temporary file in its place (Common::Atomic_output
// and the checks of the directory it is made in), so that the error blocks
// keep the names they have always shown for that step.
template <typename Body>
decltype(auto) traced_as_temporary_file(Body&& body)
{
    return traced("Common::Temporary_file::Temporary_file",
                  [&]() -> decltype(auto) { return traced("Common::Temporary_file::create_file", body); });
}

class Temporary_directory : public Details::Temporary_entry {
public:
    // Creates nothing.
    Temporary_directory();
    explicit Temporary_directory(const std::string& directory);

    // An empty directory, mode 0775 whatever the umask; once per object.
    // Unlike the file form, the argument must exist.
    void create_directory(std::string directory);
    std::string get_path() const;
};

}  // namespace Common
