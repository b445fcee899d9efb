// The comparison of regional land files with their national sources: a
// random sample of the region's mask cells, each cell's value of one variable
// compared, the first difference reported, and every file found identical
// recorded.
#pragma once

#include "programs/subsetaudit/base_manager.h"
#include "programs/subsetaudit/mask_idx.h"

#include <string>
#include <vector>

class Land_manager : public Base_manager {
public:
    Land_manager(std::string variable_name, std::shared_ptr<Log_manager> log_manager, Environment_interface environment,
                 std::shared_ptr<Configuration_properties> properties);

    // Every sampled cell is compared: max_tests applies to channel files only.
    void process(std::vector<std::string> rfc_files, std::vector<std::string> conus_files, double fraction,
                 unsigned long max_tests) override;

    // Whether the values are equal; otherwise the mismatch is reported and
    // false given.
    template <typename T>
    bool validate(T conus_value, T rfc_value, mask_idx cell, const std::string& rfc_path,
                  const std::string& conus_path);

private:
    class Land_comparison;
    class Land_file;

    std::string variable_name;
};
