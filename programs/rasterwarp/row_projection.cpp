#include "programs/rasterwarp/row_projection.h"

#include "foundation/user_message.h"
#include "programs/rasterwarp/index_templates.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// Columns this close to the meridian opposite the conic's central one are
// projected exactly: the conic is cut there.
constexpr double seam_degrees = 1.0;

// Interpolation is not worth it when this many cells around a position
// need exact projection anyway.
constexpr double largest_useful_margin = 0.05;

}  // namespace

Row_projection::Row_projection(const Geometry::Grid& input, const Geometry::Grid& output,
                               const Projection& from, const Projection& to)
    : input_grid(input),
      output_grid(output),
      input_projection(from),
      output_projection(to),
      separable(to.separable())
{
    if (const auto* conic = dynamic_cast<const Lambert_cc_projection*>(&from)) {
        interpolable = true;
        central_meridian = conic->get_longitude_of_central_meridian().get_degrees();
    }
}

Geometry::Latitude Row_projection::row_latitude(int output_row)
{
    const double y = output_grid.raster_row_to_y_axis_coordinate(output_row);
    const int count = output_grid.get_number_of_columns();
    if (!longitudes.empty())
        return output_projection
            .xy_coordinate_to_geodetic(Geometry::Cartesian_point(output_grid.raster_column_to_x_axis_coordinate(0), y))
            .get_latitude();
    // The first row learns every column's longitude, cell by cell in the
    // order a cell-by-cell projection would go, so a cell outside the
    // projection's range fails exactly as it would there.
    Geometry::Latitude latitude(0.0);
    longitudes.reserve(static_cast<std::size_t>(count));
    near_seam.reserve(static_cast<std::size_t>(count));
    int seam_columns = 0;
    for (int c = 0; c < count; ++c) {
        const Geometry::Point point = output_projection.xy_coordinate_to_geodetic(
            Geometry::Cartesian_point(output_grid.raster_column_to_x_axis_coordinate(c), y));
        if (c == 0) latitude = point.get_latitude();
        longitudes.push_back(point.get_longitude());
        const double from_meridian = std::remainder(point.get_longitude().get_degrees() - central_meridian, 360.0);
        if (!(std::abs(from_meridian) < 180.0 - seam_degrees)) ++seam_columns;
        near_seam.push_back(seam_columns);
    }
    return latitude;
}

void Row_projection::exact_cell(const Geometry::Latitude& latitude, int column, double& input_column,
                                double& input_row)
{
    const Geometry::Cartesian_point at = input_projection.geodetic_coordinate_to_xy(
        Geometry::Point(longitudes[static_cast<std::size_t>(column)], latitude));
    input_column = input_grid.x_axis_coordinate_to_raster_column_d(at.get_x());
    input_row = input_grid.y_axis_coordinate_to_raster_row_d(at.get_y());
    ++exact_cells;
}

void Row_projection::exact_row(int output_row, std::vector<double>& columns, std::vector<double>& rows)
{
    Common::traced("Row_projection::exact_row", [&] {
        const int count = output_grid.get_number_of_columns();
        columns.resize(static_cast<std::size_t>(count));
        rows.resize(static_cast<std::size_t>(count));
        if (!separable) {
            create_template_rows(output_row, input_grid, output_grid, &input_projection, &output_projection,
                                 columns, rows);
            exact_cells += count;
            return;
        }
        const Geometry::Latitude latitude = row_latitude(output_row);
        for (int c = 0; c < count; ++c)
            exact_cell(latitude, c, columns[static_cast<std::size_t>(c)], rows[static_cast<std::size_t>(c)]);
    });
}

bool Row_projection::plan_sampling_row(int output_row, std::vector<double>& columns, std::vector<double>& rows,
                                       Row_plan& plan)
{
    const int count = output_grid.get_number_of_columns();
    if (!separable || !interpolable || count < 3) {
        exact_row(output_row, columns, rows);
        return false;
    }
    columns.resize(static_cast<std::size_t>(count));
    rows.resize(static_cast<std::size_t>(count));
    plan.latitude = row_latitude(output_row);
    const auto at = [](const std::vector<double>& v, int c) { return v[static_cast<std::size_t>(c)]; };

    // The arc's speed and curvature, from three cells in the middle of the
    // row, in metres per cell.
    const int middle = count / 2;
    plan.first_exact = middle - 1;
    plan.last_exact = middle + 1;
    for (int c = plan.first_exact; c <= plan.last_exact; ++c)
        exact_cell(plan.latitude, c, columns[static_cast<std::size_t>(c)], rows[static_cast<std::size_t>(c)]);
    const double column_step2 = at(columns, middle - 1) - 2 * at(columns, middle) + at(columns, middle + 1);
    const double row_step2 = at(rows, middle - 1) - 2 * at(rows, middle) + at(rows, middle + 1);
    const double dx = std::abs(input_grid.get_x_axis_resolution());
    const double dy = std::abs(input_grid.get_y_axis_resolution());
    const double column_step = (at(columns, middle + 1) - at(columns, middle - 1)) / 2;
    const double row_step = (at(rows, middle + 1) - at(rows, middle - 1)) / 2;
    const double speed = std::hypot(column_step * dx, row_step * dy);
    const double curvature = std::hypot(column_step2 * dx, row_step2 * dy);
    // The third derivative, in cells of the finer input axis.
    const double third = curvature * (curvature / speed) / std::min(dx, dy);
    // A parabola through three points of a stretch h long misses by at
    // most |third| |(x - x0)(x - x1)(x - x2)| / 6 <= |third| h^3 / 24.
    const double h = segment_cells;
    plan.curve_margin = 2 * third * h * h * h / 24;
    if (seam_between(middle - 1, middle + 1) || !(plan.curve_margin < largest_useful_margin)) {
        for (int c = 0; c < count; ++c)
            if (!plan.is_exact(c))
                exact_cell(plan.latitude, c, columns[static_cast<std::size_t>(c)], rows[static_cast<std::size_t>(c)]);
        return false;
    }
    exact_cell(plan.latitude, 0, columns[0], rows[0]);
    return true;
}

bool Row_projection::plan_segment(const Row_plan& plan, int first, int mid, int last, std::vector<double>& columns,
                                  std::vector<double>& rows, double& margin)
{
    const auto f = static_cast<std::size_t>(first), m = static_cast<std::size_t>(mid),
               l = static_cast<std::size_t>(last);
    if (mid != first && !plan.is_exact(mid)) exact_cell(plan.latitude, mid, columns[m], rows[m]);
    if (!plan.is_exact(last)) exact_cell(plan.latitude, last, columns[l], rows[l]);
    const double magnitude = std::max({std::abs(columns[f]), std::abs(columns[m]), std::abs(columns[l]),
                                       std::abs(rows[f]), std::abs(rows[m]), std::abs(rows[l])});
    // Beside the curve: rounding of the exact positions and of the fit
    // itself (whose weights reach 1.125 in size), relative to the positions'
    // size.
    margin = plan.curve_margin + 1e-6 + 32 * DBL_EPSILON * magnitude;
    return !seam_between(first, last) && std::isfinite(magnitude) && margin < largest_useful_margin;
}

bool Row_projection::seam_between(int first, int last) const
{
    const int before = first > 0 ? near_seam[static_cast<std::size_t>(first - 1)] : 0;
    return near_seam[static_cast<std::size_t>(last)] > before;
}
