#include "gridded_netcdf/netcdf_raster_file.h"

#include "netcdf_test_support.h"
#include "raster_test_support.h"

#include <gtest/gtest.h>

using namespace test_support;

using Strings = std::vector<std::string>;

TEST(RasterHeader, LatitudeLongitudeRasterWithGridMappingVariable)
{
    Scratch_directory directory;
    const std::string path = build_fixture("raster_latitude_longitude", directory);
    Netcdf_raster_file raster(path, "precipitation");

    EXPECT_EQ(raster.get_variable_name(), "precipitation");
    EXPECT_EQ(raster.get_cf_projection_name(), "latitude_longitude");
    EXPECT_EQ(raster.get_grid_mapping_variable(), "crs");
    EXPECT_EQ(raster.get_data_type(), Data_type::float32);
    EXPECT_EQ(raster.get_no_data_value(), -9999);
    EXPECT_EQ(raster.get_data_units(), "mm");
    EXPECT_EQ(raster.get_description(), "precipitation amount");
    EXPECT_EQ(raster.get_cell_methods(), "time: sum");
    EXPECT_EQ(raster.get_standard_name(), "");
    EXPECT_EQ(raster.get_scale_factor(), 1);
    EXPECT_EQ(raster.get_add_offset(), 0);
    EXPECT_EQ(raster.get_x_dimension_name(), "lon");
    EXPECT_EQ(raster.get_y_dimension_name(), "lat");
    EXPECT_EQ(raster.get_time_dimension_name(), "time");
    EXPECT_EQ(raster.get_number_of_columns(), 4);
    EXPECT_EQ(raster.get_number_of_rows(), 3);
    EXPECT_EQ(raster.get_benchmark_x_axis_coordinate(), -100);
    EXPECT_EQ(raster.get_benchmark_y_axis_coordinate(), 45.5);
    EXPECT_EQ(raster.get_x_axis_resolution(), 0.25);
    EXPECT_EQ(raster.get_y_axis_resolution(), 0.25);
    EXPECT_TRUE(raster.get_north_to_south());
    EXPECT_EQ(texts(raster.get_datetimes()), (Strings{"2015-06-01 00:00:00", "2015-06-02 00:00:00"}));
    EXPECT_EQ(raster.get_number_of_times(), 2);
    EXPECT_EQ(raster.get_time_interval_seconds(), 3600);
    EXPECT_TRUE(raster.get_datetimes_bounds().empty());
    // Valid times without a reference-time variable: the base date stands in.
    EXPECT_EQ(texts(raster.get_reference_datetimes()), (Strings{"2015-06-01 00:00:00"}));
    EXPECT_EQ(raster.get_reference_time_dimension_name(), "reference_time");
    EXPECT_EQ(raster.get_number_of_reference_times(), 1);
    EXPECT_EQ(raster.create_proj4_string(), "");
    EXPECT_EQ(raster.create_esri_pe_string(), "");
}

TEST(RasterHeader, LambertRasterWithPackingBoundsAndBothReferenceTimeVariables)
{
    Scratch_directory directory;
    const std::string path = build_fixture("raster_lambert", directory);
    Netcdf_raster_file raster(path, "streamflow");

    EXPECT_EQ(raster.get_cf_projection_name(), "lambert_conformal_conic");
    EXPECT_EQ(raster.get_standard_parallel1().get_degrees(), 30);
    EXPECT_EQ(raster.get_standard_parallel2().get_degrees(), 60);
    EXPECT_EQ(raster.get_longitude_of_central_meridian().get_degrees(), -97);
    EXPECT_EQ(raster.get_latitude_of_projection_origin().get_degrees(), 40.0000076294);
    EXPECT_EQ(raster.get_earth_radius(), 6370000);
    EXPECT_EQ(raster.get_data_type(), Data_type::int16);
    EXPECT_EQ(raster.get_no_data_value(), -32767);
    EXPECT_EQ(raster.get_scale_factor(), 0.01);
    EXPECT_EQ(raster.get_description(), "river flow");
    EXPECT_EQ(raster.get_standard_name(), "water_volume_transport_in_river_channel");
    EXPECT_EQ(raster.get_time_dimension_name(), "valid_time");
    EXPECT_FALSE(raster.get_north_to_south());
    EXPECT_EQ(raster.get_benchmark_x_axis_coordinate(), -2303500);
    EXPECT_EQ(raster.get_benchmark_y_axis_coordinate(), -1919500);
    EXPECT_EQ(raster.get_x_axis_resolution(), 1000);
    EXPECT_EQ(raster.get_y_axis_resolution(), 1000);
    EXPECT_EQ(texts(raster.get_datetimes()), (Strings{"2020-01-01 07:00:00"}));
    EXPECT_EQ(raster.get_time_interval_seconds(), 60);
    EXPECT_EQ(texts(raster.get_datetimes_bounds()), (Strings{"2020-01-01 06:00:00", "2020-01-01 07:00:00"}));
    // "forecast_reference_time" wins over "reference_time" when no name was set.
    EXPECT_EQ(raster.get_reference_time_variable_name(), "forecast_reference_time");
    EXPECT_EQ(texts(raster.get_reference_datetimes()), (Strings{"2020-01-01 06:00:00"}));
    EXPECT_EQ(raster.get_reference_time_interval_seconds(), 3600);
    EXPECT_EQ(raster.create_proj4_string(),
              "+proj=lcc +lat_1=30 +lat_2=60 +lat_0=40.0000076294 +lon_0=-97 +x_0=0 +y_0=0 +a=6370000 +b=6370000 "
              "+units=m +no_defs ");
}

TEST(RasterHeader, TwoDimensionalMercatorRasterWithTimeDimensionAndGlobalMissingValue)
{
    Scratch_directory directory;
    const std::string path = build_fixture("raster_mercator", directory);
    Netcdf_raster_file raster(path, "land_mask");

    EXPECT_EQ(raster.get_cf_projection_name(), "mercator");
    EXPECT_EQ(raster.get_standard_parallel1().get_degrees(), 20);
    EXPECT_EQ(raster.get_standard_parallel2().get_degrees(), 20);
    // A Mercator grid mapping's central meridian is not read.
    EXPECT_EQ(raster.get_longitude_of_central_meridian().get_degrees(), 0);
    EXPECT_EQ(raster.get_false_easting(), 500);
    EXPECT_EQ(raster.get_false_northing(), -250);
    EXPECT_EQ(raster.get_data_type(), Data_type::int8);
    EXPECT_EQ(raster.get_no_data_value(), -9999);
    EXPECT_EQ(raster.get_description(), "");
    EXPECT_EQ(raster.get_x_dimension_name(), "easting");
    EXPECT_EQ(raster.get_y_dimension_name(), "northing");
    EXPECT_EQ(raster.get_time_dimension_name(), "time");
    EXPECT_FALSE(raster.get_north_to_south());
    EXPECT_EQ(raster.get_y_axis_resolution(), 2000);
    EXPECT_EQ(texts(raster.get_datetimes()), (Strings{"2021-03-04 06:06:07"}));
    EXPECT_EQ(raster.get_time_interval_seconds(), 1);
    EXPECT_EQ(texts(raster.get_reference_datetimes()), (Strings{"2021-03-04 05:06:07"}));
    EXPECT_EQ(raster.create_proj4_string(),
              "+proj=merc +a=6378137 +b=6378137 +lat_ts=0.0 +lon_0=0 +x_0=500 +y_0=-250 +k=1.0  +units=m "
              "+nadgrids=@null +wktext +no_defs ");
    EXPECT_EQ(raster.create_esri_pe_string(),
              "PROJCS[\"WGS_1984_Web_Mercator_Auxiliary_Sphere\",GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\","
              "SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\","
              "0.0174532925199433]],PROJECTION[\"Mercator_Auxiliary_Sphere\"],PARAMETER[\"False_Easting\",500],"
              "PARAMETER[\"False_Northing\",-250],PARAMETER[\"Central_Meridian\",0],PARAMETER[\"Standard_Parallel_1\","
              "20],PARAMETER[\"Auxiliary_Sphere_Type\",0.0],UNIT[\"Meter\",1.0]]");
}

TEST(RasterHeader, ModelGridWithoutGridMappingIsRecognisedBySize)
{
    Scratch_directory directory;
    // "crs" is named by the raster but absent from the file.
    const std::string path = build_fixture("raster_model_grid", directory);
    Netcdf_raster_file raster(path, "SOILSAT");

    EXPECT_EQ(raster.get_cf_projection_name(), "lambert_conformal_conic");
    EXPECT_EQ(raster.get_standard_parallel1().get_degrees(), 10);
    EXPECT_EQ(raster.get_standard_parallel2().get_degrees(), 30);
    EXPECT_EQ(raster.get_longitude_of_central_meridian().get_degrees(), -157.42);
    EXPECT_EQ(raster.get_latitude_of_projection_origin().get_degrees(), 20.6);
    EXPECT_EQ(raster.get_benchmark_x_axis_coordinate(), -294500.46875);
    EXPECT_EQ(raster.get_benchmark_y_axis_coordinate(), -194499.921875);
    EXPECT_FALSE(raster.get_north_to_south());
    EXPECT_EQ(raster.get_time_dimension_name(), "");
    EXPECT_EQ(raster.get_number_of_times(), 0);
    EXPECT_TRUE(raster.get_reference_datetimes().empty());
    EXPECT_EQ(raster.create_esri_pe_string(),
              "PROJCS[\"Sphere_Lambert_Conformal_Conic\",GEOGCS[\"GCS_Sphere\",DATUM[\"D_Sphere\",SPHEROID[\"Sphere\","
              "6370000,0.0]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]],PROJECTION["
              "\"Lambert_Conformal_Conic\"],PARAMETER[\"false_easting\",0],PARAMETER[\"false_northing\",0],"
              "PARAMETER[\"central_meridian\",-157.42],PARAMETER[\"standard_parallel_1\",10],PARAMETER["
              "\"standard_parallel_2\",30],PARAMETER[\"latitude_of_origin\",20.6],UNIT[\"Meter\",1.0]];-35691800 "
              "-29075200 126180232.640845;-100000 10000;-100000 10000;0.001;0.001;0.001;IsHighPrecision");
}

TEST(RasterHeader, NationalGridFromItsSizeWithoutAnyTimeVariable)
{
    Scratch_directory directory;
    const std::string path = build_fixture("raster_national_grid", directory);
    Netcdf_raster_file raster(path, "SNOWH");

    EXPECT_EQ(raster.get_number_of_rows(), 3840);
    EXPECT_EQ(raster.get_number_of_columns(), 4608);
    EXPECT_EQ(raster.get_x_axis_resolution(), 1000);
    EXPECT_EQ(raster.get_benchmark_x_axis_coordinate(), -2303501);
    EXPECT_EQ(raster.get_benchmark_y_axis_coordinate(), -1919500.125);
    EXPECT_EQ(raster.get_earth_radius(), 6370000);
    EXPECT_EQ(raster.create_proj4_string(),
              "+proj=lcc +lat_1=30 +lat_2=60 +lat_0=40.0000076294 +lon_0=-97 +x_0=0 +y_0=0 +a=6370000 +b=6370000 "
              "+units=m +no_defs ");
    EXPECT_EQ(raster.get_number_of_times(), 0);
}

TEST(RasterHeader, CoordinateVariablesOverrideTheBuiltInGrid)
{
    Scratch_directory directory;
    std::string cdl = "netcdf g { dimensions: y = 390 ; x = 590 ; variables: double y(y) ; double x(x) ;"
                      " float v(y, x) ; v:units = \"\" ; v:_FillValue = -1.f ; data: y = ";
    for (int row = 0; row < 390; ++row) cdl += (row ? ", " : "") + std::to_string(9000 - 500 * row);
    cdl += " ; x = ";
    for (int column = 0; column < 590; ++column) cdl += (column ? ", " : "") + std::to_string(-7000 - 500 * column);
    cdl += " ; }";
    Netcdf_raster_file raster(build_cdl(cdl, "g", directory), "v");

    EXPECT_EQ(raster.get_cf_projection_name(), "lambert_conformal_conic");
    EXPECT_EQ(raster.get_earth_radius(), 6370000);
    EXPECT_EQ(raster.get_benchmark_x_axis_coordinate(), -7000);
    EXPECT_EQ(raster.get_x_axis_resolution(), -500);  // kept as stored, not made positive
    EXPECT_EQ(raster.get_benchmark_y_axis_coordinate(), 9000);
    EXPECT_EQ(raster.get_y_axis_resolution(), 500);
    EXPECT_TRUE(raster.get_north_to_south());
}

namespace {

struct Refusal {
    const char* name;
    const char* cdl;
    const char* variable;
    const char* expected_start;
    bool names_path;
};

}  // namespace

TEST(RasterHeader, RefusedHeadersNameWhatIsWrong)
{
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
        const Thrown caught = expect_failure([&] { Netcdf_raster_file raster(path, refusal.variable); });
        EXPECT_EQ(caught.body.rfind(refusal.expected_start, 0), 0u) << caught.body;
        if (refusal.names_path) {
            EXPECT_NE(caught.body.find(path), std::string::npos);
        }
        const auto trace = caught.trace;
        ASSERT_GE(trace.size(), 2u);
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
    const Thrown caught = expect_failure([&] { raster.read_header(lambert, "absent"); });
    EXPECT_EQ(caught.body, "Variable absent was not found in " + lambert);
    EXPECT_EQ(caught.trace, (Strings{"Netcdf_raster_file::read_header", "Netcdf_raster_file::read_header"}));
    EXPECT_TRUE(raster.is_closed());

    // A closed object that holds a path reopens that path and ignores the argument.
    raster.read_header(mercator, "streamflow");
    EXPECT_EQ(raster.get_data_file_pathname(), lambert);
    EXPECT_EQ(raster.get_variable_name(), "streamflow");

    Netcdf_raster_file never_opened;
    const Thrown closed = expect_failure([&] { never_opened.read_header("streamflow"); });
    EXPECT_NE(closed.body.find("must first be opened"), std::string::npos);
}

TEST(RasterHeader, SecondVariableOfTheSameFileReplacesTheHeaderAndTheCachedRows)
{
    Scratch_directory directory;
    const std::string path = build_cdl(
        "netcdf two { dimensions: y = 4 ; x = 2 ; variables: char crs ; crs:grid_mapping_name = \"latitude_longitude\" ;"
        " int a(y, x) ; a:units = \"m\" ; a:_FillValue = -1 ; a:grid_mapping = \"crs\" ; a:_Storage = \"chunked\" ;"
        " a:_ChunkSizes = 2, 2 ; int b(y, x) ; b:units = \"s\" ; b:_FillValue = -2 ; b:grid_mapping = \"crs\" ;"
        " b:_Storage = \"chunked\" ; b:_ChunkSizes = 2, 2 ;"
        " data: a = 1, 2, 3, 4, 5, 6, 7, 8 ; b = 10, 20, 30, 40, 50, 60, 70, 80 ; }",
        "two", directory);
    Netcdf_raster_file raster(path, "a");
    EXPECT_EQ(raster.read_row(0, 0), (std::vector<double>{1, 2}));
    raster.read_header("b");
    EXPECT_EQ(raster.get_data_units(), "s");
    EXPECT_EQ(raster.get_no_data_value(), -2);
    EXPECT_EQ(raster.read_row(0, 1), (std::vector<double>{30, 40}));
}

TEST(RasterHeader, CopiedHeaderCarriesEverythingButCellMethods)
{
    Scratch_directory directory;
    Netcdf_raster_file input(build_fixture("raster_latitude_longitude", directory), "precipitation");
    Netcdf_raster_file output;
    output.copy_header_contents_from(input);

    EXPECT_TRUE(output.is_closed());
    EXPECT_EQ(output.get_data_file_pathname(), "");
    EXPECT_TRUE(output.aligns_with(input));
    EXPECT_TRUE(output.grids_align(input));
    EXPECT_EQ(output.get_variable_name(), "precipitation");
    EXPECT_EQ(output.get_description(), "precipitation amount");
    EXPECT_EQ(output.get_cell_methods(), "");
    EXPECT_EQ(output.get_grid_mapping_variable(), "crs");
    EXPECT_EQ(output.get_x_dimension_name(), "lon");
    EXPECT_EQ(output.get_time_dimension_name(), "time");
    EXPECT_EQ(texts(output.get_datetimes()), texts(input.get_datetimes()));
    EXPECT_EQ(output.get_number_of_times(), 2);
    EXPECT_EQ(texts(output.get_reference_datetimes()), texts(input.get_reference_datetimes()));
    EXPECT_EQ(output.get_time_interval_seconds(), 3600);
    EXPECT_EQ(output.get_start_date(), input.get_start_date());
}
