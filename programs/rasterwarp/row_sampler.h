// Samples the input at the positions of one output row, by the nearest cell
// or by interpolation, and turns input cells without data into the remap
// value where one is configured.
#pragma once

#include "programs/rasterwarp/buffered_row.h"
#include "programs/rasterwarp/position_rows.h"

#include <vector>

class Row_sampler {
public:
    // The cache must outlive the sampler. remap: samples in bounds that
    // equal no_data become remap_value.
    Row_sampler(Buffered_row& cache, bool nearest, bool remap, double remap_value, double no_data);

    // One value per position of the row, at time index 0.
    void sample(const Row_positions& positions, std::vector<double>& values);

private:
    Buffered_row& cache;
    bool nearest;
    bool remap;
    double remap_value;
    double no_data;
};
