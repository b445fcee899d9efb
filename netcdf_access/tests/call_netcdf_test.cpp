#include "netcdf_access/call_netcdf.h"

#include "netcdf_access_fixtures.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <sstream>

using test_support::expect_failure;

namespace {

class Open_fixture : public testing::Test {
protected:
    void SetUp() override
    {
        path = test_support::build_small_file(scratch);
        ASSERT_EQ(nc_open(path.c_str(), NC_NOWRITE, &ncid), NC_NOERR);
    }
    void TearDown() override { nc_close(ncid); }

    // The first line of a failure of a call on this file, and the line
    // naming the file.
    std::string on_file(const std::string& listed, const std::string& library) const
    {
        return listed + " : " + library + "\nFile \"" + path + "\"";
    }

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
    // No file is open under the id, so none is named.
    test_support::expect_failure([] { call_netcdf(nc_close, 65536); }, ",65536 : NetCDF: Not a valid ID");
    test_support::expect_failure([] { call_netcdf<Netcdf_error_text::library_text>(nc_close, 65536); },
                                 "NetCDF: Not a valid ID");
}

TEST(CallNetcdf, FailedOpenListsThePathAndNoAddress)
{
    const std::string path = "/nonexistent/dir/flow.nc";
    int ncid = 0;
    const std::string library = "No such file or directory";
    test_support::expect_failure([&] { call_netcdf(nc_open, path.c_str(), NC_NETCDF4 | NC_CLASSIC_MODEL, &ncid); },
                                 "," + path + ",4352 : " + library);
    test_support::expect_failure(
        [&] {
            call_netcdf<Netcdf_error_text::library_text>(nc_open, path.c_str(),
                                                         NC_NETCDF4 | NC_CLASSIC_MODEL | NC_WRITE, &ncid);
        },
        library);
}

// What a failed call on an open file lists: its numbers and the texts it
// reads, never a pointer; then the file on a line of its own.
TEST_F(Open_fixture, CallsOnAFileListNumbersAndTextsAndNameTheFile)
{
    float floats[6] = {};
    unsigned char unsigned_values[4] = {'a', 'b', 'c', 'd'};
    signed char signed_values[4] = {'a', 'b', 'c', 'd'};
    char name_buffer[NC_MAX_NAME + 1] = {};
    std::size_t length = 0;
    int id = 0;
    const std::string missing = "missing";
    const std::string prefix = "," + std::to_string(ncid);
    const std::string not_found = "NetCDF: Variable not found";
    struct Case {
        const char* what;
        std::function<void()> call;
        std::string text;
    };
    const Case cases[] = {
        {"value buffers", [&] { call_netcdf(nc_get_var_float, ncid, 99, floats); },
         on_file(prefix + ",99", not_found)},
        {"8-bit value buffers", [&] { call_netcdf(nc_get_var_uchar, ncid, 99, unsigned_values); },
         on_file(prefix + ",99", not_found)},
        {"8-bit value buffers", [&] { call_netcdf(nc_get_var_schar, ncid, 99, signed_values); },
         on_file(prefix + ",99", not_found)},
        {"a name buffer and a result", [&] { call_netcdf(nc_inq_dim, ncid, 999, name_buffer, &length); },
         on_file(prefix + ",999", "NetCDF: Invalid dimension ID or name")},
        {"a name given as text", [&] { call_netcdf(nc_inq_varid, ncid, missing.c_str(), &id); },
         on_file(prefix + ",missing", not_found)},
        {"a name given as a literal", [&] { call_netcdf(nc_inq_attlen, ncid, 0, "absent", &length); },
         on_file(prefix + ",0,absent", "NetCDF: Attribute not found")},
        {"the library's text alone",
         [&] { call_netcdf<Netcdf_error_text::library_text>(nc_get_var_float, ncid, 99, floats); }, not_found},
    };
    for (const Case& c : cases) test_support::expect_failure(c.call, c.text, {}, c.what);
}

TEST_F(Open_fixture, ACopyBetweenTwoFilesNamesBoth)
{
    const std::string other_path = scratch / "other.nc";
    int other = -1;
    ASSERT_EQ(nc_create(other_path.c_str(), NC_NETCDF4, &other), NC_NOERR);
    const std::string prefix = "," + std::to_string(ncid) + ",0,absent,";
    test_support::expect_failure([&] { call_netcdf(nc_copy_att, ncid, 0, "absent", other, NC_GLOBAL); },
                                 prefix + std::to_string(other) + ",-1 : NetCDF: Attribute not found\nFrom file \"" +
                                     path + "\" to file \"" + other_path + "\"");
    test_support::expect_failure([&] { call_netcdf(nc_copy_att, ncid, 0, "absent", ncid, NC_GLOBAL); },
                                 on_file(prefix + std::to_string(ncid) + ",-1", "NetCDF: Attribute not found"));
    // One of the two ids no longer open: the other file is named.
    ASSERT_EQ(nc_close(other), NC_NOERR);
    test_support::expect_failure([&] { call_netcdf(nc_copy_att, ncid, 0, "units", other, NC_GLOBAL); },
                                 on_file("," + std::to_string(ncid) + ",0,units," + std::to_string(other) + ",-1",
                                         "NetCDF: Not a valid ID"));
}

TEST(CallNetcdf, TextsAreWrittenNeverPastTheirEnd)
{
    // A full name array without a terminating zero is written up to its end.
    char unterminated[4] = {'a', 't', 't', 'r'};
    const auto refusing = [](int, const char*) { return NC_EBADID; };
    test_support::expect_failure([&] { call_netcdf(refusing, 7, unterminated); }, ",7,attr : NetCDF: Not a valid ID");
    // A buffer the call writes into is left out, whatever it holds.
    const auto filling = [](int, char*) { return NC_EBADID; };
    test_support::expect_failure([&] { call_netcdf(filling, 7, unterminated); }, ",7 : NetCDF: Not a valid ID");
    // Without one signature to go by, the arguments' own types decide.
    const auto generic = [](auto...) { return NC_EBADID; };
    float value = 0;
    test_support::expect_failure([&] { call_netcdf(generic, 7, "name", &value, unterminated, nullptr); },
                                 ",7,name,attr : NetCDF: Not a valid ID");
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
