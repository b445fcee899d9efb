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
// position crosses a half-way line, and an interpolation changes its cells
// only where a position crosses a whole one. For a conic input the forward
// projection splits into a radius per output row and an angle per output
// column (Separable_conic), two multiply-adds a cell, within a known bound
// of the exact positions: separable_row gives those positions with the
// bound, and sampling_row projects a cell exactly whenever the sampling rule
// could tell a position within the bound from the exact one. The cells
// sampled are therefore those of exact positions, to the bit: the tests find
// no cell sampled differently over the national and small grids, and
// guarded interpolations within a float step of the exact positions' values.
#pragma once

#include "geometry/angle.h"
#include "geometry/grid.h"
#include "programs/rasterwarp/projection.h"
#include "programs/rasterwarp/separable_conic.h"

#include "foundation/user_message.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

class Row_projection {
public:
    // The grids and projections must outlive the object.
    Row_projection(const Geometry::Grid& input_grid, const Geometry::Grid& output_grid,
                   const Projection& input_projection, const Projection& output_projection);
    ~Row_projection();

    // The fractional input column and row of every cell of the output row,
    // as create_template_rows computes them.
    void exact_row(int output_row, std::vector<double>& columns, std::vector<double>& rows);

    // Positions within margin (in cells) of the exact ones; false when the
    // row was projected exactly instead (margin 0). Columns near the
    // conic's cut are exact either way.
    bool separable_row(int output_row, std::vector<double>& columns, std::vector<double>& rows, double& margin);

    // The exact position of a column of the row last given by
    // separable_row or sampling_row.
    void exact_cell(int column, double& input_column, double& input_row)
    {
        exact_cell(latitude, column, input_column, input_row);
    }

    // Positions that sample like the exact ones under the rule of
    // alike(row, column, margin), true when every position within margin of
    // (row, column) samples as (row, column) itself does: exact wherever
    // alike cannot vouch for a position.
    template <typename Alike>
    void sampling_row(int output_row, const Alike& alike, std::vector<double>& columns, std::vector<double>& rows)
    {
        as_template_rows([&] {
            double margin = 0;
            if (!separable_row(output_row, columns, rows, margin)) return;
            // Columns near the seam hold exact positions already.
            const int count = static_cast<int>(columns.size());
            auto seam = seam_columns.begin();
            for (int from = 0; from < count; ++from) {
                const int to = seam == seam_columns.end() ? count : *seam++;
                for (int c = from; c < to; ++c) {
                    const auto i = static_cast<std::size_t>(c);
                    if (!alike(rows[i], columns[i], margin)) exact_cell(c, columns[i], rows[i]);
                }
                from = to;
            }
        });
    }

    // Cells projected exactly by the calls so far, for tests.
    long long get_exact_cells() const { return exact_cells; }

private:
    // The positions computed here are create_template_rows' own, so a
    // failure carries its name, once however these calls nest. A row that
    // does not split is computed by create_template_rows itself, which
    // names its failures.
    template <typename Body>
    decltype(auto) as_template_rows(Body&& body)
    {
        if (naming_failures || !separable) return body();
        struct Reset {
            bool& flag;
            ~Reset() { flag = false; }
        };
        naming_failures = true;
        const Reset reset{naming_failures};
        return Common::traced("create_template_rows", std::forward<Body>(body));
    }

    Geometry::Latitude row_latitude(int output_row);
    void exact_cell(const Geometry::Latitude& latitude, int column, double& input_column, double& input_row);

    const Geometry::Grid& input_grid;
    const Geometry::Grid& output_grid;
    const Projection& input_projection;
    const Projection& output_projection;
    bool separable = false;
    std::unique_ptr<Separable_conic> conic;  // for a conic input that splits
    double central_meridian = 0;
    Geometry::Latitude latitude{0.0};             // of the row last projected
    std::vector<Geometry::Longitude> longitudes;  // one per output column, once known
    std::vector<double> sines, cosines;           // of the conic's angle, one per output column
    std::vector<int> seam_columns;                // within a degree of the conic's cut, ascending
    long long exact_cells = 0;
    bool naming_failures = false;  // inside the outermost as_template_rows
};
