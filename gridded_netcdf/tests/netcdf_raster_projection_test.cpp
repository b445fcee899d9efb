/*
 * Tests how Netcdf_raster_file names, checks, prints and parses map projections, and how it writes
 * them into netCDF files. Most checks compare the Proj4 or ESRI text the object produces, or use
 * expect_failure to capture the thrown message body and its trace of method names. The
 * write_projection helper builds a one-cell output file, applies the test's settings, then moves
 * it from temporary to permanent, so the file tests run the full write path. The last test checks
 * how set_default_wrfhydro_projection picks a model grid from the row and column counts and resets
 * several other settings.
 */
#include "gridded_netcdf/netcdf_raster_file.h"

#include "netcdf_test_support.h"
#include "raster_test_support.h"

#include <gtest/gtest.h>

using namespace test_support;

using Tag = std::pair<std::string, std::string>;

// Names are case sensitive. A refused name leaves the earlier one in place, as the check for
// "mercator" shows. A control byte in a name appears escaped as \x03 in the message.
TEST(RasterProjection, ProjectionNamesAndParallels)
{
    Netcdf_raster_file raster;
    raster.set_cf_projection_name("mercator");
    EXPECT_EQ(expect_failure([&] { raster.set_cf_projection_name("Mercator"); }).body,
              "Unsupported CF projection name \"Mercator\"");
    // The name is read from a file's grid_mapping_name.
    EXPECT_EQ(expect_failure([&] { raster.set_cf_projection_name("merc\x03"); }).body,
              "Unsupported CF projection name \"merc\\x03\"");
    EXPECT_EQ(raster.get_cf_projection_name(), "mercator");
    // An empty name with no parallels makes the getters and create_proj4_string all throw the same
    // "not defined" message.
    raster.set_cf_projection_name("");

    const std::string undefined = "Lambert Conformal Conic standard parallels have not been defined";
    EXPECT_EQ(expect_failure([&] { raster.get_standard_parallel1(); }).body, undefined);
    EXPECT_EQ(expect_failure([&] { raster.get_standard_parallel2(); }).body, undefined);
    // An empty name is tested for Mercator through the parallels.
    EXPECT_EQ(expect_failure([&] { raster.create_proj4_string(); }).body, undefined);
    // A list with one latitude serves as both parallels, so parallel2 reads back as 25.
    raster.set_standard_parallels({Geometry::Latitude(25)});
    EXPECT_EQ(raster.get_standard_parallel2().get_degrees(), 25);
}

// Each number is printed with at most 14 significant digits. 33.3333333333333333 becomes
// 33.333333333333, and 45.123456789012345 becomes 45.123456789012. Very small or very large values
// switch to exponent form, so -0.00001 prints as -1e-05 and 1e14 as 1e+14. -1919500.125 needs only
// 10 digits and keeps them all. The text ends with a blank after +no_defs.
TEST(RasterProjection, TextsUseFourteenSignificantDigits)
{
    Netcdf_raster_file raster;
    raster.set_cf_projection_name("lambert_conformal_conic");
    raster.set_standard_parallels({Geometry::Latitude(33.3333333333333333), Geometry::Latitude(-0.00001)});
    raster.set_latitude_of_projection_origin(Geometry::Latitude(45.123456789012345));
    raster.set_longitude_of_central_meridian(Geometry::Longitude(-1e-5));
    raster.set_false_easting(1e14);
    raster.set_false_northing(-1919500.125);
    raster.set_earth_radius(6371229);
    EXPECT_EQ(raster.create_proj4_string(),
              "+proj=lcc +lat_1=33.333333333333 +lat_2=-1e-05 +lat_0=45.123456789012 +lon_0=-1e-05 +x_0=1e+14 "
              "+y_0=-1919500.125 +a=6371229 +b=6371229 +units=m +no_defs ");
}

// parse_proj4_tag drops the leading "+" and splits at the first "=" only. "@null=x" therefore
// stays whole, and a tag with no "=" or nothing after it gets an empty value.
TEST(RasterProjection, ProjFourTags)
{
    Netcdf_raster_file raster;
    EXPECT_EQ(raster.parse_proj4_tag("+wktext"), (Tag{"wktext", ""}));
    EXPECT_EQ(raster.parse_proj4_tag("+x_0="), (Tag{"x_0", ""}));
    EXPECT_EQ(raster.parse_proj4_tag("+nadgrids=@null=x"), (Tag{"nadgrids", "@null=x"}));
    // Any tag without a leading "+", including the empty string, is refused, and the message
    // quotes the tag.
    for (const std::string tag : {"x_0=1", ""})
        EXPECT_EQ(expect_failure([&] { raster.parse_proj4_tag(tag); }).body,
                  "Proj4 tag \"" + tag + "\" does not begin with a \"+\"");
}

TEST(RasterProjection, ProjFourTextsParseBackToTheSameProjection)
{
    Netcdf_raster_file lambert;
    lambert.set_cf_projection_name("lambert_conformal_conic");
    lambert.set_standard_parallels({Geometry::Latitude(30), Geometry::Latitude(60)});
    // 40.0000076294 has 12 significant digits, so it survives the 14-digit printing and the round
    // trip exactly.
    lambert.set_latitude_of_projection_origin(Geometry::Latitude(40.0000076294));
    lambert.set_longitude_of_central_meridian(Geometry::Longitude(-97));
    lambert.set_false_easting(12.5);
    lambert.set_false_northing(-3);
    lambert.set_earth_radius(6370000);
    Netcdf_raster_file parsed;
    parsed.parse_proj4_string(lambert.create_proj4_string());
    EXPECT_EQ(parsed.create_proj4_string(), lambert.create_proj4_string());
    EXPECT_EQ(parsed.create_esri_pe_string(), lambert.create_esri_pe_string());
    // The parsed object also matches the original grid, not just the texts.
    EXPECT_TRUE(parsed.grids_align(lambert));

    Netcdf_raster_file mercator;
    mercator.set_cf_projection_name("mercator");
    mercator.set_longitude_of_central_meridian(Geometry::Longitude(-80));
    mercator.set_false_easting(5);
    mercator.set_earth_radius(6378137);
    // The Mercator text carries no parallel: the parsed object keeps its own.
    parsed.parse_proj4_string(mercator.create_proj4_string());
    EXPECT_EQ(parsed.get_cf_projection_name(), "mercator");
    // Parallel1 keeps the 30 set by the earlier Lambert parse.
    EXPECT_EQ(parsed.get_standard_parallel1().get_degrees(), 30);
    EXPECT_EQ(parsed.create_proj4_string(), mercator.create_proj4_string());
    // The origin reads 0 after the Mercator parse, although the Lambert parse had set
    // 40.0000076294.
    EXPECT_EQ(parsed.get_latitude_of_projection_origin().get_degrees(), 0);
}

TEST(RasterProjection, ProjFourTextsThatAreRefusedOrIgnored)
{
    // Each entry pairs a text with its expected message. With nullptr, as for lat_1=95, only the
    // failure and its trace are checked.
    const std::pair<const char*, const char*> refused[] = {
        {"+proj=merc +a=6370000 +b=6370000.0 +lon_0=0 +x_0=0 +y_0=0 +units=m",
         "Implemented Mercator projection support does not support a non-spherical earth"},
        {"+proj=merc +a=1 +b=1 +lon_0=0 +x_0=0 +units=m",
         "Required fields for Mercator projection not specified in Proj4 string"},
        {"+proj=merc +a=1 +b=1 +lon_0=0 +x_0=0 +y_0=0 +units=km",
         "Implemented Mercator projection expects units to be \"m\""},
        {"+proj=lcc +lat_1=30 +lat_2=60 +lat_0=40 +lon_0=-97 +x_0=0 +y_0=0 +a=1 +b=2 +units=m",
         "Implemented Lambert Conformal Conic projection support does not support a non-spherical earth"},
        {"+proj=lcc +lat_1=30 +lat_0=40 +lon_0=-97 +x_0=0 +y_0=0 +a=1 +b=1 +units=m",
         "Required fields for Lambert Conformal Conic projection not specified in Proj4 string"},
        {"+proj=lcc +lat_1=30 +lat_2=60 +lat_0=40 +lon_0=-97 +x_0=0 +y_0=0 +a=1 +b=1 +units=us-ft",
         "Implemented Lambert Conformal Conic projection expects units to be \"m\""},
        {"+proj=lcc +lat_1=95 +lat_2=60 +lat_0=40 +lon_0=-97 +x_0=0 +y_0=0 +a=1 +b=1 +units=m", nullptr},
    };
    for (const auto& [text, message] : refused) {
        SCOPED_TRACE(text);
        Netcdf_raster_file raster;
        const Thrown caught = expect_failure([&] { raster.parse_proj4_string(text); });
        if (message) {
            EXPECT_EQ(caught.body, message);
        }
        // Every refusal names parse_proj4_string first in the trace.
        EXPECT_EQ(caught.trace.front(), "Netcdf_raster_file::parse_proj4_string");
    }
    Netcdf_raster_file untouched;
    // Texts whose projection is not merc or lcc, or that have no +proj, are ignored without error,
    // even with a non-spherical a and b.
    untouched.parse_proj4_string("+proj=utm +zone=15 +a=1 +b=2");
    untouched.parse_proj4_string("+a=1 +b=2");
    // First occurrence of a key wins; runs of blanks are harmless.
    untouched.parse_proj4_string("  +proj=merc  +a=7 +b=7 +a=8 +lon_0=1 +x_0=2 +y_0=3 +units=m +units=km ");
    // The first +a wins, so the radius is 7, not 8, and the first +units=m keeps the text from
    // being refused for km.
    EXPECT_EQ(untouched.get_earth_radius(), 7);
    EXPECT_EQ(untouched.get_false_northing(), 3);
}

namespace {

// Creates name.nc as a one-row, one-column output in the directory. adjust runs after
// configure_small_output, so its settings override those defaults. The object is returned so tests
// can compare it with what is read back.
Netcdf_raster_file write_projection(const Scratch_directory& directory, const std::string& name,
                                    const std::function<void(Netcdf_raster_file&)>& adjust)
{
    Netcdf_raster_file output;
    configure_small_output(output, directory / (name + ".nc"), 1, 1);
    adjust(output);
    // The temporary file must exist before make_temporary_output_file_permanent can move it into
    // place.
    output.work_on_temporary_output_file();
    output.make_temporary_output_file_permanent();
    return output;
}

}  // namespace

TEST(RasterProjection, GridMappingVariablesAsWritten)
{
    Scratch_directory directory;
    const auto unnamed_mercator = write_projection(directory, "unnamed_mercator", [](Netcdf_raster_file& raster) {
        raster.set_cf_projection_name("");
        // An empty name with two zero parallels is written as Mercator, and the object itself then
        // reports "mercator".
        raster.set_standard_parallels({Geometry::Latitude(0), Geometry::Latitude(0)});
        raster.set_longitude_of_central_meridian(Geometry::Longitude(0));
        raster.set_latitude_of_projection_origin(Geometry::Latitude(0));
        raster.set_grid_mapping_variable("ProjectionCoordinateSystem");
    });
    EXPECT_EQ(unnamed_mercator.get_cf_projection_name(), "mercator");
    const std::string mercator = ncdump("-h", directory / "unnamed_mercator.nc");
    // The default earth radius appears as 6370000, and the ESRI text is checked only as far as its
    // leading "PROJCS[".
    EXPECT_NE(mercator.find("\tchar ProjectionCoordinateSystem ;\n"
                            "\t\tProjectionCoordinateSystem:grid_mapping_name = \"mercator\" ;\n"
                            "\t\tProjectionCoordinateSystem:transform_name = \"mercator\" ;\n"
                            "\t\tProjectionCoordinateSystem:longitude_of_projection_origin = 0. ;\n"
                            "\t\tProjectionCoordinateSystem:standard_parallel = 0., 0. ;\n"
                            "\t\tProjectionCoordinateSystem:false_northing = 0. ;\n"
                            "\t\tProjectionCoordinateSystem:false_easting = 0. ;\n"
                            "\t\tProjectionCoordinateSystem:earth_radius = 6370000. ;\n"
                            "\t\tProjectionCoordinateSystem:_CoordinateTransformType = \"Projection\" ;\n"
                            "\t\tProjectionCoordinateSystem:_CoordinateAxes = \"y x\" ;\n"
                            "\t\tProjectionCoordinateSystem:esri_pe_string = \"PROJCS["),
              std::string::npos)
        << mercator;
    // The data variable, "value", points at the renamed grid_mapping variable.
    EXPECT_NE(mercator.find("value:grid_mapping = \"ProjectionCoordinateSystem\""), std::string::npos);
    EXPECT_NE(mercator.find("value:proj4 = \"+proj=merc "), std::string::npos);

    write_projection(directory, "latlon", [](Netcdf_raster_file& raster) {
        raster.set_cf_projection_name("latitude_longitude");
        raster.set_x_dimension_name("lon");
        raster.set_y_dimension_name("lat");
    });
    const std::string latlon = ncdump("-h", directory / "latlon.nc");
    // A latitude_longitude grid keeps the Lambert_Conformal variable name but gets WGS84 datum
    // attributes. Its axes follow the renamed dimensions, and both the ESRI and Proj4 texts are
    // empty.
    EXPECT_NE(latlon.find("\tchar Lambert_Conformal ;\n"
                          "\t\tLambert_Conformal:grid_mapping_name = \"latitude_longitude\" ;\n"
                          "\t\tLambert_Conformal:transform_name = \"latitude_longitude\" ;\n"
                          "\t\tLambert_Conformal:longitude_of_prime_meridian = 0. ;\n"
                          "\t\tLambert_Conformal:semi_major_axis = 6378137. ;\n"
                          "\t\tLambert_Conformal:semi_minor_axis = 6356752.314245 ;\n"
                          "\t\tLambert_Conformal:inverse_flattening = 298.257223563 ;\n"
                          "\t\tLambert_Conformal:horizontal_datum = \"WGS84\" ;\n"
                          "\t\tLambert_Conformal:_CoordinateTransformType = \"Projection\" ;\n"
                          "\t\tLambert_Conformal:_CoordinateAxes = \"lat lon\" ;\n"
                          "\t\tLambert_Conformal:esri_pe_string = \"\" ;\n"),
              std::string::npos)
        << latlon;
    EXPECT_NE(latlon.find("value:proj4 = \"\""), std::string::npos);

    Scratch_directory other;
    const Thrown caught = expect_failure([&] {
        write_projection(other, "no_parallels", [](Netcdf_raster_file& raster) {
            raster.set_cf_projection_name("");
            raster.set_standard_parallels({});
        });
    });
    EXPECT_EQ(caught.body, "Lambert Conformal Conic standard parallels have not been defined");
    // The failed write leaves no file, temporary or otherwise, in the directory.
    EXPECT_TRUE(listing(other.path()).empty());
}

TEST(RasterProjection, WrittenRasterReadsBackWithItsGridAndProjection)
{
    Scratch_directory directory;
    const auto written = write_projection(directory, "lambert", [](Netcdf_raster_file& raster) {
        raster.set_number_of_rows(3);
        raster.set_number_of_columns(2);
        raster.set_benchmark_x_axis_coordinate(500);
        raster.set_benchmark_y_axis_coordinate(1500);
        raster.set_false_easting(250);
        raster.set_false_northing(-750);
        raster.set_standard_parallels({Geometry::Latitude(35)});
    });
    Netcdf_raster_file input(directory / "lambert.nc", "value");
    EXPECT_TRUE(input.grids_align(written));
    EXPECT_EQ(input.get_standard_parallel2().get_degrees(), 35);
    EXPECT_EQ(input.create_proj4_string(), written.create_proj4_string());
    // With 3 rows and 2 columns from benchmark (500, 1500), the dump shows a cell spacing of 1000.
    // The y values fall 1500, 500, -500 and the x values run 500, 1500.
    EXPECT_NE(ncdump("-v y,x", directory / "lambert.nc").find(" y = 1500, 500, -500 ;\n\n x = 500, 1500 ;"),
              std::string::npos);
}

TEST(RasterProjection, BuiltInModelGridsBySize)
{
    // Expected settings for each grid size that set_default_wrfhydro_projection knows.
    const struct {
        int rows;
        int columns;
        double resolution;
        double parallel1;
        double parallel2;
        double meridian;
        double origin;
        double x;
        double y;
    } grids[] = {
        {15360, 18432, 250, 30, 60, -97, 40.0000076294, -2303875, -1919875},
        {3840, 4608, 1000, 30, 60, -97, 40.0000076294, -2303501, -1919500.125},
        {390, 590, 1000, 10, 30, -157.42, 20.6, -294500.46875, -194499.921875},
    };
    for (const auto& grid : grids) {
        SCOPED_TRACE(grid.rows);
        Netcdf_raster_file raster;
        raster.set_number_of_rows(grid.rows);
        raster.set_number_of_columns(grid.columns);
        // These preset values are all overwritten: the later checks expect column 0, south to
        // north and false easting 0.
        raster.set_north_to_south(true);
        raster.set_benchmark_column(3);
        raster.set_false_easting(12);
        raster.set_default_wrfhydro_projection();
        EXPECT_EQ(raster.get_cf_projection_name(), "lambert_conformal_conic");
        EXPECT_EQ(raster.get_x_axis_resolution(), grid.resolution);
        EXPECT_EQ(raster.get_y_axis_resolution(), grid.resolution);
        EXPECT_EQ(raster.get_standard_parallel1().get_degrees(), grid.parallel1);
        EXPECT_EQ(raster.get_standard_parallel2().get_degrees(), grid.parallel2);
        EXPECT_EQ(raster.get_longitude_of_central_meridian().get_degrees(), grid.meridian);
        EXPECT_EQ(raster.get_latitude_of_projection_origin().get_degrees(), grid.origin);
        EXPECT_EQ(raster.get_benchmark_x_axis_coordinate(), grid.x);
        EXPECT_EQ(raster.get_benchmark_y_axis_coordinate(), grid.y);
        EXPECT_EQ(raster.get_benchmark_column(), 0);
        EXPECT_FALSE(raster.get_north_to_south());
        EXPECT_EQ(raster.get_false_easting(), 0);
        EXPECT_EQ(raster.get_earth_radius(), 6370000);
    }
    // Swapping the rows and columns of the 3840 by 4608 grid gives an unknown size. The message
    // names the data file path.
    Netcdf_raster_file unknown;
    unknown.set_data_file_pathname("/data/land.nc");
    unknown.set_number_of_rows(4608);
    unknown.set_number_of_columns(3840);
    EXPECT_EQ(expect_failure([&] { unknown.set_default_wrfhydro_projection(); }).body,
              "Unknown geographical location for /data/land.nc");
}
