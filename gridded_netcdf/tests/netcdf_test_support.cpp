/*
 * Builds NetCDF fixtures by running ncgen, either on a CDL file from the source tree's testdata
 * directory or on CDL text first written into the scratch directory; both return the path of the
 * built .nc file.
 */
#include "netcdf_test_support.h"

namespace test_support {

std::string build_fixture(const std::string& name, const Scratch_directory& directory, const std::string& kind)
{
    const std::string output = directory / (name + ".nc");
    ncgen(std::string(TOLVA_SOURCE_DIR) + "/gridded_netcdf/tests/testdata/" + name + ".cdl", output, kind);
    return output;
}

std::string build_cdl(const std::string& cdl, const std::string& name, const Scratch_directory& directory,
                      const std::string& kind)
{
    const std::string source = directory / (name + ".cdl");
    write_file(source, cdl);
    const std::string output = directory / (name + ".nc");
    ncgen(source, output, kind);
    return output;
}

}  // namespace test_support
