// Shared helpers of the NetCDF tests: a scratch directory per test, fixtures
// built from CDL with ncgen, headers read back with ncdump, a concrete file
// class whose create and header update the test decides, and a sink that
// records what reaches the process-wide message output.
#pragma once

#include "foundation/user_message_output.h"
#include "gridded_netcdf/netcdf_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Test_support {

class Scratch_directory {
public:
    Scratch_directory();
    ~Scratch_directory();
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }
    // The names of the entries in the directory, sorted.
    std::vector<std::string> entries() const;

private:
    std::string m_path;
};

// Builds testdata/NAME.cdl into DIRECTORY/NAME.nc with the given ncgen kind
// ("nc4" or "nc7", the netCDF-4 classic model) and returns the path.
std::string build_fixture(const std::string& name, const Scratch_directory& directory,
                          const std::string& kind = "nc7");
// Writes CDL text to a file and builds it.
std::string build_cdl(const std::string& cdl, const std::string& name, const Scratch_directory& directory,
                      const std::string& kind = "nc7");
// The output of ncdump with the given options.
std::string ncdump(const std::string& options, const std::string& path);
bool file_exists(const std::string& path);

// The message of the given kind that body throws; a test failure when it
// throws none.
template <typename Message = Error_message, typename Body>
Message expect_failure(Body&& body)
{
    try {
        body();
    } catch (const Message& caught) {
        return caught;
    }
    ADD_FAILURE() << "no failure of the expected kind";
    throw std::runtime_error("no failure");
}
std::vector<std::string> trace_of(const User_message& message);

class Test_file : public Netcdf_file {
public:
    using Netcdf_file::Netcdf_file;
    std::function<void(Test_file&)> on_create;
    std::function<void(Test_file&)> on_update_header;
    int update_count = 0;
    int file_id() const { return ncid; }
    void set_file_id(int id) { ncid = id; }
    template <typename Function, typename... Arguments>
    void call(Function function, Arguments... arguments)
    {
        call_netcdf_function(function, arguments...);
    }

protected:
    void do_create() override
    {
        if (on_create) on_create(*this);
    }
    void do_update_header() override
    {
        ++update_count;
        if (on_update_header) on_update_header(*this);
    }
};

struct Recorded_message {
    std::string body;
    std::vector<std::string> trace;
    bool error;
};

// Installed as the process-wide destination for its lifetime.
class Recording_output : public Shared_user_message_output<Recording_output> {
public:
    Recording_output();
    void output_to_destination(const User_message& message) override;
    std::shared_ptr<std::vector<Recorded_message>> messages;
};

}  // namespace Test_support
