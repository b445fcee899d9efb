// Helpers shared by the raster tests: date lists as text and a small output
// raster to write.
#pragma once

#include "gridded_netcdf/netcdf_raster_file.h"

#include <string>
#include <vector>

namespace test_support {

inline std::vector<std::string> texts(const std::vector<Time::Date_time>& dates)
{
    std::vector<std::string> result;
    for (const auto& date : dates) result.push_back(date.to_string());
    return result;
}

// A blank raster of rows x columns cells, north to south, benchmark
// (1000, 5000), 1000 m cells, Lambert conformal conic, float values.
inline void configure_small_output(Netcdf_raster_file& raster, const std::string& path, int rows, int columns)
{
    raster.set_data_file_pathname(path);
    raster.set_variable_name("value");
    raster.set_data_units("1");
    raster.set_description("test values");
    raster.set_data_type(Data_type::float32);
    raster.set_no_data_value(-9999);
    raster.set_number_of_rows(rows);
    raster.set_number_of_columns(columns);
    raster.set_benchmark_x_axis_coordinate(1000);
    raster.set_benchmark_y_axis_coordinate(5000);
    raster.set_x_axis_resolution(1000);
    raster.set_y_axis_resolution(1000);
    raster.set_north_to_south(true);
    raster.set_cf_projection_name("lambert_conformal_conic");
    raster.set_standard_parallels({Geometry::Latitude(30), Geometry::Latitude(60)});
    raster.set_longitude_of_central_meridian(Geometry::Longitude(-97));
    raster.set_latitude_of_projection_origin(Geometry::Latitude(40));
    raster.set_earth_radius(6370000);
    raster.reset_minmax();
}

}  // namespace test_support
