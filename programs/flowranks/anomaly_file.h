// The anomaly output file: one category per forecast feature, in the
// forecast's feature order, with the forecast's "time" and "reference_time".
//
// The file is built under a temporary name beside its final path and
// renamed over it only when complete, so a failed run leaves an earlier
// output as it was and no partial or temporary file.
#pragma once

#include "programs/flowranks/forecast.h"

#include <string>
#include <vector>

void write_anomaly_file(const std::string& path, const Forecast& forecast, const std::vector<float>& categories);
