// What the NetCDF tests add to the shared test helpers: fixtures from this
// directory's CDL texts and a concrete file class whose create and header
// update the test decides.
#pragma once

#include "gridded_netcdf/netcdf_file.h"
#include "test_support/program_test_support.h"

#include <functional>
#include <string>

namespace test_support {

// Builds testdata/NAME.cdl into DIRECTORY/NAME.nc with the given ncgen kind
// and returns the path.
std::string build_fixture(const std::string& name, const Scratch_directory& directory,
                          const std::string& kind = "nc7");
// Writes CDL text to DIRECTORY/NAME.cdl and builds it into DIRECTORY/NAME.nc.
std::string build_cdl(const std::string& cdl, const std::string& name, const Scratch_directory& directory,
                      const std::string& kind = "nc7");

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

}  // namespace test_support
