/*
 * define_grid_from_limits fits a grid to a box and writes the benchmark coordinates and counts.
 * The inline conversions and determine_spatial_limits read those fields, and aligns_with compares
 * them with the resolutions, benchmark indices and orientation. This file also builds the errors
 * for an index or count that does not fit a signed 32-bit integer.
 */
#include "geometry/grid.h"

#include "foundation/numeric_utilities.h"
#include "foundation/user_message.h"
#include "geometry/message_text.h"

namespace Geometry {

void Grid::refuse_index(double coordinate, Index_kind kind)
{
    const bool column = kind == Index_kind::column;
    Error_message error(std::string(column ? "Raster column of X-axis coordinate " : "Raster row of Y-axis coordinate ") +
                        Details::stream_text(coordinate) +
                        " is not finite or outside the range of a signed 32-bit integer");
    // The trace names the public conversion, because the inline conversions in the header reach
    // this function without a trace of their own.
    error.add_function_to_trace(column ? "Geometry::Grid::x_axis_coordinate_to_raster_column"
                                       : "Geometry::Grid::y_axis_coordinate_to_raster_row");
    throw error;
}

namespace {

// Example message: The number of columns fitted to X-axis limits 3 to 47 at resolution 10 is below
// one.
[[noreturn]] void refuse_count(const char* counted, const char* axis, double minimum, double maximum,
                               double resolution, const char* reason)
{
    throw Error_message(std::string("The number of ") + counted + " fitted to " + axis + "-axis limits " +
                        Details::stream_text(minimum) + " to " + Details::stream_text(maximum) + " at resolution " +
                        Details::stream_text(resolution) + reason);
}

}  // namespace

void Grid::define_grid_from_limits(const Cartesian_limits& limits, double x_origin, double y_origin)
{
    Common::traced("Geometry::Grid::define_grid_from_limits", [&] {
        // Rounds half up to the lattice point nearest min_x. With origin 0, resolution 10 and
        // min_x 3, k = floor(0.8) = 0, so the benchmark x is 0. Columns then run up to the centre
        // nearest max_x: max_x 47 and benchmark column 0 give 0 + floor(5.2) + 1 = 6.
        const double k = std::floor((limits.min_x() - x_origin) / m_x_axis_resolution + 0.5);
        const double benchmark_x = k * m_x_axis_resolution + x_origin;
        const double columns =
            m_benchmark_column + std::floor((limits.max_x() - benchmark_x) / m_x_axis_resolution + 0.5) + 1;

        double benchmark_y = 0;
        double rows = 0;
        // North to south anchors the benchmark at the lattice row nearest max_y and counts rows
        // southward. The other orientation anchors at min_y and rounds half down with ceil.
        // Example: origin 0, resolution 10, max_y 47 and min_y 3 give m = floor(-4.2) = -5,
        // benchmark y 50, and floor(5.2) + 1 = 6 rows.
        if (m_north_to_south) {
            const double m = std::floor((y_origin - limits.max_y()) / m_y_axis_resolution + 0.5);
            benchmark_y = y_origin - m * m_y_axis_resolution;
            rows = m_benchmark_row + std::floor((benchmark_y - limits.min_y()) / m_y_axis_resolution + 0.5) + 1;
        } else {
            const double m = std::ceil((limits.min_y() - y_origin) / m_y_axis_resolution - 0.5);
            benchmark_y = y_origin + m * m_y_axis_resolution;
            rows = m_benchmark_row + std::ceil((limits.max_y() - benchmark_y) / m_y_axis_resolution - 0.5) + 1;
        }

        // A non-finite quotient anywhere above ends in a non-finite count. A
        // box always spans at least one cell of a positive resolution; a count
        // below one comes from a negative resolution or benchmark index, and
        // would reach the callers as a negative dimension length.
        const auto check_count = [](double count, const char* counted, const char* axis, double minimum,
                                    double maximum, double resolution) {
            if (!fits_index(count))
                refuse_count(counted, axis, minimum, maximum, resolution,
                             " is not finite or outside the range of a signed 32-bit integer");
            if (count < 1) refuse_count(counted, axis, minimum, maximum, resolution, " is below one");
        };
        check_count(columns, "columns", "X", limits.min_x(), limits.max_x(), m_x_axis_resolution);
        check_count(rows, "rows", "Y", limits.min_y(), limits.max_y(), m_y_axis_resolution);
        // Writing the fields only after both checks have passed is what leaves a refused grid
        // unchanged.
        m_benchmark_x_axis_coordinate = benchmark_x;
        m_benchmark_y_axis_coordinate = benchmark_y;
        m_number_of_columns = static_cast<int>(columns);
        m_number_of_rows = static_cast<int>(rows);
    });
}

bool Grid::aligns_with(const Grid& other) const
{
    return Common::traced("Geometry::Grid::aligns_with", [&] {
        // Counts, benchmark indices and orientation must match exactly; only the doubles get a
        // tolerance.
        return m_number_of_columns == other.m_number_of_columns && m_number_of_rows == other.m_number_of_rows &&
               m_benchmark_row == other.m_benchmark_row && m_benchmark_column == other.m_benchmark_column &&
               m_north_to_south == other.m_north_to_south &&
               Common::difference_within_threshold(m_benchmark_x_axis_coordinate,
                                                   other.m_benchmark_x_axis_coordinate, -1) &&
               Common::difference_within_threshold(m_benchmark_y_axis_coordinate,
                                                   other.m_benchmark_y_axis_coordinate, -1) &&
               Common::difference_within_threshold(m_x_axis_resolution, other.m_x_axis_resolution, -1) &&
               Common::difference_within_threshold(m_y_axis_resolution, other.m_y_axis_resolution, -1);
    });
}

Cartesian_limits Grid::determine_spatial_limits() const
{
    return Common::traced("Geometry::Grid::determine_spatial_limits", [&] {
        const double bx = m_benchmark_x_axis_coordinate;
        const double by = m_benchmark_y_axis_coordinate;
        const double xres = m_x_axis_resolution;
        const double yres = m_y_axis_resolution;
        const double bc = m_benchmark_column;
        const double br = m_benchmark_row;
        const double last_column = static_cast<double>(m_number_of_columns) - 1;
        const double last_row = static_cast<double>(m_number_of_rows) - 1;

        // The outer edges lie half a cell beyond the first and last centres. Benchmark x 0, column
        // 0, resolution 10 and 6 columns give -5 to 55.
        const double min_x = bx + (0 - bc) * xres - xres / 2;
        const double max_x = bx + (last_column - bc) * xres + xres / 2;
        double min_y = 0;
        double max_y = 0;
        // North to south, row 0 is the northern row. Benchmark y 50, row 0, resolution 10 and 6
        // rows give min_y 50 - 50 - 5 = -5 and max_y 55.
        if (m_north_to_south) {
            min_y = by + (br - last_row) * yres - yres / 2;
            max_y = by + br * yres + yres / 2;
        } else {
            // South to north, row 0 is the southern row, so min_y comes from it.
            min_y = by - br * yres - yres / 2;
            max_y = by + (last_row - br) * yres + yres / 2;
        }
        return Cartesian_limits(min_x, max_x, min_y, max_y);
    });
}

}  // namespace Geometry
