// The regular raster lattice: equal cells addressed by column and row, whose
// centres lie on a lattice in planar x/y coordinates. The grid is anchored at
// one benchmark cell; every other cell follows from the resolutions.
//
// The conversions are lattice arithmetic, one subtraction, one division or
// multiplication and a rounding each, so they are exact to the rounding of
// those steps: a coordinate half-way between two centres in exact arithmetic
// may round either way. Grids align when their coordinates and resolutions
// agree within 1e-10, so that a lattice another program computed and
// rounded its own way still matches.
//
// Fields are set without checks and conversions do not clamp to the grid:
// callers compare indices with the counts themselves. A rounded conversion
// whose index is not finite or does not fit a signed 32-bit integer (a zero
// resolution, a huge coordinate) is refused with an Error_message, since
// converting such a value to int would be undefined.
#pragma once

#include "geometry/bounding_box.h"

#include <cmath>

namespace Geometry {

class Grid {
public:
    Grid() = default;

    double get_benchmark_x_axis_coordinate() const { return m_benchmark_x_axis_coordinate; }
    void set_benchmark_x_axis_coordinate(double value) { m_benchmark_x_axis_coordinate = value; }
    double get_benchmark_y_axis_coordinate() const { return m_benchmark_y_axis_coordinate; }
    void set_benchmark_y_axis_coordinate(double value) { m_benchmark_y_axis_coordinate = value; }
    int get_benchmark_column() const { return m_benchmark_column; }
    void set_benchmark_column(int value) { m_benchmark_column = value; }
    int get_benchmark_row() const { return m_benchmark_row; }
    void set_benchmark_row(int value) { m_benchmark_row = value; }
    double get_x_axis_resolution() const { return m_x_axis_resolution; }
    void set_x_axis_resolution(double value) { m_x_axis_resolution = value; }
    double get_y_axis_resolution() const { return m_y_axis_resolution; }
    void set_y_axis_resolution(double value) { m_y_axis_resolution = value; }
    int get_number_of_columns() const { return m_number_of_columns; }
    void set_number_of_columns(int value) { m_number_of_columns = value; }
    int get_number_of_rows() const { return m_number_of_rows; }
    void set_number_of_rows(int value) { m_number_of_rows = value; }
    bool get_north_to_south() const { return m_north_to_south; }
    void set_north_to_south(bool value) { m_north_to_south = value; }

    // The x of the column's cell centre.
    double raster_column_to_x_axis_coordinate(int column) const
    {
        // Subtracting in double keeps extreme indices from overflowing.
        return (static_cast<double>(column) - m_benchmark_column) * m_x_axis_resolution +
               m_benchmark_x_axis_coordinate;
    }

    // The y of the row's cell centre.
    double raster_row_to_y_axis_coordinate(int row) const
    {
        if (m_north_to_south)
            return m_benchmark_y_axis_coordinate +
                   m_y_axis_resolution * (static_cast<double>(m_benchmark_row) - row);
        return m_benchmark_y_axis_coordinate + m_y_axis_resolution * (static_cast<double>(row) - m_benchmark_row);
    }

    // The column whose centre is nearest; half-way goes east.
    int x_axis_coordinate_to_raster_column(double x) const
    {
        const double column =
            std::floor((x - m_benchmark_x_axis_coordinate) / m_x_axis_resolution + 0.5) + m_benchmark_column;
        return checked_index(column, x, Index_kind::column);
    }

    // Whole numbers fall on cell centres.
    double x_axis_coordinate_to_raster_column_d(double x) const
    {
        return m_benchmark_column + (x - m_benchmark_x_axis_coordinate) / m_x_axis_resolution;
    }

    // The row whose centre is nearest; half-way goes south in both
    // orientations.
    int y_axis_coordinate_to_raster_row(double y) const
    {
        const double row =
            m_north_to_south
                ? std::floor((m_benchmark_y_axis_coordinate - y) / m_y_axis_resolution + 0.5) + m_benchmark_row
                : std::ceil((y - m_benchmark_y_axis_coordinate) / m_y_axis_resolution - 0.5) + m_benchmark_row;
        return checked_index(row, y, Index_kind::row);
    }

    double y_axis_coordinate_to_raster_row_d(double y) const
    {
        if (m_north_to_south) return m_benchmark_row + (m_benchmark_y_axis_coordinate - y) / m_y_axis_resolution;
        return m_benchmark_row + (y - m_benchmark_y_axis_coordinate) / m_y_axis_resolution;
    }

    // Places the benchmark centre on the lattice of this grid's resolutions
    // through (x_origin, y_origin) and sizes the grid to cover the box.
    // Resolutions, benchmark indices and orientation stay. A count that is
    // not finite, exceeds a signed 32-bit integer or is below one (a negative
    // resolution or benchmark index) is refused, and the grid is unchanged.
    void define_grid_from_limits(const Cartesian_limits& limits, double x_origin, double y_origin);

    // True when both grids describe the same cells (coordinates and
    // resolutions within 1e-10).
    bool aligns_with(const Grid& other) const;

    void copy_grid(const Grid& other) { *this = other; }

    // The outer cell edges.
    Cartesian_limits determine_spatial_limits() const;

private:
    enum class Index_kind { column, row };

    static bool fits_index(double value) { return value >= -2147483648.0 && value <= 2147483647.0; }

    static int checked_index(double index, double coordinate, Index_kind kind)
    {
        if (!fits_index(index)) refuse_index(coordinate, kind);
        return static_cast<int>(index);
    }

    [[noreturn]] static void refuse_index(double coordinate, Index_kind kind);

    double m_benchmark_x_axis_coordinate = 0;
    double m_benchmark_y_axis_coordinate = 0;
    int m_benchmark_column = 0;
    int m_benchmark_row = 0;
    double m_x_axis_resolution = 1.0;
    double m_y_axis_resolution = 1.0;
    int m_number_of_columns = 1;
    int m_number_of_rows = 1;
    bool m_north_to_south = true;
};

}  // namespace Geometry
