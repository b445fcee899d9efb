// Whole output rows projected into the input: the exact positions against
// the cell-by-cell projection, bit for bit, and the cheaper sampling
// positions against the exact ones through both sampling rules.
#include "programs/rasterwarp/row_projection.h"

#include "programs/rasterwarp/buffered_row.h"
#include "programs/rasterwarp/index_templates.h"
#include "programs/rasterwarp/tests/memory_raster.h"
#include "test_support/failure.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using test_support::Memory_raster;
using Cache = Basic_buffered_row<Memory_raster>;

// Planar input conic shared by all row tests: sphere, standard parallels 30 and 60, central
// meridian -97.
const Lambert_cc_projection national_conic(6370000, 0.0, Geometry::Latitude(30), Geometry::Latitude(60), 1.0,
                                           Geometry::Longitude(-97), Geometry::Latitude(40.0000076294), 0, 0);
// Equatorial conic, used as the Mercator output projection.
const Lambert_cc_projection mercator(6378137, 0.0, Geometry::Latitude(0), Geometry::Latitude(0), 1.0,
                                     Geometry::Longitude(0), Geometry::Latitude(0), 0, 0);
const Latlon_projection latitude_longitude(6378137, 0.0033528106647474805);

// Both axes get the same resolution. first_x and first_y become the benchmark coordinates, and
// north_to_south sets the row order.
Geometry::Grid grid(int columns, int rows, double resolution, double first_x, double first_y, bool north_to_south)
{
    Geometry::Grid g;
    g.set_number_of_columns(columns);
    g.set_number_of_rows(rows);
    g.set_x_axis_resolution(resolution);
    g.set_y_axis_resolution(resolution);
    g.set_benchmark_x_axis_coordinate(first_x);
    g.set_benchmark_y_axis_coordinate(first_y);
    g.set_north_to_south(north_to_south);
    return g;
}

// The national 1 km model grid, and the same domain at 3 km.
Geometry::Grid national(bool north_to_south, double kilometres = 1)
{
    // At 1 km this is 4608×3840 cells; at 3 km it is 1536×1280. The domain stays the same.
    const int columns = static_cast<int>(4608 / kilometres), rows = static_cast<int>(3840 / kilometres);
    // Half a cell in from the edges: at 3 km, half_x = 2304000 − 1500 = 2302500, the centre of the
    // first column.
    const double half_x = 2304000 - 500 * kilometres, half_y = 1920000 - 500 * kilometres;
    // For north-to-south rows the first row is the top one, so the first y is +half_y instead of
    // −half_y.
    return grid(columns, rows, 1000 * kilometres, -half_x, north_to_south ? half_y : -half_y, north_to_south);
}

// rasterwarp's 1 km Mercator and 1/120 degree outputs of the national grid.
const Geometry::Grid mercator_output = grid(8128, 5638, 1000, -14861500, 7919500, true);
// 1/240 is half of a 1/120-degree cell, putting the first centre half a cell inside longitude -134
// and latitude 55.
const Geometry::Grid latlon_output = grid(8880, 4200, 1.0 / 120, -134 + 1.0 / 240, 55 - 1.0 / 240, true);

// memcmp compares bit patterns, so 0.0 and -0.0 count as different. The row tests demand identical
// bits, not near values.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(Row_projection, ExactRowsAreTheCellByCellProjection)
{
    // An input grid with rows running south to north, projected into both output grids, one after
    // the other.
    const Geometry::Grid input = national(false);
    using Output = std::pair<const Geometry::Grid*, const Projection*>;
    for (const auto& [output, projection] :
         {Output{&mercator_output, &mercator}, Output{&latlon_output, &latitude_longitude}}) {
        Row_projection rows_projection(input, *output, national_conic, *projection);
        std::vector<double> columns(static_cast<std::size_t>(output->get_number_of_columns()));
        std::vector<double> rows(columns.size()), fast_columns, fast_rows;
        long long differing = 0;
        // Every 97th output row keeps the run short but still crosses the whole output.
        for (int r = 0; r < output->get_number_of_rows(); r += 97) {
            // The cell-by-cell reference fills the pre-sized vectors. exact_row starts from empty
            // vectors, so the size check confirms it sizes its own output.
            create_template_rows(r, input, *output, &national_conic, projection, columns, rows);
            rows_projection.exact_row(r, fast_columns, fast_rows);
            ASSERT_EQ(fast_columns.size(), columns.size());
            for (std::size_t c = 0; c < columns.size(); ++c)
                differing += !same_bits(columns[c], fast_columns[c]) || !same_bits(rows[c], fast_rows[c]);
        }
        EXPECT_EQ(differing, 0) << projection->get_name();
    }
}

// Samples the listed output rows at exact and at sampling positions: every
// cell must read the same value with the same bounds flag. Input cells hold
// distinct values, some none, so a different cell or weight shows.
struct Sampling_case {
    std::string name;
    Geometry::Grid input;
    Geometry::Grid output;
    const Projection* output_projection;
    bool nearest;
    int row_step;
    // Upper bound on sampling.get_exact_cells() as a fraction of the cells compared. 1.0 puts no
    // real limit on it.
    double largest_exact_share;  // of the cells sampled
};

// A raster of the input grid's shape whose every cell differs from its
// neighbours, with scattered no-data cells.
Memory_raster patterned_raster(const Geometry::Grid& input)
{
    Memory_raster raster;
    raster.rows = input.get_number_of_rows();
    raster.columns = input.get_number_of_columns();
    raster.north_to_south = input.get_north_to_south();
    // Cell (r, c) holds 0.5 + r·columns + c, which differs for every cell. When (31r + 17c) is a
    // multiple of 11 the cell is no-data. For example, (0, 0) and (0, 11) are no-data, while (0,
    // 1) holds 1.5.
    raster.value = [columns = raster.columns](int, int r, int c) {
        return (r * 31 + c * 17) % 11 == 0 ? Memory_raster::no_data : 0.5 + r * static_cast<double>(columns) + c;
    };
    return raster;
}

// Lets gtest print a case by its name when it reports a failing parameter.
void PrintTo(const Sampling_case& c, std::ostream* out) { *out << c.name; }

class Sampling_rows : public testing::TestWithParam<Sampling_case> {};

TEST_P(Sampling_rows, SampleAsTheExactPositionsDo)
{
    const Sampling_case& t = GetParam();
    Memory_raster raster = patterned_raster(t.input);
    Cache cache(raster, static_cast<unsigned int>(raster.rows), 64);
    // Band 0 is read with the case's rule, nearest or bilinear. outside returns the bounds flag
    // that is compared below.
    const auto sample = [&](double row, double column, bool& outside) {
        return t.nearest ? cache.get_nearest_pixel(0, row, column, outside)
                         : cache.get_bilinear_pixel(0, row, column, outside);
    };
    // The predicate handed to sampling_row, taking a row, a column and a margin. It uses the
    // cache's test that matches the case's sampling rule.
    const auto alike = [&](double row, double column, double margin) {
        return t.nearest ? cache.nearest_alike(row, column, margin) : cache.bilinear_alike(row, column, margin);
    };

    Row_projection exact(t.input, t.output, national_conic, *t.output_projection);
    // The exact-cell count checked at the end is read from this object, which only handles
    // sampling_row.
    Row_projection sampling(t.input, t.output, national_conic, *t.output_projection);
    std::vector<double> exact_columns, exact_rows, columns, rows;
    long long cells = 0, differing = 0, with_data = 0;
    for (int r = 0; r < t.output.get_number_of_rows(); r += t.row_step) {
        exact.exact_row(r, exact_columns, exact_rows);
        sampling.sampling_row(r, alike, columns, rows);
        ASSERT_EQ(columns.size(), exact_columns.size());
        for (std::size_t c = 0; c < columns.size(); ++c) {
            bool exact_outside = false, outside = false;
            const double expected = sample(exact_rows[c], exact_columns[c], exact_outside);
            const double got = sample(rows[c], columns[c], outside);
            // A cell differs if its value bits differ or if only one of the two positions fell
            // outside the input.
            differing += !same_bits(expected, got) || exact_outside != outside;
            with_data += expected != Memory_raster::no_data;
            ++cells;
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(with_data, cells / 10);  // the rows do cross the input
    // For example, with a share of 0.05 over 10000 compared cells, at most 500 may have been
    // projected exactly.
    EXPECT_LE(sampling.get_exact_cells(), static_cast<long long>(t.largest_exact_share * static_cast<double>(cells)));
}

// Row steps of 41, 43, 47 and 7 spread the compared rows over each output.
INSTANTIATE_TEST_SUITE_P(
    Rules, Sampling_rows,
    testing::Values(
        Sampling_case{"mercator_nearest", national(false, 3), mercator_output, &mercator, true, 41, 0.05},
        Sampling_case{"mercator_nearest_north_to_south", national(true, 3), mercator_output, &mercator, true, 43, 0.05},
        Sampling_case{"latlon_nearest", national(false, 3), latlon_output, &latitude_longitude, true, 47, 0.05},
        // Interpolation needs the exact position wherever it reads a cell.
        Sampling_case{"mercator_interpolated", national(false, 3), mercator_output, &mercator, false, 41, 1.0},
        Sampling_case{"latlon_interpolated", national(true, 3), latlon_output, &latitude_longitude, false, 47, 1.0},
        // A 100 km input over the whole cone: output rows around the world
        // cross the conic's cut, on the meridian opposite the central one.
        Sampling_case{"around_the_cut_nearest", grid(240, 240, 100000, -11950000, -11950000, false),
                      grid(3600, 400, 0.1, -179.95, 69.95, true), &latitude_longitude, true, 7, 0.12},
        Sampling_case{"around_the_cut_interpolated", grid(240, 240, 100000, -11950000, -11950000, false),
                      grid(3600, 400, 0.1, -179.95, 69.95, true), &latitude_longitude, false, 7, 1.0}),
    [](const testing::TestParamInfo<Sampling_case>& test_info) { return test_info.param.name; });

// Interpolation at the split conic's positions, each cell the guard cannot
// vouch for taken again at its exact position, as the program does: the
// same cells, bounds flags and no-data cells as at exact positions, values
// within a float step, and few cells projected exactly.
struct Guarded_case {
    std::string name;
    Geometry::Grid input;
    Geometry::Grid output;
    const Projection* output_projection;
    int row_step;
};

void PrintTo(const Guarded_case& c, std::ostream* out) { *out << c.name; }

class Guarded_interpolation : public testing::TestWithParam<Guarded_case> {};

TEST_P(Guarded_interpolation, IsWithinAFloatStepOfTheExactPositions)
{
    const Guarded_case& t = GetParam();
    Memory_raster raster = patterned_raster(t.input);
    Cache cache(raster, static_cast<unsigned int>(raster.rows), 64);
    Row_projection exact(t.input, t.output, national_conic, *t.output_projection);
    Row_projection split(t.input, t.output, national_conic, *t.output_projection);
    std::vector<double> exact_columns, exact_rows, columns, rows;
    long long cells = 0, differing = 0, with_data = 0;
    for (int r = 0; r < t.output.get_number_of_rows(); r += t.row_step) {
        exact.exact_row(r, exact_columns, exact_rows);
        // Set to 1 so the next check shows that separable_row itself lowers the margin below 1e-5.
        double margin = 1;
        ASSERT_TRUE(split.separable_row(r, columns, rows, margin));
        ASSERT_LT(margin, 1e-5);
        for (std::size_t c = 0; c < columns.size(); ++c) {
            bool exact_outside = false, outside = false, steady = false;
            const double expected = cache.get_bilinear_pixel(0, exact_rows[c], exact_columns[c], exact_outside);
            // Bilinear reading at the split position that also reports, through steady, whether
            // the margin lets the value be trusted.
            double got = cache.get_bilinear_pixel_steady(0, rows[c], columns[c], margin, outside, steady);
            if (!steady) {
                // exact_cell overwrites columns[c] and rows[c] with the exact position, and the
                // cell is then read again with plain bilinear sampling.
                split.exact_cell(static_cast<int>(c), columns[c], rows[c]);
                got = cache.get_bilinear_pixel(0, rows[c], columns[c], outside);
            }
            const bool no_data = expected == Memory_raster::no_data;
            // Bounds flags and no-data must match exactly, and values must agree within one float
            // step relative to the expected value (FLT_EPSILON ≈ 1.19e-7).
            differing += exact_outside != outside || no_data != (got == Memory_raster::no_data) ||
                         std::abs(got - expected) > FLT_EPSILON * std::abs(expected);
            with_data += !no_data;
            ++cells;
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(with_data, cells / 10);
    // Fewer than 1 in 100 cells may need their exact position.
    EXPECT_LT(split.get_exact_cells(), cells / 100);
}

INSTANTIATE_TEST_SUITE_P(
    Grids, Guarded_interpolation,
    testing::Values(Guarded_case{"mercator", national(false, 3), mercator_output, &mercator, 41},
                    Guarded_case{"latlon_north_to_south", national(true, 3), latlon_output, &latitude_longitude, 47},
                    Guarded_case{"around_the_cut", grid(240, 240, 100000, -11950000, -11950000, false),
                                 grid(3600, 400, 0.1, -179.95, 69.95, true), &latitude_longitude, 7}),
    [](const testing::TestParamInfo<Guarded_case>& tested) { return tested.param.name; });

TEST(Row_projection, OutputsThatAreNotSeparableAreProjectedCellByCell)
{
    const Geometry::Grid input = national(false, 3);
    const Geometry::Grid output = grid(300, 200, 5000, -750000, 500000, true);
    // The same conic as input and output, a pairing the test treats as not separable.
    Row_projection projection(input, output, national_conic, national_conic);
    std::vector<double> columns(300), rows(300), sampled_columns, sampled_rows;
    for (int r = 0; r < output.get_number_of_rows(); r += 19) {
        create_template_rows(r, input, output, &national_conic, &national_conic, columns, rows);
        // Even with a predicate that accepts every position, the test expects positions identical
        // to the cell-by-cell ones.
        projection.sampling_row(r, [](double, double, double) { return true; }, sampled_columns, sampled_rows);
        for (std::size_t c = 0; c < columns.size(); ++c) {
            ASSERT_TRUE(same_bits(columns[c], sampled_columns[c]));
            ASSERT_TRUE(same_bits(rows[c], sampled_rows[c]));
        }
    }
    // Rows 0, 19, …, 190 make 11 rows of 300 cells, so 3300 cells projected exactly.
    EXPECT_EQ(projection.get_exact_cells(), 11 * 300);
}

TEST(Row_projection, ACellOutsideTheOutputProjectionFailsAsCellByCell)
{
    // Latitudes beyond 90 degrees: the first row's first cell fails.
    const Geometry::Grid input = national(false, 3);
    // Rows run north to south starting at latitude 95, so the very first cell is beyond the pole.
    const Geometry::Grid output = grid(10, 10, 1, -100, 95, true);
    Row_projection projection(input, output, national_conic, latitude_longitude);
    std::vector<double> columns, rows;
    const auto failure = test_support::expect_failure<User_message>([&] {
        projection.sampling_row(
            0, [](double, double, double) { return true; }, columns, rows);
    });
    // The whole message must match, including the quoted input latitude "95".
    EXPECT_EQ(failure.body,
              "Latitudes must be between -90.0 and 90.0 degrees, but the input latitude \"95\" is out of range");
}

}  // namespace
