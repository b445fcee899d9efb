// The output raster's header, projection and name, and the extent box.
#include "programs/rasterwarp/output_grid.h"

#include "gridded_netcdf/netcdf_raster_file.h"
#include "test_support/failure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>

namespace {

// Builds a date-time at a whole hour, with minutes and seconds zero; the casts narrow to the
// constructor's 16- and 8-bit fields.
Time::Date_time at(int year, int month, int day, int hour)
{
    return Time::Date_time(static_cast<std::int16_t>(year), static_cast<std::int8_t>(month),
                           static_cast<std::int8_t>(day), static_cast<std::int8_t>(hour), 0, 0);
}

// One call of output_file_name: input path, suffix, start hour, optional valid and reference
// times, and the expected name; name becomes the generated case name.
struct Name_case {
    const char* name;
    const char* input_path;
    const char* suffix;
    int start_hour;
    std::optional<Time::Date_time> valid;
    std::optional<Time::Date_time> reference;
    const char* expected;
};

class Output_name : public testing::TestWithParam<Name_case> {};

TEST_P(Output_name, CarriesTheRunDateInItsCycleToken)
{
    const Name_case c = GetParam();
    Netcdf_raster_file output;
    // The start date is 2019-03-01 at start_hour in every case; with no reference time it supplies
    // the token, giving t2019030100z.
    output.set_start_date(at(2019, 3, 1, c.start_hour));
    if (c.valid) output.set_datetimes({*c.valid});
    if (c.reference) output.set_reference_datetimes({*c.reference});
    // Forecast case traced: the directory is dropped, t06z becomes t2019030406z from the reference
    // time, each '-' in the name and suffix becomes '_', and .nc goes last:
    // run.t2019030406z.fcst_v2.f003_merc.nc.
    EXPECT_EQ(output_file_name(c.input_path, output, c.suffix), c.expected);
}

// Of several tokens, the one matching the start hour is replaced (own_hour_first keeps t12z),
// though a lone token of another hour is replaced too; tokens of letters or one digit, or cut off
// before 'z', stay; an analysis input takes the valid time, 07, over the reference time; blanks,
// dashes and parentheses each become one underscore, so ' (x)-y' gives '__x__y'.
INSTANTIATE_TEST_SUITE_P(
    Names, Output_name,
    testing::Values(
        Name_case{"forecast", "/in/run.t06z.fcst-v2.f003.nc", "-merc", 6, at(2019, 3, 4, 9), at(2019, 3, 4, 6),
                  "run.t2019030406z.fcst_v2.f003_merc.nc"},
        Name_case{"without_nc", "run.t06z.grid", "_m", 6, std::nullopt, at(2019, 3, 4, 6), "run.t2019030406z.grid_m.nc"},
        Name_case{"token_of_another_hour", "/a/b.t12z.f01.nc", "", 0, std::nullopt, at(2019, 3, 4, 12),
                  "b.t2019030412z.f01.nc"},
        Name_case{"own_hour_first", "/a/b.t12z.c.t00z.nc", "", 0, std::nullopt, at(2019, 3, 4, 0),
                  "b.t12z.c.t2019030400z.nc"},
        Name_case{"letters_are_no_hour", "/a/b.tXYz.t1z.nc", "_s", 6, std::nullopt, at(2019, 3, 4, 6), "b.tXYz.t1z_s.nc"},
        Name_case{"token_cut_off_by_the_end", "/a/b.t06", "", 6, std::nullopt, at(2019, 3, 4, 6), "b.t06.nc"},
        Name_case{"analysis_takes_the_valid_time", "/a/analysis.t06z.nc", "", 6, at(2019, 3, 4, 7), at(2019, 3, 4, 6),
                  "analysis.t2019030407z.nc"},
        Name_case{"analysis_without_valid_times", "/a/analysis.t00z.nc", "", 0, std::nullopt, std::nullopt,
                  "analysis.t2019030100z.nc"},
        Name_case{"start_date_without_reference_times", "/a/b.t00z.nc", "", 0, std::nullopt, std::nullopt,
                  "b.t2019030100z.nc"},
        Name_case{"blanks_dashes_parentheses", "/in dir/a b(c)-d.t00z.nc", " (x)-y", 0, std::nullopt, std::nullopt,
                  "a_b_c__d.t2019030100z__x__y.nc"}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

// A south-to-north Lambert input on the national grid's projection.
void define_input(Netcdf_raster_file& input, bool north_to_south)
{
    input.set_data_file_pathname("/in/land.t06z.f003.nc");
    input.set_cf_projection_name("lambert_conformal_conic");
    input.set_standard_parallels({Geometry::Latitude(30), Geometry::Latitude(60)});
    input.set_longitude_of_central_meridian(Geometry::Longitude(-97));
    input.set_latitude_of_projection_origin(Geometry::Latitude(40));
    input.set_earth_radius(6370000);
    input.set_false_easting(10);
    input.set_false_northing(20);
    // 1536 columns by 1280 rows of 3000 m cells.
    input.set_number_of_columns(1536);
    input.set_number_of_rows(1280);
    input.set_x_axis_resolution(3000);
    input.set_y_axis_resolution(3000);
    input.set_north_to_south(north_to_south);
    // Centre of the first column: half the width is 1536 × 3000 / 2 = 2304000 m, and adding half a
    // cell gives -2302500, so the grid is centred on the projection origin.
    input.set_benchmark_x_axis_coordinate(-2302500);
    // Centre of the first row: 1280 × 3000 / 2 − 1500 = 1918500, at the north edge when rows run
    // north to south and at the south edge otherwise.
    input.set_benchmark_y_axis_coordinate(north_to_south ? 1918500 : -1918500);
    input.set_start_date(at(2019, 3, 4, 6));
    input.set_no_data_value(-9999);
}

// Mercator output keeps the input's 3000 m cells and row direction but moves to the equator, the
// Greenwich meridian and a 6378137 m radius.
TEST(Setup_output_file, MercatorKeepsTheGridAndPutsTheProjectionOnTheEquator)
{
    Netcdf_raster_file input, output;
    define_input(input, true);
    std::unique_ptr<Projection> projection;
    setup_output_file(input, "/out", "_merc", "mercator", output, projection);
    EXPECT_EQ(output.get_data_file_pathname(), "/out/land.t2019030406z.f003_merc.nc");
    EXPECT_EQ(output.get_x_dimension_name(), "x");
    EXPECT_EQ(output.get_y_dimension_name(), "y");
    EXPECT_EQ(output.get_grid_mapping_variable(), "ProjectionCoordinateSystem");
    EXPECT_EQ(output.get_cf_projection_name(), "mercator");
    ASSERT_EQ(output.get_standard_parallels().size(), 1u);
    EXPECT_EQ(output.get_standard_parallel1().get_degrees(), 0);
    EXPECT_EQ(output.get_earth_radius(), 6378137);
    EXPECT_EQ(output.get_false_easting(), 0);
    EXPECT_EQ(output.get_longitude_of_central_meridian().get_degrees(), 0);
    EXPECT_EQ(output.get_x_axis_resolution(), 3000);
    EXPECT_TRUE(output.get_north_to_south());
    EXPECT_EQ(output.get_no_data_value(), -9999);
    ASSERT_TRUE(projection);
    // The returned projection is a Lambert conic, yet with its parallel on the equator it behaves
    // as Mercator: longitude 90 on the equator lands at x = R·π/2, about 10018754 m.
    EXPECT_EQ(projection->get_name(), "Lambert Conformal Conic");
    const auto east = projection->geodetic_coordinate_to_xy(Geometry::Point(Geometry::Longitude(90), Geometry::Latitude(0)));
    EXPECT_NEAR(east.get_x(), std::numbers::pi / 2 * 6378137, 1e-6);
}

// Lat-lon output turns 3000 m cells into 0.025 degrees, i.e. 1/120 degree per kilometre, and runs
// north to south although this input does not; the second parallel and the 6370000 m radius stay.
TEST(Setup_output_file, LatitudeLongitudeTakesDegreesPerKilometreAndRunsNorthToSouth)
{
    Netcdf_raster_file input, output;
    define_input(input, false);
    std::unique_ptr<Projection> projection;
    setup_output_file(input, "/out", "", "latitude_longitude", output, projection);
    EXPECT_EQ(output.get_x_dimension_name(), "lon");
    EXPECT_EQ(output.get_y_dimension_name(), "lat");
    EXPECT_EQ(output.get_grid_mapping_variable(), "crs");
    EXPECT_EQ(output.get_cf_projection_name(), "latitude_longitude");
    EXPECT_DOUBLE_EQ(output.get_x_axis_resolution(), 0.025);
    EXPECT_DOUBLE_EQ(output.get_y_axis_resolution(), 0.025);
    EXPECT_TRUE(output.get_north_to_south());
    EXPECT_EQ(output.get_standard_parallel2().get_degrees(), 60);  // kept
    EXPECT_EQ(output.get_earth_radius(), 6370000);
    ASSERT_TRUE(projection);
    EXPECT_EQ(projection->get_name(), "Latitude/Longitude");
    // WGS84's, stored as a literal.
    EXPECT_EQ(projection->get_semi_major_axis(), 6378137);
    EXPECT_EQ(projection->get_flattening(), 1 / 298.257223563);
}

// Names match exactly: 'Mercator' differs only by case, and the input's own Lambert name is no
// output choice; each is refused with setup_output_file first in the trace, before the output path
// or projection is set.
TEST(Setup_output_file, RefusesOtherProjectionNamesBeforeSettingThePath)
{
    for (const char* name : {"Mercator", "lambert_conformal_conic", ""}) {
        Netcdf_raster_file input, output;
        define_input(input, false);
        std::unique_ptr<Projection> projection;
        const auto refused = test_support::expect_failure<User_message>(
            [&] { setup_output_file(input, "/out", "", name, output, projection); });
        EXPECT_EQ(refused.body, std::string("Unsupported output projection name \"") + name + "\"");
        ASSERT_FALSE(refused.trace.empty());
        EXPECT_EQ(refused.trace.front(), "setup_output_file");
        EXPECT_EQ(output.get_data_file_pathname(), "");
        EXPECT_FALSE(projection);
    }
}

// The box is checked against a brute-force pass over every outline cell, taken back to geodetic by
// a separately built input projection and forward by the output one, for both row directions.
TEST(Calculate_output_extents, BoxHoldsTheInputOutlineInOutputCoordinates)
{
    for (const bool north_to_south : {false, true}) {
        Netcdf_raster_file input, output;
        define_input(input, north_to_south);
        std::unique_ptr<Projection> to;
        setup_output_file(input, "/out", "", "mercator", output, to);
        // Same parameters as define_input: radius 6370000, parallels 30 and 60, meridian -97,
        // origin 40, false easting 10 and false northing 20.
        const Lambert_cc_projection from(6370000, 0, Geometry::Latitude(30), Geometry::Latitude(60), 1.0,
                                         Geometry::Longitude(-97), Geometry::Latitude(40), 10, 20);
        // Starts at 99, so the expected 0 shows the value was written.
        unsigned int estimate = 99;
        const auto box = calculate_output_extents(input, &from, to.get(), estimate);
        // Every cell centre of the outline lies in the box, and each edge of
        // the box is reached by one of them.
        double min_x = 1e300, max_x = -1e300, min_y = 1e300, max_y = -1e300;
        auto take = [&](int row, int column) {
            const auto p = to->geodetic_coordinate_to_xy(from.xy_coordinate_to_geodetic(Geometry::Cartesian_point(
                input.raster_column_to_x_axis_coordinate(column), input.raster_row_to_y_axis_coordinate(row))));
            min_x = std::min(min_x, p.get_x());
            max_x = std::max(max_x, p.get_x());
            min_y = std::min(min_y, p.get_y());
            max_y = std::max(max_y, p.get_y());
        };
        // Top and bottom rows, then both side columns; corners are taken twice, which min and max
        // ignore.
        for (int c = 0; c < 1536; ++c) take(0, c), take(1279, c);
        for (int r = 0; r < 1280; ++r) take(r, 0), take(r, 1535);
        EXPECT_DOUBLE_EQ(box.min_x(), min_x);
        EXPECT_DOUBLE_EQ(box.max_x(), max_x);
        EXPECT_DOUBLE_EQ(box.min_y(), min_y);
        EXPECT_DOUBLE_EQ(box.max_y(), max_y);
        // An output row follows a curve across the conic's rows; on a
        // continental grid it spans many of them. North-to-south rows count
        // downwards, so the span comes out negative and no estimate is given.
        if (north_to_south)
            EXPECT_EQ(estimate, 0u);
        else
            EXPECT_GT(estimate, 20u);
    }
}

// Limits and extent run min x, max x, min y, max y. An empty list keeps the extent; overlapping
// limits replace it wholesale; the touching limits share only the extent's max x and min y edges
// and still win, their other sides reaching past it.
TEST(Configured_extent, LimitsReplaceTheExtentWhenTheyOverlapOrTouchIt)
{
    const Geometry::Cartesian_limits extent(-1000.5, 2000.25, 3e6, 4e6);
    const auto same = configured_extent(extent, {});
    EXPECT_EQ(same.min_x(), -1000.5);
    EXPECT_EQ(same.max_y(), 4e6);
    const auto inside = configured_extent(extent, {0, 10, 3.5e6, 3.6e6});
    EXPECT_EQ(inside.min_x(), 0);
    EXPECT_EQ(inside.max_y(), 3.6e6);
    const auto touching = configured_extent(extent, {2000.25, 5000, 1e6, 3e6});
    EXPECT_EQ(touching.min_x(), 2000.25);
    EXPECT_EQ(touching.max_y(), 3e6);
}

TEST(Configured_extent, RefusesLimitsApartFromTheExtent)
{
    // The minimum y prints as -4e-05, six significant digits.
    const Geometry::Cartesian_limits extent(-1000.5, 2000.25, -4.0000012e-5, 3e6);
    const auto refused = [&](const std::vector<double>& limits) {
        return test_support::expect_failure<User_message>([&] { configured_extent(extent, limits); }).body;
    };
    // A min x of 2000.5 lies 0.25 past the extent's max x of 2000.25, so there is no overlap.
    EXPECT_EQ(refused({2000.5, 3000, 0, 1}),
              "Manual limits do not overlap calculated extents of -1000.5 2000.25 -4e-05 3e+06");
    // A minimum above its maximum gets its own message, naming the minimum X coordinate.
    EXPECT_NE(refused({10, 0, 0, 1}).find("Minimum X-axis coordinate"), std::string::npos);
}

}  // namespace
