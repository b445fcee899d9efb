/*
 * Defines the reprojected output raster: its header, its projection, its file name and the map
 * extent it must cover. setup_output_file copies the input's header, switches it to a Mercator or
 * a latitude-longitude grid, and builds the matching Projection object. It then names the file
 * through output_file_name, which rewrites the name's cycle token. calculate_output_extents
 * projects three rows and three columns of the input grid to bound the output and to estimate how
 * many input rows one output row spans. configured_extent then lets configured limits replace that
 * extent when they overlap it.
 */
#include "programs/rasterwarp/output_grid.h"

#include "foundation/string_utilities.h"
#include "foundation/user_message_output.h"
#include "gridded_netcdf/netcdf_raster_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>
#include <vector>

namespace {

// The model's land output is on a kilometre lattice; a latitude-longitude
// output gets 1/120 degree for every kilometre of input resolution.
constexpr double degrees_per_kilometre = 0.008333333333333333;
constexpr double web_mercator_radius = 6378137.0;
constexpr double wgs84_flattening = 0.0033528106647474805;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The position of the cycle token ".tHHz" in the name: the one of the run's
// hour first, else the first of any hour; npos when there is none.
std::string::size_type find_cycle_token(const std::string& name, int hour)
{
    // Builds the run's own token: hour 6 gives ".t06z" and hour 18 gives ".t18z".
    const std::string own = std::string(".t") + (hour < 10 ? "0" : "") + std::to_string(hour) + "z";
    const auto found = name.find(own);
    if (found != std::string::npos) return found;
    // The fallback visits each ".t" and accepts it only when two digits and a 'z' follow; the at +
    // 4 < size test keeps name[at + 4] in range.
    for (std::string::size_type at = name.find(".t"); at != std::string::npos; at = name.find(".t", at + 1)) {
        if (at + 4 < name.size() && is_digit(name[at + 2]) && is_digit(name[at + 3]) && name[at + 4] == 'z')
            return at;
    }
    return std::string::npos;
}

// Goes through geodetic coordinates, so any two Projection objects can be chained; it is used in
// both directions below.
Geometry::Cartesian_point reproject(const Geometry::Cartesian_point& point, const Projection* from,
                                    const Projection* to)
{
    return to->geodetic_coordinate_to_xy(from->xy_coordinate_to_geodetic(point));
}

// The bounds start inverted so that the first add sets all four; an Extremes that is given no
// points keeps these sentinel values.
struct Extremes {
    double min_x = std::numeric_limits<double>::max();
    double max_x = -std::numeric_limits<double>::max();
    double min_y = std::numeric_limits<double>::max();
    double max_y = -std::numeric_limits<double>::max();

    void add(const Geometry::Cartesian_point& point)
    {
        min_x = std::min(min_x, point.get_x());
        max_x = std::max(max_x, point.get_x());
        min_y = std::min(min_y, point.get_y());
        max_y = std::max(max_y, point.get_y());
    }
};

// Six significant digits, as printf's %g writes them.
std::string short_number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace

std::string output_file_name(const std::string& input_path, const Netcdf_raster_file& output,
                             const std::string& output_suffix)
{
    // Only the base name is kept; setup_output_file puts the output directory in front of it.
    const auto slash = input_path.rfind('/');
    std::string name = slash == std::string::npos ? input_path : input_path.substr(slash + 1);
    // The extension is dropped here because it is appended again after the suffix.
    if (name.ends_with(".nc")) name.erase(name.size() - 3);

    // The start date's hour selects which cycle token is looked for first.
    const auto token = find_cycle_token(name, static_cast<int>(output.get_start_date().hour()));
    if (token != std::string::npos) {
        // An analysis is named after its valid time, a forecast after the
        // time of its run. An analysis without valid times falls back on
        // the start date, as a forecast without reference times does.
        Time::Date_time date = output.get_start_date();
        const auto valid = output.get_datetimes();
        const auto reference = output.get_reference_datetimes();
        if (name.find("analysis") != std::string::npos) {
            if (!valid.empty()) date = valid.front();
        } else if (!reference.empty()) {
            date = reference.front();
        }
        name.replace(token + 2, 2, std::to_string(date.to_int_datetime() / 10000));
    }
    name += output_suffix + ".nc";
    // Each character that Common::is_dash_or_space accepts becomes an underscore, including those
    // in the suffix.
    for (char& c : name)
        if (Common::is_dash_or_space(c)) c = '_';
    return name;
}

void setup_output_file(const Netcdf_raster_file& input, const std::string& output_directory,
                       const std::string& output_suffix, const std::string& output_projection_name,
                       Netcdf_raster_file& output, std::unique_ptr<Projection>& output_projection)
{
    Common::traced("setup_output_file", [&] {
        // The output starts as a copy of the input's header; the branches below then overwrite its
        // projection and grid fields.
        output.copy_header_contents_from(input);
        // For Mercator, the origin, central meridian and false offsets are all zero, on a sphere
        // of web_mercator_radius; the projection object is built from the header just set, so the
        // two agree.
        if (output_projection_name == "mercator") {
            output.set_x_dimension_name("x");
            output.set_y_dimension_name("y");
            output.set_grid_mapping_variable("ProjectionCoordinateSystem");
            output.set_cf_projection_name("mercator");
            output.set_standard_parallels({Geometry::Latitude(0.0)});
            output.set_false_easting(0);
            output.set_false_northing(0);
            output.set_latitude_of_projection_origin(Geometry::Latitude(0.0));
            output.set_longitude_of_central_meridian(Geometry::Longitude(0.0));
            output.set_benchmark_column(0);
            output.set_benchmark_row(0);
            output.set_earth_radius(web_mercator_radius);
            output_projection = std::make_unique<Lambert_cc_projection>(
                output.get_earth_radius(), 0.0, output.get_standard_parallel1(), output.get_standard_parallel2(), 1.0,
                output.get_longitude_of_central_meridian(), output.get_latitude_of_projection_origin(),
                output.get_false_easting(), output.get_false_northing());
        } else if (output_projection_name == "latitude_longitude") {
            output.set_x_dimension_name("lon");
            output.set_y_dimension_name("lat");
            output.set_grid_mapping_variable("crs");
            output.set_cf_projection_name("latitude_longitude");
            // Resolution in metres becomes degrees: a 3000 m input gives 3000 / 1000 * 0.008333 =
            // 0.025 degrees.
            output.set_x_axis_resolution(input.get_x_axis_resolution() / 1000.0 * degrees_per_kilometre);
            output.set_y_axis_resolution(input.get_y_axis_resolution() / 1000.0 * degrees_per_kilometre);
            output.set_north_to_south(true);
            output_projection = std::make_unique<Latlon_projection>(web_mercator_radius, wgs84_flattening);
        } else {
            throw Error_message("Unsupported output projection name \"" +
                                Common::readable_excerpt(output_projection_name) + "\"");
        }
        // Resets the min/max values copied from the input.
        output.reset_minmax();
        // The file is named only after the header is set, because output_file_name reads its start
        // date and datetimes.
        output.set_data_file_pathname(output_directory + "/" +
                                      output_file_name(input.get_data_file_pathname(), output, output_suffix));
    });
}

Geometry::Cartesian_limits calculate_output_extents(const Geometry::Grid& input_grid,
                                                    const Projection* input_projection,
                                                    const Projection* output_projection,
                                                    unsigned int& row_cache_estimate)
{
    return Common::traced("calculate_output_extents", [&] {
        const int rows = input_grid.get_number_of_rows();
        const int columns = input_grid.get_number_of_columns();
        std::vector<double> min_x, max_x, min_y, max_y;
        auto keep = [&](const Extremes& e) {
            min_x.push_back(e.min_x);
            max_x.push_back(e.max_x);
            min_y.push_back(e.min_y);
            max_y.push_back(e.max_y);
        };
        // Starts at the smallest int so that the first estimate always replaces it.
        int largest_estimate = std::numeric_limits<int>::min();
        // The extent is taken from these three projected rows and, below, three projected columns,
        // not from every cell.
        for (const int row : {0, rows / 2, rows - 1}) {
            const double y = input_grid.raster_row_to_y_axis_coordinate(row);
            Extremes e;
            for (int column = 0; column < columns; ++column)
                e.add(reproject(Geometry::Cartesian_point(input_grid.raster_column_to_x_axis_coordinate(column), y),
                                input_projection, output_projection));
            keep(e);
            // Maps the projected row's vertical span at its middle x back onto input rows. The
            // difference between the two input rows, plus 2, estimates how many input rows one
            // output row needs: top at input row 40 and bottom at row 35 give 7.
            const double middle_x = (e.min_x + e.max_x) * 0.5;
            const auto top = reproject(Geometry::Cartesian_point(middle_x, e.max_y), output_projection, input_projection);
            const auto bottom =
                reproject(Geometry::Cartesian_point(middle_x, e.min_y), output_projection, input_projection);
            const int estimate = input_grid.y_axis_coordinate_to_raster_row(top.get_y()) -
                                 input_grid.y_axis_coordinate_to_raster_row(bottom.get_y()) + 2;
            largest_estimate = std::max(largest_estimate, estimate);
        }
        for (const int column : {0, columns / 2, columns - 1}) {
            const double x = input_grid.raster_column_to_x_axis_coordinate(column);
            Extremes e;
            for (int row = 0; row < rows; ++row)
                e.add(reproject(Geometry::Cartesian_point(x, input_grid.raster_row_to_y_axis_coordinate(row)),
                                input_projection, output_projection));
            keep(e);
        }
        // A largest estimate below 1, as when top maps to a smaller row number than bottom,
        // becomes 0.
        row_cache_estimate = largest_estimate < 1 ? 0u : static_cast<unsigned int>(largest_estimate);
        Common::report(Notification_message("Calculated row cache of " + std::to_string(row_cache_estimate) +
                                            ". (Add chunk_rows to this for the configuration file value.)"));
        // Each of the six sampled lines added one value to every list, so no list is empty and the
        // dereferences are valid.
        return Geometry::Cartesian_limits(*std::min_element(min_x.begin(), min_x.end()),
                                          *std::max_element(max_x.begin(), max_x.end()),
                                          *std::min_element(min_y.begin(), min_y.end()),
                                          *std::max_element(max_y.begin(), max_y.end()));
    });
}

Geometry::Cartesian_limits configured_extent(const Geometry::Cartesian_limits& extent,
                                             const std::vector<double>& limits)
{
    // Without configured limits, the computed extent stands.
    if (limits.empty()) return extent;
    // The error below prints the computed extent in the order min_x, max_x, min_y, max_y.
    const Geometry::Cartesian_limits configured(limits);
    if (!configured.overlaps(extent))
        throw Error_message("Manual limits do not overlap calculated extents of " + short_number(extent.min_x()) +
                            " " + short_number(extent.max_x()) + " " + short_number(extent.min_y()) + " " +
                            short_number(extent.max_y()));
    // Configured limits that overlap the computed extent replace it rather than clip it.
    return configured;
}
