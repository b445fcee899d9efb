// The NetCDF fixture of these tests, built from this directory's CDL text,
// beside the shared test helpers.
#pragma once

#include "test_support/program_test_support.h"

#include <string>

namespace test_support {

// Builds testdata/small.cdl into DIRECTORY/small.nc with the given ncgen kind
// and returns the path.
inline std::string build_small_file(const Scratch_directory& directory, const std::string& kind = "nc4")
{
    const std::string target = directory / "small.nc";
    ncgen(std::string(TOLVA_SOURCE_DIR) + "/netcdf_access/tests/testdata/small.cdl", target, kind);
    return target;
}

}  // namespace test_support
