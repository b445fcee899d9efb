/*
 * Tests the raster grid, which maps X and Y coordinates to integer column and row indices around a
 * benchmark cell. The grid is set entirely through setters: benchmark coordinates, benchmark
 * indices, resolutions, counts and a north-to-south flag. The tests check rounding to the nearest
 * index, the round trip between index and coordinate, and fitting a grid to a box with
 * define_grid_from_limits. They also check the box determine_spatial_limits returns, alignment
 * between grids, and the Error_message body and trace of each refusal. Helpers build a grid from
 * every field at once and compare a Cartesian_limits edge by edge.
 */
#include "geometry/grid.h"

#include "foundation/user_message.h"
#include "test_support/failure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using Geometry::Cartesian_limits;
using Geometry::Grid;

// Sets every field explicitly so each test states the whole grid; bc and br are the column and row
// indices that sit at the benchmark coordinates bx and by.
Grid make_grid(double bx, double by, int bc, int br, double xres, double yres, int columns, int rows,
               bool north_to_south)
{
    Grid grid;
    grid.set_benchmark_x_axis_coordinate(bx);
    grid.set_benchmark_y_axis_coordinate(by);
    grid.set_benchmark_column(bc);
    grid.set_benchmark_row(br);
    grid.set_x_axis_resolution(xres);
    grid.set_y_axis_resolution(yres);
    grid.set_number_of_columns(columns);
    grid.set_number_of_rows(rows);
    grid.set_north_to_south(north_to_south);
    return grid;
}

// Compares each edge with EXPECT_DOUBLE_EQ, which allows a few units in the last place, so edges
// computed from resolutions still match exact literals.
void expect_limits(const Cartesian_limits& limits, double min_x, double max_x, double min_y, double max_y)
{
    EXPECT_DOUBLE_EQ(limits.min_x(), min_x);
    EXPECT_DOUBLE_EQ(limits.max_x(), max_x);
    EXPECT_DOUBLE_EQ(limits.min_y(), min_y);
    EXPECT_DOUBLE_EQ(limits.max_y(), max_y);
}

}  // namespace

// The default limits show a single cell of size 1 centred on coordinate 0 along both axes, with
// rows running north to south.
TEST(Grid, DefaultIsOneUnitCellAtTheOrigin)
{
    const Grid grid;
    EXPECT_EQ(grid.get_number_of_columns(), 1);
    EXPECT_EQ(grid.get_number_of_rows(), 1);
    EXPECT_TRUE(grid.get_north_to_south());
    expect_limits(grid.determine_spatial_limits(), -0.5, 0.5, -0.5, 0.5);
}

// Uses the default resolution of 1 and benchmark at 0, so index and coordinate differ only by
// rounding and, for north-to-south rows, by sign. Example: y = -0.5 lies half-way between rows 0
// and 1 north to south, and between rows 0 and -1 south to north; the southern choice is 1 and -1
// respectively.
TEST(Grid, NearestIndexTieBreaks)
{
    Grid grid;
    grid.set_number_of_columns(3);
    grid.set_number_of_rows(3);
    struct Case {
        double coordinate;
        int column;
        int row_north_to_south;
        int row_south_to_north;
    };
    // Half-way goes east for columns and south for rows in both orientations.
    const std::vector<Case> cases = {
        {0.5, 1, 0, 0},   {-0.5, 0, 1, -1}, {0.49, 0, 0, 0},  {-0.49, 0, 0, 0},
        {1.5, 2, -1, 1},  {-1.5, -1, 2, -2}, {-7.2, -7, 7, -7}, {3.6, 4, -4, 4},
    };
    // Each coordinate is tried as X and as Y, and Y under both orientations, reusing one grid by
    // flipping its flag.
    for (const auto& c : cases) {
        grid.set_north_to_south(true);
        EXPECT_EQ(grid.x_axis_coordinate_to_raster_column(c.coordinate), c.column) << c.coordinate;
        EXPECT_EQ(grid.y_axis_coordinate_to_raster_row(c.coordinate), c.row_north_to_south) << c.coordinate;
        grid.set_north_to_south(false);
        EXPECT_EQ(grid.y_axis_coordinate_to_raster_row(c.coordinate), c.row_south_to_north) << c.coordinate;
    }
    // The _d variant returns the unrounded fractional index, so the tie that rounds to column 1
    // reads as 0.5.
    EXPECT_DOUBLE_EQ(grid.x_axis_coordinate_to_raster_column_d(0.5), 0.5);
}

// Covers both orientations and a benchmark away from index 0, and runs indices from -3 to 11, past
// both ends of the 10 by 8 grid, which the conversions accept without clipping to the counts.
TEST(Grid, IndexAndCoordinateInvertEachOther)
{
    for (const bool north_to_south : {true, false}) {
        for (const auto& [bc, br] : {std::pair{0, 0}, std::pair{3, -2}}) {
            const Grid grid = make_grid(-2000.0, 5000.0, bc, br, 250.0, 125.0, 10, 8, north_to_south);
            for (int index = -3; index < 12; ++index) {
                const double x = grid.raster_column_to_x_axis_coordinate(index);
                const double y = grid.raster_row_to_y_axis_coordinate(index);
                // Integer and fractional conversions must both return the exact index, because
                // each coordinate comes from an index and so sits on a cell centre.
                EXPECT_EQ(grid.x_axis_coordinate_to_raster_column(x), index);
                EXPECT_EQ(grid.y_axis_coordinate_to_raster_row(y), index);
                EXPECT_DOUBLE_EQ(grid.x_axis_coordinate_to_raster_column_d(x), index);
                EXPECT_DOUBLE_EQ(grid.y_axis_coordinate_to_raster_row_d(y), index);
            }
            // Rows run toward smaller y from north to south, toward larger y otherwise.
            const double step = grid.raster_row_to_y_axis_coordinate(1) - grid.raster_row_to_y_axis_coordinate(0);
            // Example: north to south with benchmark row -2 at y = 5000, row 0 lies two steps of
            // -125 away, at 4750.
            EXPECT_DOUBLE_EQ(step, north_to_south ? -125.0 : 125.0);
            // The benchmark indices map back onto the benchmark coordinates in every combination
            // of orientation and benchmark index.
            EXPECT_DOUBLE_EQ(grid.raster_column_to_x_axis_coordinate(bc), -2000.0);
            EXPECT_DOUBLE_EQ(grid.raster_row_to_y_axis_coordinate(br), 5000.0);
        }
    }
}

// Fits the default one-unit lattice to a 10 by 5 box with both extra arguments 0.5. The benchmark
// moves to the first column and first row, which is the top row north to south and the bottom row
// otherwise.
TEST(Grid, DefineFromLimitsCoversTheBox)
{
    const Cartesian_limits box(0, 10, 0, 5);
    Grid grid;
    grid.define_grid_from_limits(box, 0.5, 0.5);
    EXPECT_DOUBLE_EQ(grid.get_benchmark_x_axis_coordinate(), 0.5);
    EXPECT_DOUBLE_EQ(grid.get_benchmark_y_axis_coordinate(), 4.5);
    EXPECT_EQ(grid.get_number_of_columns(), 11);
    EXPECT_EQ(grid.get_number_of_rows(), 6);
    // Eleven one-unit columns from 0 to 11 and six rows from -1 to 5 contain the box, and the same
    // extent results in either orientation.
    expect_limits(grid.determine_spatial_limits(), 0, 11, -1, 5);

    // Resets to a default grid so that only the orientation differs from the first fit.
    grid = Grid();
    grid.set_north_to_south(false);
    grid.define_grid_from_limits(box, 0.5, 0.5);
    EXPECT_DOUBLE_EQ(grid.get_benchmark_x_axis_coordinate(), 0.5);
    EXPECT_DOUBLE_EQ(grid.get_benchmark_y_axis_coordinate(), -0.5);
    EXPECT_EQ(grid.get_number_of_columns(), 11);
    EXPECT_EQ(grid.get_number_of_rows(), 6);
    expect_limits(grid.determine_spatial_limits(), 0, 11, -1, 5);
}

TEST(Grid, DefineFromLimitsKeepsResolutionsIndicesAndOrientation)
{
    // A lattice through the origin with 2 by 3 cells; benchmark indices
    // count from 0, so they add cells on the benchmark side.
    Grid grid = make_grid(99, 99, 2, 1, 2.0, 3.0, 1, 1, true);
    // Worked X: -3.2 lies in the cell centred on -4 (edges -5 to -3) and 7.1 in the one centred on
    // 8, six steps of 2 later, giving 7 cells plus the 2 before benchmark column 2. Worked Y,
    // north to south: 4.4 lies in the cell centred on 3 and -10.4 in the one centred on -9, four
    // steps of 3 below, giving 5 rows plus the 1 before benchmark row 1.
    grid.define_grid_from_limits(Cartesian_limits(-3.2, 7.1, -10.4, 4.4), 0, 0);
    EXPECT_DOUBLE_EQ(grid.get_benchmark_x_axis_coordinate(), -4.0);
    EXPECT_DOUBLE_EQ(grid.get_benchmark_y_axis_coordinate(), 3.0);
    EXPECT_EQ(grid.get_number_of_columns(), 2 + 6 + 1);
    EXPECT_EQ(grid.get_number_of_rows(), 1 + 4 + 1);
    // Fitting changes only the benchmark coordinates and the counts; indices, resolutions and the
    // flag pass through unchanged.
    EXPECT_EQ(grid.get_benchmark_column(), 2);
    EXPECT_EQ(grid.get_benchmark_row(), 1);
    EXPECT_DOUBLE_EQ(grid.get_x_axis_resolution(), 2.0);
    EXPECT_DOUBLE_EQ(grid.get_y_axis_resolution(), 3.0);
    EXPECT_TRUE(grid.get_north_to_south());
}

TEST(Grid, SpatialLimitsWithBenchmarkIndices)
{
    // Worked X: column 2 sits at 10, so column 0 is at 6 and the west edge half a cell further, at
    // 5; five columns of 2 reach 15. North to south, row 0 is one step up from row 1, at 24; the
    // top edge is 26, and four rows of 4 reach down to 10.
    expect_limits(make_grid(10, 20, 2, 1, 2, 4, 5, 4, true).determine_spatial_limits(), 5, 15, 10, 26);
    // South to north, row 0 is one step down, at 16, so the edges become 14 and 30.
    expect_limits(make_grid(10, 20, 2, 1, 2, 4, 5, 4, false).determine_spatial_limits(), 5, 15, 14, 30);
    // No columns: the edges meet, without error.
    const Cartesian_limits empty = make_grid(0, 0, 0, 0, 1, 1, 0, 1, true).determine_spatial_limits();
    EXPECT_EQ(empty.min_x(), empty.max_x());
}

// Negative resolutions make each computed minimum exceed its maximum. The refusal comes from the
// Cartesian_limits constructor, and its trace shows that constructor beneath
// determine_spatial_limits.
TEST(Grid, SpatialLimitsRefuseInvertedEdges)
{
    // Both axes inverted: y is reported.
    const Grid grid = make_grid(0, 0, 0, 0, -1, -1, 3, 3, true);
    try {
        grid.determine_spatial_limits();
        // FAIL returns from the test, so reaching it means no exception was thrown.
        FAIL() << "inverted edges accepted";
    } catch (const Error_message& error) {
        EXPECT_EQ(error.get_message_body(), "Minimum Y-axis coordinate 2.5 exceeds maximum Y-axis coordinate -0.5");
        EXPECT_EQ(error.trace(), (std::vector<std::string>{"Geometry::Grid::determine_spatial_limits",
                                                           "Geometry::Cartesian_limits::Cartesian_limits"}));
    }
}

TEST(Grid, Alignment)
{
    // Benchmark coordinates match within a tolerance that the case names put at 1e-10: a 1e-11
    // shift still aligns, a 1e-9 shift does not. Resolutions, counts and orientation must match as
    // well.
    const Grid base = make_grid(1000.5, -20.25, 0, 0, 30, 30, 40, 50, true);
    struct Case {
        const char* what;
        Grid other;
        bool aligns;
    };
    const std::vector<Case> cases = {
        {"same", base, true},
        {"x within 1e-10", make_grid(1000.5 + 1e-11, -20.25, 0, 0, 30, 30, 40, 50, true), true},
        {"x beyond 1e-10", make_grid(1000.5 + 1e-9, -20.25, 0, 0, 30, 30, 40, 50, true), false},
        {"y beyond 1e-10", make_grid(1000.5, -20.25 - 1e-9, 0, 0, 30, 30, 40, 50, true), false},
        {"x resolution", make_grid(1000.5, -20.25, 0, 0, 30.001, 30, 40, 50, true), false},
        {"y resolution", make_grid(1000.5, -20.25, 0, 0, 30, 30.001, 40, 50, true), false},
        {"columns", make_grid(1000.5, -20.25, 0, 0, 30, 30, 41, 50, true), false},
        {"rows", make_grid(1000.5, -20.25, 0, 0, 30, 30, 40, 49, true), false},
        {"orientation", make_grid(1000.5, -20.25, 0, 0, 30, 30, 40, 50, false), false},
        // The same cells anchored elsewhere do not align.
        {"benchmark column", make_grid(1030.5, -20.25, 1, 0, 30, 30, 40, 50, true), false},
        {"benchmark row", make_grid(1000.5, -50.25, 0, 1, 30, 30, 40, 50, true), false},
    };
    // Each case is checked in both directions, so aligns_with must give the same answer whichever
    // grid it is called on.
    for (const auto& c : cases) {
        EXPECT_EQ(base.aligns_with(c.other), c.aligns) << c.what;
        EXPECT_EQ(c.other.aligns_with(base), c.aligns) << c.what;
    }
    // copy_grid must carry over every field that aligns_with compares.
    Grid copy;
    copy.copy_grid(base);
    EXPECT_TRUE(copy.aligns_with(base));
}

// Conversions that cannot yield a 32-bit int throw instead of returning a value. The cases cover
// zero resolution, coordinates of magnitude 3e9 and NaN.
TEST(Grid, RefusesIndicesBeyondAnInteger)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Grid zero_resolution;
    zero_resolution.set_x_axis_resolution(0);
    zero_resolution.set_y_axis_resolution(0);
    const Grid ordinary;
    struct Case {
        const char* what;
        const Grid& grid;
        bool column;
        double coordinate;
        std::string text;
    };
    // Zero resolution fails even at coordinate 0, which is the benchmark and so has no offset. The
    // message prints the coordinate with default stream formatting, as in 3e+09 and nan.
    const std::vector<Case> cases = {
        {"zero x resolution", zero_resolution, true, 1.0,
         "Raster column of X-axis coordinate 1 is not finite or outside the range of a signed 32-bit integer"},
        {"zero resolution at the benchmark", zero_resolution, true, 0.0,
         "Raster column of X-axis coordinate 0 is not finite or outside the range of a signed 32-bit integer"},
        {"huge x", ordinary, true, 3e9,
         "Raster column of X-axis coordinate 3e+09 is not finite or outside the range of a signed 32-bit integer"},
        {"nan x", ordinary, true, nan,
         "Raster column of X-axis coordinate nan is not finite or outside the range of a signed 32-bit integer"},
        {"zero y resolution", zero_resolution, false, -1.0,
         "Raster row of Y-axis coordinate -1 is not finite or outside the range of a signed 32-bit integer"},
        {"huge y", ordinary, false, -3e9,
         "Raster row of Y-axis coordinate -3e+09 is not finite or outside the range of a signed 32-bit integer"},
    };
    for (const auto& c : cases) {
        try {
            if (c.column)
                c.grid.x_axis_coordinate_to_raster_column(c.coordinate);
            else
                c.grid.y_axis_coordinate_to_raster_row(c.coordinate);
            // ADD_FAILURE, unlike FAIL, lets the loop go on to the remaining cases.
            ADD_FAILURE() << c.what << " accepted";
        } catch (const Error_message& error) {
            EXPECT_EQ(error.get_message_body(), c.text) << c.what;
            // Each trace holds only the conversion that threw, with no deeper frame.
            EXPECT_EQ(error.trace(),
                      std::vector<std::string>{c.column ? "Geometry::Grid::x_axis_coordinate_to_raster_column"
                                                        : "Geometry::Grid::y_axis_coordinate_to_raster_row"})
                << c.what;
        }
    }
    // The extremes of the integer range are still indices.
    EXPECT_EQ(ordinary.x_axis_coordinate_to_raster_column(2147483647.0), 2147483647);
    // North to south, row r lies at y = -r here, so y = 2147483648, one past the largest int, maps
    // to -2147483648, the smallest.
    EXPECT_EQ(ordinary.y_axis_coordinate_to_raster_row(2147483648.0), -2147483647 - 1);
}

// Each unusable fit throws from define_grid_from_limits and leaves the grid's benchmark
// coordinates and counts as they were.
TEST(Grid, DefineFromLimitsRefusesUnusableCounts)
{
    struct Case {
        const char* what;
        double xres;
        double yres;
        Cartesian_limits box;
        std::string text;
        // Defaults to 0 so that only the last case needs to give a benchmark column.
        int benchmark_column = 0;
    };
    // In the last case, fewer than 20 cells fit across the box at resolution 1, so adding
    // benchmark column -20 leaves the count below one; the message is the same as for a negative
    // resolution.
    const std::vector<Case> cases = {
        {"zero x resolution", 0, 1, Cartesian_limits(0, 10, 0, 10),
         "The number of columns fitted to X-axis limits 0 to 10 at resolution 0 is not finite or outside the range "
         "of a signed 32-bit integer"},
        {"zero y resolution", 1, 0, Cartesian_limits(0, 10, 0, 10),
         "The number of rows fitted to Y-axis limits 0 to 10 at resolution 0 is not finite or outside the range of "
         "a signed 32-bit integer"},
        {"too many columns", 1e-3, 1, Cartesian_limits(0, 1e7, 0, 10),
         "The number of columns fitted to X-axis limits 0 to 1e+07 at resolution 0.001 is not finite or outside "
         "the range of a signed 32-bit integer"},
        {"infinite box", 1, 1, Cartesian_limits(0, 10, 0, std::numeric_limits<double>::infinity()),
         "The number of rows fitted to Y-axis limits 0 to inf at resolution 1 is not finite or outside the range of "
         "a signed 32-bit integer"},
        // Descending coordinate values give a negative resolution.
        {"negative x resolution", -1, 1, Cartesian_limits(0, 10, 0, 10),
         "The number of columns fitted to X-axis limits 0 to 10 at resolution -1 is below one"},
        {"negative y resolution", 1, -1, Cartesian_limits(0, 10, 0, 10),
         "The number of rows fitted to Y-axis limits 0 to 10 at resolution -1 is below one"},
        {"benchmark column beyond the box", 1, 1, Cartesian_limits(0, 10, 0, 10),
         "The number of columns fitted to X-axis limits 0 to 10 at resolution 1 is below one", -20},
    };
    for (const auto& c : cases) {
        // Starts from a 3 by 4 grid so the later checks can tell whether a failed fit wrote any
        // count.
        Grid grid = make_grid(7, 8, c.benchmark_column, 0, c.xres, c.yres, 3, 4, true);
        const Grid before = grid;
        try {
            grid.define_grid_from_limits(c.box, 0, 0);
            ADD_FAILURE() << c.what << " accepted";
        } catch (const Error_message& error) {
            EXPECT_EQ(error.get_message_body(), c.text) << c.what;
            EXPECT_EQ(error.trace(), std::vector<std::string>{"Geometry::Grid::define_grid_from_limits"});
        }
        // Exact comparison is used because untouched fields must keep identical values.
        EXPECT_EQ(grid.get_benchmark_x_axis_coordinate(), before.get_benchmark_x_axis_coordinate()) << c.what;
        EXPECT_EQ(grid.get_benchmark_y_axis_coordinate(), before.get_benchmark_y_axis_coordinate()) << c.what;
        EXPECT_EQ(grid.get_number_of_columns(), 3) << c.what;
        EXPECT_EQ(grid.get_number_of_rows(), 4) << c.what;
    }
}
