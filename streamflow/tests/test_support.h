// Helpers shared by the streamflow tests: a sink that keeps every reported
// message, a scratch directory, and NetCDF fixtures built from CDL.
#pragma once

#include "foundation/user_message_output.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Testing {

struct Reported {
    std::string body;
    std::vector<std::string> trace;  // outermost first
};

// Installs itself as the process-wide destination; every message reported
// while it lives is kept, in order.
class Message_capture {
public:
    Message_capture();
    const std::vector<Reported>& messages() const { return *m_messages; }
    void clear() { m_messages->clear(); }

private:
    std::shared_ptr<std::vector<Reported>> m_messages;
};

class Temporary_directory {
public:
    Temporary_directory();
    ~Temporary_directory();
    Temporary_directory(const Temporary_directory&) = delete;
    Temporary_directory& operator=(const Temporary_directory&) = delete;
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Builds testdata/NAME.cdl into directory/NAME.nc (netCDF-4) and returns the path.
std::string build_netcdf(const std::string& name, const std::string& directory);

// The body of the Error_message that action throws, which must carry no
// trace; a test failure when nothing is thrown.
std::string failure_text(const std::function<void()>& action);

void write_text_file(const std::string& path, const std::string& text);
std::string read_text_file(const std::string& path);

}  // namespace Testing
