// Samples the input at the positions of one output row, by the nearest cell
// or by interpolation, and turns input cells without data into the remap
// value where one is configured.
#pragma once

#include "programs/rasterwarp/position_rows.h"

#include <cstddef>
#include <vector>

// Over a row cache (Basic_buffered_row) of either kind of rows.
template <typename Cache>
class Row_sampler {
public:
    // The cache must outlive the sampler. remap: samples in bounds that
    // equal no_data become remap_value.
    Row_sampler(Cache& row_cache, bool nearest_cell, bool remap_no_data, double value_for_no_data,
                double output_no_data)
        : cache(row_cache),
          nearest(nearest_cell),
          remap(remap_no_data),
          remap_value(value_for_no_data),
          no_data(output_no_data)
    {
    }

    // One value per position of the row, at time index 0.
    void sample(const Row_positions& positions, std::vector<double>& values)
    {
        double* const out = values.data();
        const std::size_t count = values.size();
        const auto store = [&](std::size_t c, double value, bool out_of_bounds) {
            out[c] = remap && !out_of_bounds && value == no_data ? remap_value : value;
        };
        if (positions.float_columns) {
            if (nearest)
                cache.nearest_row(positions.float_rows, positions.float_columns, count, store);
            else
                cache.bilinear_row(positions.float_rows, positions.float_columns, count, store);
            return;
        }
        if (nearest) {
            cache.nearest_row(positions.rows, positions.columns, count, store);
            return;
        }
        if (!positions.guarded_by) {
            cache.bilinear_row(positions.rows, positions.columns, count, store);
            return;
        }
        // Where a position within the margin could read other cells or fall
        // on the other side of a half, the exact position decides.
        cache.bilinear_row_steady(positions.rows, positions.columns, count, positions.guard_margin,
                                  [&](std::size_t c, double value, bool out_of_bounds, bool steady) {
                                      if (!steady) {
                                          double column = 0, row = 0;
                                          positions.guarded_by->exact_cell(static_cast<int>(c), column, row);
                                          value = cache.get_bilinear_pixel(0, row, column, out_of_bounds);
                                      }
                                      store(c, value, out_of_bounds);
                                  });
    }

private:
    Cache& cache;
    bool nearest;
    bool remap;
    double remap_value;
    double no_data;
};
