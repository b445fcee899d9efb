/*
 * Checks what Netcdf_raster_file reads from a file's header. A table of Header_case entries, each
 * naming a fixture or holding inline CDL that is built into a file, runs as one parameterised test
 * per entry and compares only the getters the entry fills in. The entries cover
 * latitude-longitude, Lambert and Mercator grids, grids recognised by their size, and a grid
 * placed by its coordinate variables. Further tests check the message and call trace of each
 * refused header, read_header with a path on a blank or already-used object, switching to a second
 * variable of the same file, and copying a header into an output.
 */
#include "gridded_netcdf/netcdf_raster_file.h"

#include "netcdf_test_support.h"
#include "raster_test_support.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace test_support;

using Strings = std::vector<std::string>;

namespace {

// What one raster's header must read as; an expectation left empty is not
// checked for that raster.
struct Header_case {
    // Becomes the parameterised test's name, so it must stay a valid test name: letters, digits
    // and underscores.
    const char* name;
    const char* fixture;   // testdata/<fixture>.cdl, or
    std::string cdl = {};  // this text when no fixture is named
    // The variable whose header the constructor reads.
    const char* variable;

    std::optional<std::string> variable_name = {};
    std::optional<std::string> cf_projection_name = {};
    std::optional<std::string> grid_mapping_variable = {};
    // The standard parallels and the angles below are compared in degrees.
    std::optional<double> standard_parallel1 = {};
    std::optional<double> standard_parallel2 = {};
    std::optional<double> central_meridian = {};
    std::optional<double> origin_latitude = {};
    std::optional<double> earth_radius = {};
    std::optional<double> false_easting = {};
    std::optional<double> false_northing = {};

    std::optional<Data_type> data_type = {};
    std::optional<double> no_data_value = {};
    std::optional<std::string> data_units = {};
    std::optional<std::string> description = {};
    std::optional<std::string> cell_methods = {};
    std::optional<std::string> standard_name = {};
    std::optional<double> scale_factor = {};
    std::optional<double> add_offset = {};

    std::optional<std::string> x_dimension = {};
    std::optional<std::string> y_dimension = {};
    std::optional<std::string> time_dimension = {};
    std::optional<int> columns = {};
    std::optional<int> rows = {};
    // Benchmarks and resolutions are compared with exact double equality, so values such as
    // -1919500.125 must match to the last bit.
    std::optional<double> benchmark_x = {};
    std::optional<double> benchmark_y = {};
    std::optional<double> x_resolution = {};
    std::optional<double> y_resolution = {};
    std::optional<bool> north_to_south = {};

    // Times are compared as text of the form 2015-06-01 00:00:00.
    std::optional<Strings> datetimes = {};
    std::optional<int> number_of_times = {};
    std::optional<int> time_interval_seconds = {};
    std::optional<Strings> datetimes_bounds = {};
    std::optional<std::string> reference_time_variable = {};
    std::optional<Strings> reference_datetimes = {};
    std::optional<std::string> reference_time_dimension = {};
    std::optional<int> number_of_reference_times = {};
    std::optional<int> reference_time_interval_seconds = {};

    // The projection texts must match exactly, trailing space included.
    std::optional<std::string> proj4 = {};
    std::optional<std::string> esri_pe = {};
};

// Named by the case alone in test names and messages.
void PrintTo(const Header_case& c, std::ostream* out)
{
    *out << c.name;
}

// Asks only for what the case expects: some getters throw where the raster
// has no such value (a latitude-longitude grid has no standard parallels).
template <typename Expected, typename Getter>
void expect(const char* what, const std::optional<Expected>& expected, Getter actual)
{
    if (expected) {
        // The label says which item differed, because the cases share one test body.
        EXPECT_EQ(actual(), *expected) << what;
    }
}

// A grid without grid mapping whose size is no model grid's, but whose
// coordinate variables give its place: y falling from 9000, x falling from
// -7000, both by 500.
std::string grid_of_coordinate_variables()
{
    // The dimension sizes 390 and 590 match no size the reader knows, so only the coordinate
    // variables can place this grid.
    std::string cdl = "netcdf g { dimensions: y = 390 ; x = 590 ; variables: double y(y) ; double x(x) ;"
                      " float v(y, x) ; v:units = \"\" ; v:_FillValue = -1.f ; data: y = ";
    // The separator goes before every entry but the first: row 0 adds "9000", row 1 adds ", 8500",
    // and row 389 ends at -185500.
    for (int row = 0; row < 390; ++row) cdl += (row ? ", " : "") + std::to_string(9000 - 500 * row);
    cdl += " ; x = ";
    // x runs from -7000 down to -7000 - 500 * 589 = -301500.
    for (int column = 0; column < 590; ++column) cdl += (column ? ", " : "") + std::to_string(-7000 - 500 * column);
    return cdl + " ; }";
}

// C++20 designated initialisers must follow the declaration order, so a new field or case must
// keep the fields in the struct's order. For example, the national grid entry is 4608 columns by
// 3840 rows. The coordinate-variable entry expects the first y and x values, 9000 and -7000, as
// the benchmark. Its x resolution is -500 because x falls.
const Header_case header_cases[] = {
    {
        .name = "LatitudeLongitudeRasterWithGridMappingVariable",
        .fixture = "raster_latitude_longitude",
        .variable = "precipitation",
        .variable_name = "precipitation",
        .cf_projection_name = "latitude_longitude",
        .grid_mapping_variable = "crs",
        .data_type = Data_type::float32,
        .no_data_value = -9999,
        .data_units = "mm",
        .description = "precipitation amount",
        .cell_methods = "time: sum",
        .standard_name = "",
        .scale_factor = 1,
        .add_offset = 0,
        .x_dimension = "lon",
        .y_dimension = "lat",
        .time_dimension = "time",
        .columns = 4,
        .rows = 3,
        .benchmark_x = -100,
        .benchmark_y = 45.5,
        .x_resolution = 0.25,
        .y_resolution = 0.25,
        .north_to_south = true,
        .datetimes = Strings{"2015-06-01 00:00:00", "2015-06-02 00:00:00"},
        .number_of_times = 2,
        .time_interval_seconds = 3600,
        .datetimes_bounds = Strings{},
        // Valid times without a reference-time variable: the base date stands in.
        .reference_datetimes = Strings{"2015-06-01 00:00:00"},
        .reference_time_dimension = "reference_time",
        .number_of_reference_times = 1,
        .proj4 = "",
        .esri_pe = "",
    },
    {
        .name = "LambertRasterWithPackingBoundsAndBothReferenceTimeVariables",
        .fixture = "raster_lambert",
        .variable = "streamflow",
        .cf_projection_name = "lambert_conformal_conic",
        .standard_parallel1 = 30,
        .standard_parallel2 = 60,
        .central_meridian = -97,
        .origin_latitude = 40.0000076294,
        .earth_radius = 6370000,
        .data_type = Data_type::int16,
        .no_data_value = -32767,
        .description = "river flow",
        .standard_name = "water_volume_transport_in_river_channel",
        .scale_factor = 0.01,
        .time_dimension = "valid_time",
        .benchmark_x = -2303500,
        .benchmark_y = -1919500,
        .x_resolution = 1000,
        .y_resolution = 1000,
        .north_to_south = false,
        .datetimes = Strings{"2020-01-01 07:00:00"},
        .time_interval_seconds = 60,
        .datetimes_bounds = Strings{"2020-01-01 06:00:00", "2020-01-01 07:00:00"},
        // "forecast_reference_time" wins over "reference_time" when no name was set.
        .reference_time_variable = "forecast_reference_time",
        .reference_datetimes = Strings{"2020-01-01 06:00:00"},
        .reference_time_interval_seconds = 3600,
        .proj4 = "+proj=lcc +lat_1=30 +lat_2=60 +lat_0=40.0000076294 +lon_0=-97 +x_0=0 +y_0=0 +a=6370000 "
                 "+b=6370000 +units=m +no_defs ",
    },
    {
        .name = "TwoDimensionalMercatorRasterWithTimeDimensionAndGlobalMissingValue",
        .fixture = "raster_mercator",
        .variable = "land_mask",
        .cf_projection_name = "mercator",
        .standard_parallel1 = 20,
        .standard_parallel2 = 20,
        // A Mercator grid mapping's central meridian is not read.
        .central_meridian = 0,
        .false_easting = 500,
        .false_northing = -250,
        .data_type = Data_type::int8,
        .no_data_value = -9999,
        .description = "",
        .x_dimension = "easting",
        .y_dimension = "northing",
        .time_dimension = "time",
        .y_resolution = 2000,
        .north_to_south = false,
        .datetimes = Strings{"2021-03-04 06:06:07"},
        .time_interval_seconds = 1,
        .reference_datetimes = Strings{"2021-03-04 05:06:07"},
        .proj4 = "+proj=merc +a=6378137 +b=6378137 +lat_ts=0.0 +lon_0=0 +x_0=500 +y_0=-250 +k=1.0  +units=m "
                 "+nadgrids=@null +wktext +no_defs ",
        .esri_pe = "PROJCS[\"WGS_1984_Web_Mercator_Auxiliary_Sphere\",GEOGCS[\"GCS_WGS_1984\",DATUM["
                   "\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],PRIMEM[\"Greenwich\",0.0],"
                   "UNIT[\"Degree\",0.0174532925199433]],PROJECTION[\"Mercator_Auxiliary_Sphere\"],PARAMETER["
                   "\"False_Easting\",500],PARAMETER[\"False_Northing\",-250],PARAMETER[\"Central_Meridian\",0],"
                   "PARAMETER[\"Standard_Parallel_1\",20],PARAMETER[\"Auxiliary_Sphere_Type\",0.0],UNIT[\"Meter\","
                   "1.0]]",
    },
    {
        .name = "ModelGridWithoutGridMappingIsRecognisedBySize",
        // "crs" is named by the raster but absent from the file.
        .fixture = "raster_model_grid",
        .variable = "SOILSAT",
        .cf_projection_name = "lambert_conformal_conic",
        .standard_parallel1 = 10,
        .standard_parallel2 = 30,
        .central_meridian = -157.42,
        .origin_latitude = 20.6,
        .time_dimension = "",
        .benchmark_x = -294500.46875,
        .benchmark_y = -194499.921875,
        .north_to_south = false,
        .number_of_times = 0,
        .reference_datetimes = Strings{},
        .esri_pe = "PROJCS[\"Sphere_Lambert_Conformal_Conic\",GEOGCS[\"GCS_Sphere\",DATUM[\"D_Sphere\",SPHEROID["
                   "\"Sphere\",6370000,0.0]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]],"
                   "PROJECTION[\"Lambert_Conformal_Conic\"],PARAMETER[\"false_easting\",0],PARAMETER["
                   "\"false_northing\",0],PARAMETER[\"central_meridian\",-157.42],PARAMETER["
                   "\"standard_parallel_1\",10],PARAMETER[\"standard_parallel_2\",30],PARAMETER["
                   "\"latitude_of_origin\",20.6],UNIT[\"Meter\",1.0]];-35691800 -29075200 126180232.640845;-100000 "
                   "10000;-100000 10000;0.001;0.001;0.001;IsHighPrecision",
    },
    {
        .name = "NationalGridFromItsSizeWithoutAnyTimeVariable",
        .fixture = "raster_national_grid",
        .variable = "SNOWH",
        .earth_radius = 6370000,
        .columns = 4608,
        .rows = 3840,
        .benchmark_x = -2303501,
        .benchmark_y = -1919500.125,
        .x_resolution = 1000,
        .number_of_times = 0,
        .proj4 = "+proj=lcc +lat_1=30 +lat_2=60 +lat_0=40.0000076294 +lon_0=-97 +x_0=0 +y_0=0 +a=6370000 "
                 "+b=6370000 +units=m +no_defs ",
    },
    {
        .name = "CoordinateVariablesOverrideTheBuiltInGrid",
        .fixture = nullptr,
        .cdl = grid_of_coordinate_variables(),
        .variable = "v",
        .cf_projection_name = "lambert_conformal_conic",
        .earth_radius = 6370000,
        .benchmark_x = -7000,
        .benchmark_y = 9000,
        .x_resolution = -500,  // kept as stored, not made positive
        .y_resolution = 500,
        .north_to_south = true,
    },
};

// An empty fixture: TestWithParam supplies GetParam for each table entry.
class Raster_header : public testing::TestWithParam<Header_case> {};

}  // namespace

TEST_P(Raster_header, ReadsAsExpected)
{
    const Header_case& c = GetParam();
    Scratch_directory directory;
    // Files built from inline CDL are all named g; each case has its own directory, so no two
    // collide.
    const std::string path = c.fixture ? build_fixture(c.fixture, directory) : build_cdl(c.cdl, "g", directory);
    // The constructor reads the header, so a header the reader refuses fails the case here, before
    // any comparison.
    Netcdf_raster_file raster(path, c.variable);

    expect("variable name", c.variable_name, [&] { return raster.get_variable_name(); });
    expect("CF projection name", c.cf_projection_name, [&] { return raster.get_cf_projection_name(); });
    expect("grid mapping variable", c.grid_mapping_variable, [&] { return raster.get_grid_mapping_variable(); });
    // The getter is inside the lambda, so a case that leaves this unset never calls a getter that
    // could throw.
    expect("standard parallel 1", c.standard_parallel1, [&] { return raster.get_standard_parallel1().get_degrees(); });
    expect("standard parallel 2", c.standard_parallel2, [&] { return raster.get_standard_parallel2().get_degrees(); });
    expect("central meridian", c.central_meridian,
           [&] { return raster.get_longitude_of_central_meridian().get_degrees(); });
    expect("origin latitude", c.origin_latitude,
           [&] { return raster.get_latitude_of_projection_origin().get_degrees(); });
    expect("earth radius", c.earth_radius, [&] { return raster.get_earth_radius(); });
    expect("false easting", c.false_easting, [&] { return raster.get_false_easting(); });
    expect("false northing", c.false_northing, [&] { return raster.get_false_northing(); });

    expect("data type", c.data_type, [&] { return raster.get_data_type(); });
    expect("no-data value", c.no_data_value, [&] { return raster.get_no_data_value(); });
    expect("units", c.data_units, [&] { return raster.get_data_units(); });
    expect("description", c.description, [&] { return raster.get_description(); });
    expect("cell methods", c.cell_methods, [&] { return raster.get_cell_methods(); });
    expect("standard name", c.standard_name, [&] { return raster.get_standard_name(); });
    expect("scale factor", c.scale_factor, [&] { return raster.get_scale_factor(); });
    expect("add offset", c.add_offset, [&] { return raster.get_add_offset(); });

    expect("x dimension", c.x_dimension, [&] { return raster.get_x_dimension_name(); });
    expect("y dimension", c.y_dimension, [&] { return raster.get_y_dimension_name(); });
    expect("time dimension", c.time_dimension, [&] { return raster.get_time_dimension_name(); });
    expect("columns", c.columns, [&] { return raster.get_number_of_columns(); });
    expect("rows", c.rows, [&] { return raster.get_number_of_rows(); });
    expect("benchmark x", c.benchmark_x, [&] { return raster.get_benchmark_x_axis_coordinate(); });
    expect("benchmark y", c.benchmark_y, [&] { return raster.get_benchmark_y_axis_coordinate(); });
    expect("x resolution", c.x_resolution, [&] { return raster.get_x_axis_resolution(); });
    expect("y resolution", c.y_resolution, [&] { return raster.get_y_axis_resolution(); });
    expect("north to south", c.north_to_south, [&] { return raster.get_north_to_south(); });

    // Converted with texts so that the list compares against the case's strings.
    expect("valid times", c.datetimes, [&] { return texts(raster.get_datetimes()); });
    expect("number of times", c.number_of_times, [&] { return raster.get_number_of_times(); });
    expect("time interval", c.time_interval_seconds, [&] { return raster.get_time_interval_seconds(); });
    expect("time bounds", c.datetimes_bounds, [&] { return texts(raster.get_datetimes_bounds()); });
    expect("reference time variable", c.reference_time_variable,
           [&] { return raster.get_reference_time_variable_name(); });
    expect("reference times", c.reference_datetimes, [&] { return texts(raster.get_reference_datetimes()); });
    expect("reference time dimension", c.reference_time_dimension,
           [&] { return raster.get_reference_time_dimension_name(); });
    expect("number of reference times", c.number_of_reference_times,
           [&] { return raster.get_number_of_reference_times(); });
    expect("reference time interval", c.reference_time_interval_seconds,
           [&] { return raster.get_reference_time_interval_seconds(); });

    // Built from the header read above, not read from the file.
    expect("proj4 text", c.proj4, [&] { return raster.create_proj4_string(); });
    expect("ESRI PE text", c.esri_pe, [&] { return raster.create_esri_pe_string(); });
}

// Each instance is named after its case, instead of by its index.
INSTANTIATE_TEST_SUITE_P(Rasters, Raster_header, testing::ValuesIn(header_cases),
                         [](const testing::TestParamInfo<Header_case>& tested) { return tested.param.name; });

namespace {

// One header the reader must refuse.
struct Refusal {
    const char* name;
    const char* cdl;
    const char* variable;
    // A prefix of the message; the rest, such as the path, may vary.
    const char* expected_start;
    // Whether the message must also contain the file's path.
    bool names_path;
};

}  // namespace

TEST(RasterHeader, RefusedHeadersNameWhatIsWrong)
{
    // Each CDL text differs from an acceptable header in one point. For example, unknown_size has
    // 3841 rows by 4608 columns, one row more than the national grid, so no known grid matches its
    // size.
    const Refusal cases[] = {
        {"unknown_size",
         "netcdf unknown_size { dimensions: y = 3841 ; x = 4608 ; variables: float v(y, x) ; v:units = \"m\" ;"
         " v:_FillValue = -1.f ; }",
         "v", "Unknown geographical location for ", true},
        {"one_dimension",
         "netcdf one_dimension { dimensions: x = 2 ; variables: float v(x) ; v:units = \"m\" ; v:_FillValue = 1.f ; }",
         "v", "Unsupported number of dimensions for variable v in ", true},
        {"no_units",
         "netcdf no_units { dimensions: y = 1 ; x = 1 ; variables: float v(y, x) ; v:_FillValue = 1.f ; }", "v",
         "Netcdf error occurred for file ", true},
        {"no_no_data", "netcdf no_no_data { dimensions: y = 1 ; x = 1 ; variables: float v(y, x) ; v:units = \"m\" ; }",
         "v", "The _FillValue or missing_value attribute is not present for variable v in ", true},
        {"multi_valued_missing",
         "netcdf multi_valued_missing { dimensions: y = 1 ; x = 1 ; variables: float v(y, x) ; v:units = \"m\" ;"
         " v:missing_value = -1.f, -2.f ; }",
         "v", "Attribute missing_value in ", true},
        {"time_without_variable",
         "netcdf time_without_variable { dimensions: time = 1 ; y = 1 ; x = 1 ; variables: char crs ;"
         " crs:grid_mapping_name = \"latitude_longitude\" ; float v(y, x) ; v:units = \"m\" ; v:_FillValue = 1.f ;"
         " v:grid_mapping = \"crs\" ; }",
         "v", "Time variable 'time' does not have the same first dimension as the data variable", false},
        {"polar",
         "netcdf polar { dimensions: y = 1 ; x = 1 ; variables: char crs ; crs:grid_mapping_name ="
         " \"polar_stereographic\" ; float v(y, x) ; v:units = \"m\" ; v:_FillValue = 1.f ; v:grid_mapping = \"crs\" ;"
         " }",
         "v", "Unsupported CF projection name \"polar_stereographic\"", false},
        {"empty_mapping_name",
         "netcdf empty_mapping_name { dimensions: y = 1 ; x = 1 ; variables: char crs ; crs:grid_mapping_name = \"\" ;"
         " float v(y, x) ; v:units = \"m\" ; v:_FillValue = 1.f ; v:grid_mapping = \"crs\" ; }",
         "v", "Unsupported projection \"\"", false},
        {"empty_coordinate",
         "netcdf empty_coordinate { dimensions: y = UNLIMITED ; x = 1 ; variables: char crs ;"
         " crs:grid_mapping_name = \"latitude_longitude\" ; double y(y) ; float v(y, x) ; v:units = \"m\" ;"
         " v:_FillValue = 1.f ; v:grid_mapping = \"crs\" ; }",
         "v", "Coordinate variable y in ", true},
        {"two_dimensional_coordinate",
         "netcdf two_dimensional_coordinate { dimensions: y = 1 ; x = 1 ; variables: char crs ;"
         " crs:grid_mapping_name = \"latitude_longitude\" ; double x(y, x) ; float v(y, x) ; v:units = \"m\" ;"
         " v:_FillValue = 1.f ; v:grid_mapping = \"crs\" ; }",
         "v", "Unsupported number of dimensions for variable x in ", true},
        {"absent_variable", "netcdf absent_variable { dimensions: x = 1 ; variables: int other(x) ; }", "v",
         "Variable v was not found in ", true},
    };
    for (const auto& refusal : cases) {
        SCOPED_TRACE(refusal.name);
        Scratch_directory directory;
        const std::string path = build_cdl(refusal.cdl, refusal.name, directory);
        // The raster lives only inside the lambda; only the throw is examined.
        const Thrown caught = expect_failure([&] { Netcdf_raster_file raster(path, refusal.variable); });
        // rfind with position 0 can match only at the start, so the message must begin with the
        // expected prefix.
        EXPECT_EQ(caught.body.rfind(refusal.expected_start, 0), 0u) << caught.body;
        if (refusal.names_path) {
            EXPECT_NE(caught.body.find(path), std::string::npos);
        }
        const auto trace = caught.trace;
        // ASSERT stops this case before the trace is indexed when fewer than two entries came
        // back.
        ASSERT_GE(trace.size(), 2u);
        // Outermost first: the constructor, then the read_header it calls.
        EXPECT_EQ(trace[0], "Netcdf_raster_file::Netcdf_raster_file");
        EXPECT_EQ(trace[1], "Netcdf_raster_file::read_header");
    }
}

TEST(RasterHeader, ReadHeaderWithPathOpensClosesAgainOnFailureAndReopensItsOwnPath)
{
    Scratch_directory directory;
    const std::string lambert = build_fixture("raster_lambert", directory);
    const std::string mercator = build_fixture("raster_mercator", directory);

    Netcdf_raster_file raster;
    // A blank object given a path and an absent variable throws.
    const Thrown caught = expect_failure([&] { raster.read_header(lambert, "absent"); });
    EXPECT_EQ(caught.body, "Variable absent was not found in " + lambert);
    // read_header appears twice because the call taking a path leads to a second read_header.
    EXPECT_EQ(caught.trace, (Strings{"Netcdf_raster_file::read_header", "Netcdf_raster_file::read_header"}));
    // The failed read leaves the object closed again.
    EXPECT_TRUE(raster.is_closed());

    // A closed object that holds a path reopens that path and ignores the argument.
    raster.read_header(mercator, "streamflow");
    // The object still holds the lambert path, so it reopens that path and reads streamflow there.
    EXPECT_EQ(raster.get_data_file_pathname(), lambert);
    EXPECT_EQ(raster.get_variable_name(), "streamflow");

    Netcdf_raster_file never_opened;
    // A blank object with no path cannot read a header by variable name alone.
    const Thrown closed = expect_failure([&] { never_opened.read_header("streamflow"); });
    EXPECT_NE(closed.body.find("must first be opened"), std::string::npos);
}

TEST(RasterHeader, SecondVariableOfTheSameFileReplacesTheHeaderAndTheCachedRows)
{
    Scratch_directory directory;
    // Two int variables on a 4 by 2 grid, both stored in 2 by 2 chunks, so rows 0 and 1 share a
    // chunk.
    const std::string path = build_cdl(
        "netcdf two { dimensions: y = 4 ; x = 2 ; variables: char crs ; crs:grid_mapping_name = \"latitude_longitude\" ;"
        " int a(y, x) ; a:units = \"m\" ; a:_FillValue = -1 ; a:grid_mapping = \"crs\" ; a:_Storage = \"chunked\" ;"
        " a:_ChunkSizes = 2, 2 ; int b(y, x) ; b:units = \"s\" ; b:_FillValue = -2 ; b:grid_mapping = \"crs\" ;"
        " b:_Storage = \"chunked\" ; b:_ChunkSizes = 2, 2 ;"
        " data: a = 1, 2, 3, 4, 5, 6, 7, 8 ; b = 10, 20, 30, 40, 50, 60, 70, 80 ; }",
        "two", directory);
    Netcdf_raster_file raster(path, "a");
    // Reading row 0 of a comes before the switch, so a's rows have been read before b's header
    // replaces a's.
    EXPECT_EQ(raster.read_row(0, 0), (std::vector<double>{1, 2}));
    raster.read_header("b");
    EXPECT_EQ(raster.get_data_units(), "s");
    EXPECT_EQ(raster.get_no_data_value(), -2);
    // Row 1 shares a chunk with row 0, so rows kept from a would give 3, 4; the read must give b's
    // 30, 40.
    EXPECT_EQ(raster.read_row(0, 1), (std::vector<double>{30, 40}));
}

TEST(RasterHeader, CopiedHeaderCarriesEverythingButCellMethods)
{
    Scratch_directory directory;
    Netcdf_raster_file input(build_fixture("raster_latitude_longitude", directory), "precipitation");
    Netcdf_raster_file output;
    // Copying the header neither opens a file nor sets a path: the output stays closed, as the
    // checks below require.
    output.copy_header_contents_from(input);

    EXPECT_TRUE(output.is_closed());
    EXPECT_EQ(output.get_data_file_pathname(), "");
    // The copy must match the input in both alignment checks.
    EXPECT_TRUE(output.aligns_with(input));
    EXPECT_TRUE(output.grids_align(input));
    EXPECT_EQ(output.get_variable_name(), "precipitation");
    EXPECT_EQ(output.get_description(), "precipitation amount");
    // Cell methods alone are not carried: the input's "time: sum" becomes empty.
    EXPECT_EQ(output.get_cell_methods(), "");
    EXPECT_EQ(output.get_grid_mapping_variable(), "crs");
    EXPECT_EQ(output.get_x_dimension_name(), "lon");
    EXPECT_EQ(output.get_time_dimension_name(), "time");
    EXPECT_EQ(texts(output.get_datetimes()), texts(input.get_datetimes()));
    EXPECT_EQ(output.get_number_of_times(), 2);
    EXPECT_EQ(texts(output.get_reference_datetimes()), texts(input.get_reference_datetimes()));
    EXPECT_EQ(output.get_time_interval_seconds(), 3600);
    // The time items and the start date match the input's.
    EXPECT_EQ(output.get_start_date(), input.get_start_date());
}
