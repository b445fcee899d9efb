// Shared helpers of the scan-conversion tests: small grids and a brute-force
// reference that tests every cell centre of a row on its own.
#pragma once

#include "geometry/grid.h"
#include "geometry/scan_conversion.h"

#include <cstddef>
#include <vector>

namespace test_support {

// Benchmark indices 0, equal resolutions.
inline Geometry::Grid lattice(double bx, double by, double resolution, bool north_to_south = true)
{
    Geometry::Grid grid;
    grid.set_benchmark_x_axis_coordinate(bx);
    grid.set_benchmark_y_axis_coordinate(by);
    grid.set_x_axis_resolution(resolution);
    grid.set_y_axis_resolution(resolution);
    grid.set_north_to_south(north_to_south);
    return grid;
}

struct Xy {
    double x;
    double y;
};

// The even-odd rule for one point strictly off the boundary.
inline bool inside_ring(const std::vector<Xy>& ring, double x, double y)
{
    bool inside = false;
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
        const Xy& a = ring[i];
        const Xy& b = ring[i + 1];
        if ((a.y > y) != (b.y > y) && x < a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y)) inside = !inside;
    }
    return inside;
}

// Expands an interval list into its columns, in order.
inline std::vector<int> columns_of(const Geometry::Interval_list& pairs)
{
    std::vector<int> columns;
    for (const auto& [first, last] : pairs)
        for (int c = first; c <= last; ++c) columns.push_back(c);
    return columns;
}

// The columns of `row` whose centres satisfy `inside`, over a window.
template <typename Inside>
std::vector<int> brute_force_columns(const Geometry::Grid& grid, int row, int first, int last, Inside inside)
{
    std::vector<int> columns;
    const double yc = grid.raster_row_to_y_axis_coordinate(row);
    for (int c = first; c <= last; ++c)
        if (inside(grid.raster_column_to_x_axis_coordinate(c), yc)) columns.push_back(c);
    return columns;
}

// An interval list must be ascending with an excluded column between pairs.
inline bool well_formed(const Geometry::Interval_list& pairs)
{
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (pairs[i].first > pairs[i].second) return false;
        if (i > 0 && pairs[i].first <= pairs[i - 1].second + 1) return false;
    }
    return true;
}

}  // namespace test_support
