// The NetCDF fixtures of these tests, built from this directory's CDL text
// or a test's own, beside the shared test helpers.
#pragma once

#include "test_support/program_test_support.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <string>
#include <utility>

namespace test_support {

// Builds testdata/small.cdl into DIRECTORY/small.nc with the given ncgen kind
// and returns the path.
inline std::string build_small_file(const Scratch_directory& directory, const std::string& kind = "nc4")
{
    const std::string target = directory / "small.nc";
    ncgen(std::string(TOLVA_SOURCE_DIR) + "/netcdf_access/tests/testdata/small.cdl", target, kind);
    return target;
}

// A netCDF-4 file built from a CDL text and open for reading, whose
// variables a test reads by name through Reader::read(ncid, varid, name,
// path), as Variable_packing and Missing_markers are read.
template <typename Reader>
class Variable_reader_test : public testing::Test {
protected:
    explicit Variable_reader_test(std::string cdl) : m_cdl(std::move(cdl)) {}

    void SetUp() override
    {
        write_file(directory / "fixture.cdl", m_cdl);
        ncgen(directory / "fixture.cdl", path, "nc4");
        ASSERT_EQ(nc_open(path.c_str(), NC_NOWRITE, &ncid), NC_NOERR);
    }
    void TearDown() override { nc_close(ncid); }

    Reader read(const std::string& variable) const
    {
        int varid = -1;
        EXPECT_EQ(nc_inq_varid(ncid, variable.c_str(), &varid), NC_NOERR) << variable;
        return Reader::read(ncid, varid, variable, path);
    }

    Scratch_directory directory;
    const std::string path = directory / "fixture.nc";
    int ncid = -1;

private:
    std::string m_cdl;
};

}  // namespace test_support
