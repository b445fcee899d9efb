// A directory tree laid out as subsetaudit finds its inputs: the properties
// file under config/, the processed-files list under logs/, the national
// station file and the region station lists under support/, national files
// under input/ and regional files under output/. NetCDF files are written
// from CDL texts with ncgen.
#pragma once

#include "streamflow/environment.h"
#include "test_support/program_test_support.h"

#include <filesystem>
#include <stdexcept>
#include <string>

namespace Audit_testing {

class Audit_tree {
public:
    Audit_tree() : environment(EnvironDesc::TEST)
    {
        for (const char* directory : {"config/masks", "logs", "support/rfc_station_ids", "input", "output"})
            std::filesystem::create_directories(root / directory);
        environment.setprefix(root.path());
        environment.setvalue(EnvironVar::PP_CONFIG, "config");
        environment.setvalue(EnvironVar::PP_LOGS, "logs");
        environment.setvalue(EnvironVar::PP_SUPPORT, "support");
        test_support::write_file(root / "config/subaudit.config",
                                 "Setting/STATION_VAR_NAME feature_id\nSetting/STATION_FILE_NAME stations.nc\n");
    }

    std::string path(const std::string& relative) const { return root / relative; }

    // Writes the CDL text to a file beside the target and builds the target
    // (netCDF-4, so string variables are possible).
    std::string netcdf(const std::string& relative, const std::string& cdl) const
    {
        const std::string target = path(relative);
        std::filesystem::create_directories(std::filesystem::path(target).parent_path());
        const std::string source = path("cdl/" + std::filesystem::path(relative).filename().string() + ".cdl");
        test_support::write_file(source, cdl);
        test_support::ncgen(source, target, "nc4");
        return target;
    }

    void text(const std::string& relative, const std::string& content) const
    {
        test_support::write_file(path(relative), content);
    }

    std::string processed_list() const { return test_support::read_file(path("logs/subauditing.log")); }

    test_support::Scratch_directory root;
    Environment_interface environment;
};

}  // namespace Audit_testing
