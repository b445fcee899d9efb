// What the sample and benchmark generators share: the model's two grids, the
// twelve region labels and layout, and NetCDF calls that throw on failure.
// Each program's own sample writer is a make_NAME_sample executable beside
// make_sample_data, built from make_NAME_sample.cpp.
#pragma once

#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace Sample {

struct Grid_definition {
    size_t rows;
    size_t columns;
    double resolution;
    double benchmark_x;
    double benchmark_y;
};

inline const Grid_definition small_grid{390, 590, 1000.0, -294500.46875, -194499.921875};
inline const Grid_definition national_grid{3840, 4608, 1000.0, -2303501.0, -1919500.125};

inline const char* const region_labels[12] = {"ab", "cb", "cn", "lm", "ma", "mb", "nc", "ne", "nw", "oh", "se", "wg"};

inline void check(int status, const std::string& what)
{
    if (status != NC_NOERR) throw std::runtime_error(what + ": " + nc_strerror(status));
}

inline void put_text(int ncid, int varid, const char* name, const std::string& value)
{
    check(nc_put_att_text(ncid, varid, name, value.size(), value.c_str()), name);
}

// Region i of a 3 x 4 layout with wavy borders, so no mask is a plain box.
inline bool in_region(size_t region, size_t r, size_t c, const Grid_definition& grid)
{
    const double u = static_cast<double>(c) / static_cast<double>(grid.columns);
    const double v = static_cast<double>(r) / static_cast<double>(grid.rows);
    const double wu = u + 0.02 * std::sin(40 * v);
    const double wv = v + 0.02 * std::sin(31 * u);
    const size_t column_band = std::min<size_t>(3, static_cast<size_t>(std::max(0.0, wu * 4)));
    const size_t row_band = std::min<size_t>(2, static_cast<size_t>(std::max(0.0, wv * 3)));
    return row_band * 4 + column_band == region;
}

}  // namespace Sample
