// The input positions of whole output rows, at a fraction of the cost of
// projecting every cell twice.
//
// Both output projections are separable: the geodetic latitude of an output
// cell depends on its row only and the longitude on its column only, bit for
// bit, so the inverse projection is done once per row and once per column.
// The forward projection into the input grid is then the only work per
// cell, and exact_row gives the very values create_template_rows gives.
//
// A run that only samples needs less: the nearest cell changes only where a
// position crosses a half-way line, and an interpolation far outside the
// input reads nothing. An output row is a parallel, which the conic draws as
// a circular arc at evenly spaced angles: every derivative of the input
// position along the row has a constant length, and the third is the
// curvature times the turn per cell, both measured in the middle of the
// row. sampling_row fits a parabola through three exact positions of each
// stretch of cells, bounds its error by that third derivative (twice over,
// plus a millionth of a cell and the rounding of the arithmetic), and
// projects a cell exactly whenever the sampling rule could tell a position
// within the bound from the exact one. The cells sampled are therefore
// those of exact positions, to the bit.
#pragma once

#include "geometry/angle.h"
#include "geometry/grid.h"
#include "programs/rasterwarp/projection.h"

#include "foundation/user_message.h"

#include <algorithm>
#include <cmath>
#include <vector>

class Row_projection {
public:
    // Length of a stretch fitted by one parabola in sampling_row.
    static constexpr int segment_cells = 64;

    // The grids and projections must outlive the object.
    Row_projection(const Geometry::Grid& input_grid, const Geometry::Grid& output_grid,
                   const Projection& input_projection, const Projection& output_projection);

    // The fractional input column and row of every cell of the output row,
    // as create_template_rows computes them.
    void exact_row(int output_row, std::vector<double>& columns, std::vector<double>& rows);

    // Positions that sample like the exact ones under the rule of
    // alike(row, column, margin), true when every position within margin of
    // (row, column) samples as (row, column) itself does: exact wherever
    // alike cannot vouch for an interpolated position.
    template <typename Alike>
    void sampling_row(int output_row, const Alike& alike, std::vector<double>& columns, std::vector<double>& rows)
    {
        Common::traced("Row_projection::sampling_row", [&] {
            Row_plan plan;
            if (!plan_sampling_row(output_row, columns, rows, plan)) return;
            const int count = static_cast<int>(columns.size());
            int first = 0;
            while (first < count - 1) {
                const int last = std::min(first + segment_cells, count - 1);
                const int mid = first + (last - first) / 2;
                double margin = 0;
                const bool smooth = plan_segment(plan, first, mid, last, columns, rows, margin);
                const auto i0 = static_cast<std::size_t>(first), i1 = static_cast<std::size_t>(mid),
                           i2 = static_cast<std::size_t>(last);
                // Lagrange's form of the parabola through the three cells.
                const double x0 = first, x1 = mid, x2 = last;
                const double d0 = (x0 - x1) * (x0 - x2), d1 = (x1 - x0) * (x1 - x2), d2 = (x2 - x0) * (x2 - x1);
                for (int c = first + 1; c < last; ++c) {
                    if (c == mid || plan.is_exact(c)) continue;
                    if (smooth) {
                        const double x = c;
                        const double w0 = (x - x1) * (x - x2) / d0, w1 = (x - x0) * (x - x2) / d1,
                                     w2 = (x - x0) * (x - x1) / d2;
                        const double column = w0 * columns[i0] + w1 * columns[i1] + w2 * columns[i2];
                        const double row = w0 * rows[i0] + w1 * rows[i1] + w2 * rows[i2];
                        if (alike(row, column, margin)) {
                            columns[static_cast<std::size_t>(c)] = column;
                            rows[static_cast<std::size_t>(c)] = row;
                            continue;
                        }
                    }
                    const auto i = static_cast<std::size_t>(c);
                    exact_cell(plan.latitude, c, columns[i], rows[i]);
                }
                first = last;
            }
        });
    }

    // Cells projected exactly by the calls so far, for tests.
    long long get_exact_cells() const { return exact_cells; }

private:
    // One output row's latitude and interpolation bound; the cells at
    // first_exact to last_exact (where the curvature is measured) are
    // projected already.
    struct Row_plan {
        Geometry::Latitude latitude{0.0};
        double curve_margin = 0;
        int first_exact = 0;
        int last_exact = -1;
        bool is_exact(int column) const { return column >= first_exact && column <= last_exact; }
    };

    // False when the whole row was projected exactly instead.
    bool plan_sampling_row(int output_row, std::vector<double>& columns, std::vector<double>& rows, Row_plan& plan);
    // Projects the stretch's middle and last cells (its first one is done)
    // and gives the margin of its fitted positions; false when every cell
    // must be exact.
    bool plan_segment(const Row_plan& plan, int first, int mid, int last, std::vector<double>& columns,
                      std::vector<double>& rows, double& margin);
    bool seam_between(int first, int last) const;
    Geometry::Latitude row_latitude(int output_row);
    void exact_cell(const Geometry::Latitude& latitude, int column, double& input_column, double& input_row);

    const Geometry::Grid& input_grid;
    const Geometry::Grid& output_grid;
    const Projection& input_projection;
    const Projection& output_projection;
    bool separable = false;
    bool interpolable = false;  // the input is a conic with a known central meridian
    double central_meridian = 0;
    std::vector<Geometry::Longitude> longitudes;  // one per output column, once known
    std::vector<int> near_seam;  // running count of columns within a degree of the conic's cut
    long long exact_cells = 0;
};
