#include "netcdf_access/call_netcdf.h"

#include "netcdf_access_fixtures.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <sstream>

using test_support::expect_failure;

namespace {

std::string address(const void* pointer)
{
    std::ostringstream text;
    text << pointer;
    return text.str();
}

class Open_fixture : public testing::Test {
protected:
    void SetUp() override
    {
        path = test_support::build_small_file(scratch);
        ASSERT_EQ(nc_open(path.c_str(), NC_NOWRITE, &ncid), NC_NOERR);
    }
    void TearDown() override { nc_close(ncid); }

    test_support::Scratch_directory scratch;
    std::string path;
    int ncid = -1;
};

}  // namespace

TEST(CallNetcdf, SuccessThrowsNothing)
{
    test_support::Scratch_directory scratch;
    const std::string path = test_support::build_small_file(scratch);
    int ncid = -1;
    EXPECT_NO_THROW(call_netcdf(nc_open, path.c_str(), NC_NOWRITE, &ncid));
    EXPECT_NO_THROW(call_netcdf(nc_close, ncid));
}

TEST(CallNetcdf, FailedCloseInBothForms)
{
    test_support::expect_failure([] { call_netcdf(nc_close, 65536); }, ",65536 : NetCDF: Not a valid ID");
    test_support::expect_failure([] { call_netcdf<Netcdf_error_text::library_text>(nc_close, 65536); },
                                 "NetCDF: Not a valid ID");
}

TEST(CallNetcdf, FailedOpenInBothForms)
{
    const std::string path = "/nonexistent/dir/flow.nc";
    int ncid = 0;
    const std::string library = "No such file or directory";
    test_support::expect_failure([&] { call_netcdf(nc_open, path.c_str(), NC_NETCDF4 | NC_CLASSIC_MODEL, &ncid); },
                                 "," + path + ",4352," + address(&ncid) + " : " + library);
    test_support::expect_failure(
        [&] {
            call_netcdf<Netcdf_error_text::library_text>(nc_open, path.c_str(),
                                                         NC_NETCDF4 | NC_CLASSIC_MODEL | NC_WRITE, &ncid);
        },
        library);
}

TEST_F(Open_fixture, FailedVariableReadInBothForms)
{
    float buffer[6] = {};
    test_support::expect_failure([&] { call_netcdf(nc_get_var_float, ncid, 99, buffer); },
                                 "," + std::to_string(ncid) + ",99," + address(buffer) +
                                     " : NetCDF: Variable not found");
    test_support::expect_failure(
        [&] { call_netcdf<Netcdf_error_text::library_text>(nc_get_var_float, ncid, 99, buffer); },
        "NetCDF: Variable not found");
}

TEST_F(Open_fixture, EightBitValueBuffersAreWrittenAsAddresses)
{
    // Buffers without a zero byte: written as text they would be read past
    // their end.
    unsigned char unsigned_values[4] = {'a', 'b', 'c', 'd'};
    signed char signed_values[4] = {'a', 'b', 'c', 'd'};
    char* char_values = new char[4]{'a', 'b', 'c', 'd'};
    const std::string prefix = "," + std::to_string(ncid) + ",99,";
    test_support::expect_failure([&] { call_netcdf(nc_get_var_uchar, ncid, 99, unsigned_values); },
                                 prefix + address(unsigned_values) + " : NetCDF: Variable not found");
    test_support::expect_failure([&] { call_netcdf(nc_get_var_schar, ncid, 99, signed_values); },
                                 prefix + address(signed_values) + " : NetCDF: Variable not found");
    test_support::expect_failure([&] { call_netcdf(nc_get_var_text, ncid, 99, char_values); },
                                 prefix + address(char_values) + " : NetCDF: Variable not found");
    delete[] char_values;
}

TEST_F(Open_fixture, NamesAreWrittenAsTextNeverPastTheirEnd)
{
    char name_buffer[NC_MAX_NAME + 1] = {};
    std::size_t length = 0;
    test_support::expect_failure([&] { call_netcdf(nc_inq_dim, ncid, 999, name_buffer, &length); },
                                 "," + std::to_string(ncid) + ",999,," + address(&length) +
                                     " : NetCDF: Invalid dimension ID or name");

    // A full name array without a terminating zero is written up to its end.
    char unterminated[4] = {'a', 't', 't', 'r'};
    const auto refusing = [](int, char*) { return NC_EBADID; };
    test_support::expect_failure([&] { call_netcdf(refusing, 7, unterminated); }, ",7,attr : NetCDF: Not a valid ID");
}

TEST(CallNetcdf, StorageFailuresCarryTheSystemsReason)
{
    // What the library returned, and what errno held after it.
    struct Case {
        int status;
        int system_error;
        std::string text;
    };
    const std::string no_space = error_number_description(ENOSPC);
    const Case cases[] = {
        // As the library fails on a full disk: its status names no cause,
        // the system's error number does.
        {NC_EHDFERR, ENOSPC, "NetCDF: HDF error (" + no_space + ")"},
        {NC_EHDFERR, EIO, "NetCDF: HDF error (" + error_number_description(EIO) + ")"},
        // The library's verdict on a file it could not create.
        {EACCES, ENOSPC, no_space},
        {ENOSPC, ENOSPC, no_space},
        // Not the storage: the library's text alone.
        {NC_EHDFERR, ENOENT, "NetCDF: HDF error"},
        {EACCES, EACCES, error_number_description(EACCES)},
        {NC_EHDFERR, 0, "NetCDF: HDF error"},
    };
    for (const Case& c : cases) {
        const auto failing = [&c](int) {
            errno = c.system_error;
            return c.status;
        };
        test_support::expect_failure([&] { call_netcdf<Netcdf_error_text::library_text>(failing, 7); }, c.text);
        test_support::expect_failure([&] { call_netcdf(failing, 7); }, ",7 : " + c.text);
    }
    // A number left by something earlier is not this call's reason.
    const auto failing = [](int) { return NC_EHDFERR; };
    for (const int earlier : {ENOSPC, EIO}) {
        errno = earlier;
        test_support::expect_failure([&] { call_netcdf(failing, 7); }, ",7 : NetCDF: HDF error");
        errno = earlier;
        test_support::expect_failure([&] { call_netcdf<Netcdf_error_text::library_text>(failing, 7); },
                                     "NetCDF: HDF error");
    }
}
