// Turns the feature ids and flows of a forecast into one anomaly category
// per feature: builds the lookup map for the forecast's day and classifies
// the features in up to five contiguous chunks, each a deferred task taken
// in turn from the last chunk to the first. The first chunk that fails ends
// the call; the chunks after it are never classified.
#pragma once

#include "streamflow/environment.h"
#include "streamflow/log_manager.h"

#include <memory>
#include <string>
#include <vector>

class Anomaly_support {
public:
    Anomaly_support(std::shared_ptr<Log_manager> log_manager, Environment_interface environment);
    virtual ~Anomaly_support() = default;

    // Position i of the result belongs to ids[i] and flows[i].
    std::vector<float> get_anomaly_categories(const std::string& lookup_directory,
                                              const std::string& initialization_text, const std::vector<int>& ids,
                                              const std::vector<float>& flows);

private:
    std::shared_ptr<Log_manager> log_manager;
    Environment_interface environment;
};

// The chunks of n features: the first holds what dividing n by five leaves
// over besides its fifth; a chunk is made only when it starts below n.
struct Feature_chunk {
    unsigned long start = 0;
    unsigned long stop = 0;  // inclusive
    bool operator==(const Feature_chunk&) const = default;
};
std::vector<Feature_chunk> feature_chunks(unsigned long n);
