// Whether two rasters cover the same cells in the same projection, so that
// their rows can be combined cell by cell. The standard parallels are
// compared by neither test.
#include "gridded_netcdf/netcdf_raster_file.h"

#include "foundation/numeric_utilities.h"
#include "foundation/string_utilities.h"

#include <sstream>

namespace {

// Passes -1 as the threshold for every comparison made through it; check_grids_align uses 1e-5
// instead for its two origin angles.
bool near(double a, double b) { return Common::difference_within_threshold(a, b, -1); }

bool has_projection_parameters(const std::string& projection)
{
    // Only these two projections have an earth radius, false origin and origin angles to compare;
    // any other projection is matched by its name alone.
    return projection == "lambert_conformal_conic" || projection == "mercator";
}

// General notation with 6 significant digits.
std::string message_number(double value)
{
    // Default stream formatting, so 1234567.0 prints as 1.23457e+06, and two coordinates that
    // differ only past the sixth digit can print alike.
    std::ostringstream text;
    text << value;
    return text.str();
}

}  // namespace

// Answers without throwing. aligns_with must hold first, then the projection names must match
// exactly. For Lambert conformal conic and Mercator, the radius, the false easting and northing,
// and both origin angles must also be near.
bool Netcdf_raster_file::grids_align(const Netcdf_raster_file& other) const
{
    if (!aligns_with(other)) return false;
    if (cf_projection_name != other.cf_projection_name) return false;
    if (!has_projection_parameters(cf_projection_name)) return true;
    return near(earth_radius, other.earth_radius) && near(false_easting, other.false_easting) &&
           near(false_northing, other.false_northing) &&
           near(latitude_of_projection_origin.get_degrees(), other.latitude_of_projection_origin.get_degrees()) &&
           near(longitude_of_central_meridian.get_degrees(), other.longitude_of_central_meridian.get_degrees());
}

// The tests run in a fixed order and the first failure throws a message naming both files: grid
// size and resolution, projection name, projection parameters, benchmark x, benchmark y, then
// benchmark row and column.
void Netcdf_raster_file::check_grids_align(const Netcdf_raster_file& other) const
{
    Common::traced("Netcdf_raster_file::check_grids_align", [&] {
        const std::string a = Common::readable_path(get_data_file_pathname());
        const std::string b = Common::readable_path(other.get_data_file_pathname());
        // Column and row counts must be equal; the resolutions need only be near.
        if (get_number_of_columns() != other.get_number_of_columns() ||
            get_number_of_rows() != other.get_number_of_rows() ||
            !near(get_x_axis_resolution(), other.get_x_axis_resolution()) ||
            !near(get_y_axis_resolution(), other.get_y_axis_resolution()))
            throw Error_message("Input file " + a + " and " + b + " do not share the same dimensions");
        if (cf_projection_name != other.cf_projection_name)
            throw Error_message("Input file " + a + " and " + b + " do not share the same projection");
        // The origin angles, in degrees, may differ by up to this much; the other parameters use
        // the threshold in near().
        const double angle_tolerance = 1e-5;
        if (has_projection_parameters(cf_projection_name) &&
            !(near(earth_radius, other.earth_radius) && near(false_easting, other.false_easting) &&
              near(false_northing, other.false_northing) &&
              Common::difference_within_threshold(latitude_of_projection_origin.get_degrees(),
                                                  other.latitude_of_projection_origin.get_degrees(),
                                                  angle_tolerance) &&
              Common::difference_within_threshold(longitude_of_central_meridian.get_degrees(),
                                                  other.longitude_of_central_meridian.get_degrees(),
                                                  angle_tolerance)))
            throw Error_message("Input file " + a + " and " + b + " do not share the same projection parameters");
        // Builds the message that gives both coordinates; the caller throws it.
        const auto benchmark_differs = [&](const char* axis, double mine, double theirs) {
            return Error_message("Input file " + a + " benchmark " + axis + "-axis coordinate of " +
                                 message_number(mine) + " and " + b + " benchmark " + axis + "-axis coordinate of " +
                                 message_number(theirs) + " do not match");
        };
        if (!near(get_benchmark_x_axis_coordinate(), other.get_benchmark_x_axis_coordinate()))
            throw benchmark_differs("x", get_benchmark_x_axis_coordinate(), other.get_benchmark_x_axis_coordinate());
        if (!near(get_benchmark_y_axis_coordinate(), other.get_benchmark_y_axis_coordinate()))
            throw benchmark_differs("y", get_benchmark_y_axis_coordinate(), other.get_benchmark_y_axis_coordinate());
        // The benchmark cell indices must match exactly, unlike the benchmark coordinates.
        if (get_benchmark_column() != other.get_benchmark_column() || get_benchmark_row() != other.get_benchmark_row())
            throw Error_message("Input file " + a + " and " + b + " do not share the same benchmark rows and columns");
    });
}
