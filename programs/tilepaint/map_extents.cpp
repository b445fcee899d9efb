/*
 * Computes geographic extents and output names for map images. realign_limits widens an extent
 * about its centre so the pixels are square, then shifts it back inside the globe. tile_limits
 * splits an extent into an even grid of tiles and returns one of them. Three string helpers build
 * output paths and tile tags. Every computed extent passes through make_limits, which accepts
 * edges that end a rounding beyond the globe.
 */
#include "programs/tilepaint/map_extents.h"

#include "foundation/failure_subject.h"
#include "foundation/path_utilities.h"
#include "foundation/user_message.h"
#include "geometry/message_text.h"

#include <cstdint>
#include <cstdio>

namespace {

// The edges are computed, so those of a world map, or of its outer tiles,
// may end a rounding beyond the globe.
Geometry::Lat_lon_limits make_limits(double min_lon, double max_lon, double min_lat, double max_lat)
{
    const Geometry::Latitude north = Geometry::Latitude::from_rounded(max_lat);
    const Geometry::Latitude south = Geometry::Latitude::from_rounded(min_lat);
    const Geometry::Longitude east = Geometry::Longitude::from_rounded(max_lon);
    const Geometry::Longitude west = Geometry::Longitude::from_rounded(min_lon);
    return Geometry::Lat_lon_limits(west, east, south, north);
}

}  // namespace

Geometry::Lat_lon_limits realign_limits(const Geometry::Lat_lon_limits& limits, unsigned int height,
                                        unsigned int width)
{
    return Common::traced("realign_limits", [&] {
        const double min_lon = limits.min_lon().get_degrees();
        const double max_lon = limits.max_lon().get_degrees();
        const double min_lat = limits.min_lat().get_degrees();
        const double max_lat = limits.max_lat().get_degrees();
        // Example: longitudes -10 to 10 and latitudes 0 to 20 in a 200 x 100 image give 0.1 and
        // 0.2 degrees per pixel.
        const double x_resolution = (max_lon - min_lon) / static_cast<double>(width);
        const double y_resolution = (max_lat - min_lat) / static_cast<double>(height);
        // The larger step wins, so the extent only grows and never crops the requested area. In
        // the example the step is 0.2.
        const double resolution = y_resolution > x_resolution ? y_resolution : x_resolution;
        const double half_height = 0.5 * (static_cast<double>(height) * resolution);
        // In the example half_width is 0.5 x 200 x 0.2 = 20, so the longitudes become -20 to 20
        // about centre 0, and the latitudes keep 0 to 20.
        const double half_width = 0.5 * (static_cast<double>(width) * resolution);
        double new_min_lat = 0.5 * (min_lat + max_lat) - half_height;
        double new_max_lat = half_height + 0.5 * (min_lat + max_lat);
        double new_min_lon = 0.5 * (min_lon + max_lon) - half_width;
        double new_max_lon = half_width + 0.5 * (min_lon + max_lon);
        // Shifting keeps the widened span instead of cutting it. Only a span above 180 degrees
        // then pushes the other edge past the opposite pole, which make_limits rejects below.
        if (new_max_lat > 90.0) {
            new_min_lat -= new_max_lat - 90.0;
            new_max_lat = 90.0;
        }
        if (new_min_lat < -90.0) {
            new_max_lat += -90.0 - new_min_lat;
            new_min_lat = -90.0;
        }
        // Longitudes follow the same rule, with a 360-degree range.
        if (new_max_lon > 180.0) {
            new_min_lon -= new_max_lon - 180.0;
            new_max_lon = 180.0;
        }
        if (new_min_lon < -180.0) {
            new_max_lon += -180.0 - new_min_lon;
            new_min_lon = -180.0;
        }
        // Limits inside the globe fail here only when squaring took them past
        // it (a world map not twice as wide as high): the range error alone
        // names a value the user never gave.
        try {
            return make_limits(new_min_lon, new_max_lon, new_min_lat, new_max_lat);
        } catch (const Error_message& failure) {
            using Geometry::Details::stream_text;
            throw Common::with_subject(failure, "The limits were widened to \"" + stream_text(new_min_lon) + " " +
                                                    stream_text(new_max_lon) + " " + stream_text(new_min_lat) + " " +
                                                    stream_text(new_max_lat) + "\" to square the pixels of the " +
                                                    std::to_string(width) + " x " + std::to_string(height) +
                                                    " image; change the image size or the limits");
        }
    });
}

Geometry::Lat_lon_limits tile_limits(const Geometry::Lat_lon_limits& limits, unsigned int height, unsigned int width,
                                     unsigned int rows, unsigned int columns, unsigned int row, unsigned int column)
{
    return Common::traced("calculate_tile_limits", [&] {
        // A zero count means no tiling, and the whole extent is returned.
        if (rows == 0 || columns == 0) return limits;
        // The counts must divide the pixel size exactly so every tile has whole pixels and the
        // same size.
        if (height % rows != 0 || width % columns != 0) {
            // The lines after the first say which count to change, in the
            // configuration's words. The counts are read as unsigned
            // numbers, so a "-1" arrives as 4294967295; a count above
            // 2147483647 never divides an image, and is shown as the
            // negative number that reads as it.
            const auto configured = [](unsigned int count) {
                return std::to_string(static_cast<std::int32_t>(count));
            };
            std::string text = "Number of tiles does not fit evenly into full dimensions";
            if (height % rows != 0)
                text += "\nThe image height of " + std::to_string(height) + " pixels is not a multiple of " +
                        "number_tile_rows = " + configured(rows);
            if (width % columns != 0)
                text += "\nThe image width of " + std::to_string(width) + " pixels is not a multiple of " +
                        "number_tile_columns = " + configured(columns);
            throw Error_message(text);
        }
        const double min_lon = limits.min_lon().get_degrees();
        const double min_lat = limits.min_lat().get_degrees();
        const double tile_height = (limits.max_lat().get_degrees() - min_lat) / rows;
        const double tile_width = (limits.max_lon().get_degrees() - min_lon) / columns;
        // Rows count up from the southern edge. With latitudes 0 to 10 and 2 rows, row 0 spans 0
        // to 5 and row 1 spans 5 to 10.
        const double south = row * tile_height + min_lat;
        const double west = column * tile_width + min_lon;
        return make_limits(west, west + tile_width, south, south + tile_height);
    });
}

std::string create_output_pathname(const std::string& input_path, unsigned int time_index,
                                   const std::string& output_directory, const std::string& suffix)
{
    return Common::traced("create_output_pathname", [&] {
        std::string base = Common::basename(input_path);
        // Only a trailing ".nc" is dropped. For example, "flow.nc" with time index 3 and suffix
        // "_x" gives "<dir>/flow.i3_x.png".
        if (base.ends_with(".nc")) base.erase(base.size() - 3);
        return output_directory + "/" + base + ".i" + std::to_string(time_index) + suffix + ".png";
    });
}

std::string prepend_suffix(const std::string& path, const std::string& ending, const std::string& insert)
{
    return Common::traced("prepend_suffix", [&] {
        // A path shorter than the ending just gets insert appended, without the ending.
        if (path.size() < ending.size()) return path + insert;
        if (path.ends_with(ending)) return path.substr(0, path.size() - ending.size()) + insert + ending;
        return path + insert + ending;
    });
}

std::string tile_tag(unsigned int row, unsigned int column)
{
    char text[32];
    // %03u pads to at least three digits: row 5, column 12 gives "_R005C012". Two ten-digit
    // numbers plus the tag letters still fit in 32 bytes.
    std::snprintf(text, sizeof text, "_R%03uC%03u", row, column);
    return text;
}
