// The tasks of a run that are deferred and taken one after the other: the
// read of one lookup row and the classification of one chunk of features.
#pragma once

#include "programs/flowranks/anomaly_map.h"

#include <memory>
#include <string>
#include <vector>

class AsynTask {
public:
    struct Result {
        std::vector<float> values;
        unsigned long start = 0;
        unsigned long stop = 0;  // inclusive
    };

    // The count packed values of row day - 1 of the lookup variable.
    static std::vector<int> querydata(std::string path, std::string variable, unsigned long day,
                                      unsigned long count);

    // The categories of features start to stop (inclusive), whose ids and
    // flows are handed over.
    static Result get_anomaly_values(std::shared_ptr<Anomaly_map> map, unsigned long start, unsigned long stop,
                                     std::vector<int>&& ids, std::vector<float>&& flows);
};
