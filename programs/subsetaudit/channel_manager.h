// The comparison of regional channel files with their national sources: a
// random sample of the region's features, each feature's series of one
// variable compared value for value, the first difference reported, and
// every file found identical recorded.
#pragma once

#include "programs/subsetaudit/base_manager.h"

#include <string>
#include <vector>

class Channel_manager : public Base_manager {
public:
    Channel_manager(std::string variable_name, std::shared_ptr<Log_manager> log_manager,
                    Environment_interface environment, std::shared_ptr<Configuration_properties> properties);

    void process(std::vector<std::string> rfc_files, std::vector<std::string> conus_files, double fraction,
                 unsigned long max_tests) override;

    // Whether the series agree over the regional series' length; otherwise
    // the first difference is reported and false given. A national series
    // that ends before the regional one is a difference too.
    template <typename T>
    bool validate(std::vector<T> conus_values, std::vector<T> rfc_values, int feature_id, const std::string& rfc_path,
                  const std::string& conus_path);

private:
    class Channel_comparison;
    class Channel_file;

    std::string variable_name;
};
