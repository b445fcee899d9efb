// Taking the series of listed stations out of a (feature_id, time) or
// (time, feature_id) variable on two threads.
//
// The listed ids are located first: the input's ids are read a bounded
// piece at a time and each listed id takes the position of its first
// occurrence, so memory follows the list and not the input, whose
// "feature_id" may declare a billion entries in a small sparse file. The
// blocks of the variable that hold a located station are listed next, from
// the chunks that the located positions fall in, so that they too follow
// the list and not the number of chunks the file declares: each block is a
// run of whole chunks, so every chunk is read, and decompressed, by exactly
// one library call, whatever the chunk cache holds, and chunks that hold no
// listed station are not read at all. The blocks are then read
// in storage order, one at a time into one buffer reused for all of them,
// and each thread copies its own stations' values out of each block. An id
// the input lacks gets a row of -9999 and a notice.
//
// Values are extracted for what they mean: a packed variable is unpacked,
// and a value that the variable marks as missing ("_FillValue",
// "missing_value", or the library's default fill where there is no
// "_FillValue") becomes -9999, as for an id the input lacks. Values are
// read in the variable's own type, so that the markers compare exactly, and
// only the extracted ones are converted, each by the thread that copies it;
// a float variable that is not packed is copied as read but for its
// markers.
//
// The netCDF library serialises its calls, so one thread, the starting one,
// reads every block, and both copy their own stations' values out of it.
// Decompressing is nearly all the work and copying a few thousandths of it,
// so the second thread saves next to nothing; it waits for each read on a
// barrier that sleeps, so it costs next to nothing either.
#pragma once

#include "foundation/user_message_output.h"
#include "netcdf_access/variable_packing.h"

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
    size_t slab_rows = 1;       // rows of the outer dimension in a chunk, the rows a block spans
    size_t chunk_columns = 1;   // columns of the inner dimension in a chunk
    size_t block_chunks = 1;    // chunks side by side that one read may take
    std::string variable;       // named, with the file, when memory runs short
    std::string path;
    Variable_packing packing;   // what the stored values mean
};

// A part of the variable read in one call: rows of the outer dimension by
// columns of the inner one.
struct Series_block {
    size_t first_row = 0;
    size_t rows = 0;
    size_t first_column = 0;
    size_t columns = 0;

    bool operator==(const Series_block&) const = default;
};

// Checks that the variable lies over exactly the dimensions "feature_id" and
// "time" of the lengths given, in either order, and reads how it is chunked
// and how its values are packed and marked missing.
Series_layout inspect_series(int ncid, int varid, const std::string& variable, const std::string& path,
                             size_t stations, size_t steps);

// For each list entry, the position in the input of the first of the
// input's ids (the `stations` values of the variable id_varid) equal to it,
// or station_not_found.
std::vector<size_t> locate_stations(int ncid, int id_varid, size_t stations, const std::vector<int32_t>& list);

// The blocks that hold the values of the stations at the positions given
// (station_not_found ones aside), in storage order: each a run of at most
// block_chunks whole chunks of one row of chunks, no chunk in two blocks,
// and none that holds no such station.
std::vector<Series_block> needed_blocks(const Series_layout& layout, const std::vector<size_t>& positions);

// The n x T values of the listed stations, row i for list entry i, whose
// input positions locate_stations gave. Notices for missing ids go to
// notices. An error on either thread stops the work and the first one is
// rethrown here.
std::vector<float> extract_stations(int ncid, int varid, const Series_layout& layout,
                                    const std::vector<size_t>& positions, const std::vector<int32_t>& list,
                                    User_message_output& notices);
