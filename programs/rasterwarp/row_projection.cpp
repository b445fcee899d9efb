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

// The largest magnitude of the values, at least 0, NaNs passed over. Four
// running maxima, which a maximum may take in any order, keep the
// comparisons from waiting on one another.
double largest_magnitude(const std::vector<double>& values)
{
    double largest[4] = {0, 0, 0, 0};
    const std::size_t count = values.size(), whole = count - count % 4;
    for (std::size_t i = 0; i < whole; i += 4)
        for (std::size_t k = 0; k < 4; ++k) largest[k] = std::max(largest[k], std::abs(values[i + k]));
    for (std::size_t i = whole; i < count; ++i) largest[0] = std::max(largest[0], std::abs(values[i]));
    return std::max(std::max(largest[0], largest[1]), std::max(largest[2], largest[3]));
}

}  // namespace

Row_projection::Row_projection(const Geometry::Grid& input, const Geometry::Grid& output,
                               const Projection& from, const Projection& to)
    : input_grid(input),
      output_grid(output),
      input_projection(from),
      output_projection(to),
      separable(to.separable())
{
    if (const auto* lambert = dynamic_cast<const Lambert_cc_projection*>(&from)) {
        central_meridian = lambert->get_longitude_of_central_meridian().get_degrees();
        auto split = std::make_unique<Separable_conic>(*lambert);
        if (split->usable()) conic = std::move(split);
    }
}

Row_projection::~Row_projection() = default;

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
    Geometry::Latitude first_latitude(0.0);
    const auto size = static_cast<std::size_t>(count);
    longitudes.reserve(size);
    for (int c = 0; c < count; ++c) {
        const Geometry::Point point = output_projection.xy_coordinate_to_geodetic(
            Geometry::Cartesian_point(output_grid.raster_column_to_x_axis_coordinate(c), y));
        if (c == 0) first_latitude = point.get_latitude();
        longitudes.push_back(point.get_longitude());
        const double from_meridian = std::remainder(point.get_longitude().get_degrees() - central_meridian, 360.0);
        if (!(std::abs(from_meridian) < 180.0 - seam_degrees)) seam_columns.push_back(c);
    }
    if (conic) {
        sines.resize(size);
        cosines.resize(size);
        for (std::size_t c = 0; c < size; ++c) conic->angle(longitudes[c].get_degrees(), sines[c], cosines[c]);
    }
    return first_latitude;
}

void Row_projection::exact_cell(const Geometry::Latitude& row_latitude, int column, double& input_column,
                                double& input_row)
{
    const Geometry::Cartesian_point at = input_projection.geodetic_coordinate_to_xy(
        Geometry::Point(longitudes[static_cast<std::size_t>(column)], row_latitude));
    input_column = input_grid.x_axis_coordinate_to_raster_column_d(at.get_x());
    input_row = input_grid.y_axis_coordinate_to_raster_row_d(at.get_y());
    ++exact_cells;
}

void Row_projection::exact_row(int output_row, std::vector<double>& columns, std::vector<double>& rows)
{
    as_template_rows([&] {
        const int count = output_grid.get_number_of_columns();
        columns.resize(static_cast<std::size_t>(count));
        rows.resize(static_cast<std::size_t>(count));
        if (!separable) {
            create_template_rows(output_row, input_grid, output_grid, &input_projection, &output_projection,
                                 columns, rows);
            exact_cells += count;
            return;
        }
        latitude = row_latitude(output_row);
        for (int c = 0; c < count; ++c)
            exact_cell(latitude, c, columns[static_cast<std::size_t>(c)], rows[static_cast<std::size_t>(c)]);
    });
}

bool Row_projection::separable_row(int output_row, std::vector<double>& columns, std::vector<double>& rows,
                                   double& margin)
{
    return as_template_rows([&] {
        margin = 0;
        if (!separable || !conic) {
            exact_row(output_row, columns, rows);
            return false;
        }
        const int count = output_grid.get_number_of_columns();
        const auto size = static_cast<std::size_t>(count);
        columns.resize(size);
        rows.resize(size);
        latitude = row_latitude(output_row);
        const double radius = conic->radius(latitude.get_degrees());
        if (!std::isfinite(radius)) {
            for (int c = 0; c < count; ++c) exact_cell(latitude, c, columns[static_cast<std::size_t>(c)],
                                                       rows[static_cast<std::size_t>(c)]);
            return false;
        }
        // Copies, which the stores into the rows cannot change: the loop
        // then keeps them in registers.
        const Geometry::Grid grid = input_grid;
        const Separable_conic split = *conic;
        double* const to_columns = columns.data();
        double* const to_rows = rows.data();
        for (std::size_t c = 0; c < size; ++c) {
            to_columns[c] = grid.x_axis_coordinate_to_raster_column_d(split.x(radius, sines[c]));
            to_rows[c] = grid.y_axis_coordinate_to_raster_row_d(split.y(radius, cosines[c]));
        }
        const double largest = std::max(largest_magnitude(columns), largest_magnitude(rows));
        for (const int c : seam_columns)
            exact_cell(latitude, c, columns[static_cast<std::size_t>(c)], rows[static_cast<std::size_t>(c)]);
        // The bound in metres over the finer input axis, a millionth of a
        // cell, and the rounding of the conversion to cells.
        const double cell = std::min(std::abs(input_grid.get_x_axis_resolution()),
                                     std::abs(input_grid.get_y_axis_resolution()));
        margin = conic->error_bound(radius) / cell + 1e-6 + 32 * DBL_EPSILON * largest;
        return true;
    });
}
