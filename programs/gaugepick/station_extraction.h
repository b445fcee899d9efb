// Taking the series of listed stations out of a (feature_id, time) or
// (time, feature_id) variable on two threads.
//
// The variable is read once, slab by slab along its outer dimension, each
// slab covering whole chunks, into one buffer reused for every slab; both
// threads then copy their stations' values out of it. Listed ids are found
// through a hash index of the input's ids (the first of equal ids wins); an
// id the input lacks gets a row of -9999 and a notice.
#pragma once

#include "foundation/user_message_output.h"

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr float missing_station_value = -9999.0f;

struct Series_layout {
    size_t stations = 0;        // F, the length of "feature_id"
    size_t steps = 0;           // T, the length of "time"
    bool station_major = true;  // (feature_id, time); else (time, feature_id)
    size_t slab_rows = 1;       // rows of the outer dimension read at a time
};

// Checks that the variable lies over exactly the dimensions "feature_id" and
// "time" of the lengths given, in either order, chooses the slabs and makes
// the variable's chunk cache hold a chunk.
Series_layout inspect_series(int ncid, int varid, const char* name, size_t stations, size_t steps);

// The n x T values of the listed stations, row i for list entry i.
// Notices for missing ids go to notices. An error on either thread stops the
// work and the first one is rethrown here.
std::vector<float> extract_stations(int ncid, int varid, const Series_layout& layout,
                                    const std::vector<int32_t>& input_ids, const std::vector<int32_t>& list,
                                    User_message_output& notices);
