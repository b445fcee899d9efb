// Taking the series of listed stations out of a (feature_id, time) or
// (time, feature_id) variable on two threads.
//
// The listed ids are looked up first: the input's ids are read a bounded
// piece at a time and each listed id takes the position of its first
// occurrence, so memory follows the list and not the input, whose
// "feature_id" may declare a billion entries in a small sparse file. The
// variable is then read once, slab by slab along its outer dimension, each
// slab covering whole chunks, into one buffer reused for every slab; both
// threads copy their stations' values out of it. An id the input lacks gets
// a row of -9999 and a notice.
#pragma once

#include "foundation/user_message_output.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

constexpr float missing_station_value = -9999.0f;

// The position of a listed id that the input lacks.
constexpr size_t station_not_found = std::numeric_limits<size_t>::max();

struct Series_layout {
    size_t stations = 0;        // F, the length of "feature_id"
    size_t steps = 0;           // T, the length of "time"
    bool station_major = true;  // (feature_id, time); else (time, feature_id)
    size_t slab_rows = 1;       // rows of the outer dimension read at a time
    std::string variable;       // named, with the file, when memory runs short
    std::string path;
};

// Checks that the variable lies over exactly the dimensions "feature_id" and
// "time" of the lengths given, in either order, chooses the slabs and makes
// the variable's chunk cache hold a chunk.
Series_layout inspect_series(int ncid, int varid, const std::string& variable, const std::string& path,
                             size_t stations, size_t steps);

// For each list entry, the position in the input of the first of the
// input's ids (the `stations` values of the variable id_varid) equal to it,
// or station_not_found.
std::vector<size_t> locate_stations(int ncid, int id_varid, size_t stations, const std::vector<int32_t>& list);

// The n x T values of the listed stations, row i for list entry i, whose
// input positions locate_stations gave. Notices for missing ids go to
// notices. An error on either thread stops the work and the first one is
// rethrown here.
std::vector<float> extract_stations(int ncid, int varid, const Series_layout& layout,
                                    const std::vector<size_t>& positions, const std::vector<int32_t>& list,
                                    User_message_output& notices);
