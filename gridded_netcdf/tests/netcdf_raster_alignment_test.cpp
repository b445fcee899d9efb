/*
 * Checks how Netcdf_raster_file compares two grids. Each case reopens the same national-grid
 * fixture, changes one header item, and requires both the answer of grids_align and the exact text
 * and call trace that check_grids_align throws, or no throw at all. Because the two answers are
 * checked apart, the cases also pin where the checks part: some changes make grids_align false
 * while check_grids_align still passes. A second test shows that latitude-longitude rasters
 * compare equal despite a different earth radius and false easting.
 */
#include "gridded_netcdf/netcdf_raster_file.h"

#include "netcdf_test_support.h"
#include "raster_test_support.h"

#include <gtest/gtest.h>

#include <functional>

using namespace test_support;

namespace {

// The national model grid read from a fixture, so that both rasters carry a
// path for the messages.
struct Alignment_case {
    // Shown by SCOPED_TRACE, so a failure names the case that broke.
    const char* name;
    // Applied to a fresh reader of the same fixture, while the untouched reader input stays the
    // reference.
    std::function<void(Netcdf_raster_file&)> change;
    // What grids_align must return; it is checked apart from message, so a case can expect false
    // here and still expect check_grids_align not to throw.
    bool aligns;
    const char* message;  // empty when check_grids_align passes
};

}  // namespace

TEST(RasterAlignment, EachDifferenceAndItsMessage)
{
    Scratch_directory directory;
    const std::string path = build_fixture("raster_national_grid", directory);
    const Netcdf_raster_file input(path, "SNOWH");
    // Both rasters come from the same path, so the common message names it twice, once on each
    // side of "and".
    const std::string prefix = "Input file " + path + " and " + path;
    const Alignment_case cases[] = {
        {"same file", [](Netcdf_raster_file&) {}, true, ""},
        {"more columns, other benchmark",
         [](Netcdf_raster_file& r) {
             // One column more than the fixture's 4608.
             r.set_number_of_columns(4609);
             // With both the size and the benchmark changed, the expected message is the
             // dimensions one, not a benchmark one.
             r.set_benchmark_x_axis_coordinate(0);
         },
         false, " do not share the same dimensions"},
        {"other y resolution", [](Netcdf_raster_file& r) { r.set_y_axis_resolution(1000.001); }, false,
         " do not share the same dimensions"},
        {"no projection", [](Netcdf_raster_file& r) { r.set_cf_projection_name(""); }, false,
         " do not share the same projection"},
        {"origin 1e-6 degrees off",
         [](Netcdf_raster_file& r) { r.set_latitude_of_projection_origin(Geometry::Latitude(40.0000086294)); }, false,
         ""},
        {"origin 1e-4 degrees off",
         [](Netcdf_raster_file& r) { r.set_latitude_of_projection_origin(Geometry::Latitude(40.0001076294)); }, false,
         " do not share the same projection parameters"},
        {"other false easting", [](Netcdf_raster_file& r) { r.set_false_easting(1e-9); }, false,
         " do not share the same projection parameters"},
        {"other standard parallels",
         [](Netcdf_raster_file& r) { r.set_standard_parallels({Geometry::Latitude(33), Geometry::Latitude(45)}); },
         true, ""},
        {"other orientation", [](Netcdf_raster_file& r) { r.set_north_to_south(true); }, false, ""},
        {"benchmark x 1 m off", [](Netcdf_raster_file& r) { r.set_benchmark_x_axis_coordinate(-2303500); }, false,
         "x"},
        {"benchmark y 1 m off", [](Netcdf_raster_file& r) { r.set_benchmark_y_axis_coordinate(-1919499.125); }, false,
         "y"},
        {"benchmark x 1e-11 off", [](Netcdf_raster_file& r) { r.set_benchmark_x_axis_coordinate(-2303501 + 1e-11); },
         true, ""},
        {"other benchmark row", [](Netcdf_raster_file& r) { r.set_benchmark_row(1); }, false,
         " do not share the same benchmark rows and columns"},
    };
    for (const auto& alignment : cases) {
        SCOPED_TRACE(alignment.name);
        // Reopened for each case so that one case's change never carries into the next.
        Netcdf_raster_file other(path, "SNOWH");
        alignment.change(other);
        EXPECT_EQ(input.grids_align(other), alignment.aligns);
        const std::string message = alignment.message;
        // An empty message means the call must return normally; an exception escaping here fails
        // the test.
        if (message.empty()) {
            input.check_grids_align(other);
            continue;
        }
        const Thrown caught = expect_failure([&] { input.check_grids_align(other); });
        // The benchmark messages name each path with its own coordinate, so they are spelled out
        // in full. The expected text shows -2303500 and -2303501 both as -2.3035e+06, so the 1 m
        // difference does not show in the message.
        if (message == "x")
            EXPECT_EQ(caught.body, "Input file " + path + " benchmark x-axis coordinate of -2.3035e+06 and " + path +
                                       " benchmark x-axis coordinate of -2.3035e+06 do not match");
        else if (message == "y")
            EXPECT_EQ(caught.body, "Input file " + path + " benchmark y-axis coordinate of -1.9195e+06 and " + path +
                                       " benchmark y-axis coordinate of -1.9195e+06 do not match");
        else
            EXPECT_EQ(caught.body, prefix + message);
        // The trace holds only check_grids_align, so the throw is not raised by grids_align or any
        // other named call.
        EXPECT_EQ(caught.trace, std::vector<std::string>{"Netcdf_raster_file::check_grids_align"});
    }
}

TEST(RasterAlignment, LatitudeLongitudeRastersIgnoreProjectionParameters)
{
    // Blank rasters: only the projection name is set on each, below.
    Netcdf_raster_file first;
    Netcdf_raster_file second;
    first.set_cf_projection_name("latitude_longitude");
    second.set_cf_projection_name("latitude_longitude");
    // Both items differ from first's defaults, yet the latitude-longitude rasters must still
    // align.
    second.set_earth_radius(6378137);
    second.set_false_easting(10);
    EXPECT_TRUE(first.grids_align(second));
    // Must return without throwing.
    first.check_grids_align(second);
}
