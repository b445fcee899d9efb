// NetCDF fixtures of the streamflow tests, built from this directory's CDL
// texts, beside the shared test helpers.
#pragma once

#include "test_support/program_test_support.h"

#include <string>

namespace test_support {

// Builds testdata/NAME.cdl into directory/NAME.nc (netCDF-4) and returns the path.
inline std::string build_netcdf(const std::string& name, const std::string& directory)
{
    const std::string target = directory + "/" + name + ".nc";
    ncgen(std::string(TOLVA_SOURCE_DIR) + "/streamflow/tests/testdata/" + name + ".cdl", target, "nc4");
    return target;
}

}  // namespace test_support
