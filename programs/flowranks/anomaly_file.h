// The anomaly output file: one category per forecast feature, in the
// forecast's feature order, with the forecast's "time" and "reference_time".
//
// The file is built under a temporary name in the run's own directory beside
// its final path and renamed over it only when complete and flushed to disk
// (Common::Atomic_output), so a failed run or a power cut leaves an earlier
// output as it was and no partial or temporary file, and what a killed run
// leaves is removed by the next run writing there.
#pragma once

#include "programs/flowranks/forecast.h"

#include <string>
#include <vector>

void write_anomaly_file(const std::string& path, const Forecast& forecast, const std::vector<float>& categories);
