/*
 * Holds the settings of one map image and composes the image in write. write checks the output
 * path, derives the image grid from the extent and size, and clears a palette image. It then
 * either picks an existing reach pixel cache or sets one up for rebuilding, reads the raster's
 * times and sets the attributes. Finally it draws the layers bottom to top, reports unclassified
 * values and writes the file. The setters only store their arguments, except set_channel_data,
 * which also builds the station value index and checks the time bounds. Times from a raster
 * replace the channel times, and configured text attributes replace the computed ones.
 */
#include "programs/tilepaint/map.h"

#include "foundation/stat.h"
#include "foundation/string_utilities.h"
#include "foundation/user_message_output.h"
#include "gridded_netcdf/netcdf_raster_file.h"
#include "programs/tilepaint/outline_layer.h"
#include "programs/tilepaint/pixel_cache.h"
#include "programs/tilepaint/raster_layer.h"
#include "programs/tilepaint/reach_layer.h"

#include <sys/stat.h>

#include <cstdio>
#include <memory>

namespace {

std::string real_text(double value)
{
    char text[64];
    // %.12g keeps twelve significant digits and picks fixed or exponent form: 0.1 gives "0.1" and
    // 1e-7 gives "1e-07".
    std::snprintf(text, sizeof text, "%.12g", value);
    return text;
}

std::string time_text(const Time::Date_time& time) { return time.to_string() + " UTC"; }

}  // namespace

void Map::set_dimensions(unsigned int new_height, unsigned int new_width)
{
    height = new_height;
    width = new_width;
}

void Map::set_limits(const Geometry::Lat_lon_limits& new_limits) { limits = new_limits; }

void Map::set_pathname(const std::string& path) { pathname = path; }

void Map::set_cached_channel_pathname(const std::string& path) { cached_channel_pathname = path; }

void Map::set_background_shapefiles(const std::vector<std::string>& paths, const PNG_image::Pixel& colour,
                                    unsigned int line_width)
{
    background_shapefiles = paths;
    background_colour = colour;
    background_line_width = line_width;
}

void Map::set_land_mask(const std::string& path, const std::string& variable, const Classification& classification)
{
    land_water_mask_path = path;
    land_water_mask_variable = variable;
    land_water_classification = classification;
}

void Map::set_raster_data(const std::string& path, const std::string& variable, unsigned int time_index,
                          const Classification& classification)
{
    raster_path = path;
    raster_variable = variable;
    raster_time_index = time_index;
    raster_classification = classification;
}

void Map::set_channel_data(std::map<int, float> values, const Classification& classification,
                           const std::string& input_path, const std::string& shapefile,
                           const std::string& station_column, const std::string& order_column,
                           const std::string& cache_path, unsigned int line_width,
                           const Time::Date_time& new_initialization_time, const Time::Date_time& new_valid_time,
                           const std::vector<Time::Date_time>& bounds)
{
    Common::traced("Map::set_channel_data", [&] {
        channel_data = std::move(values);
        // The index is built from channel_data after the move, so it covers the values the map now
        // holds. Each call builds a new index.
        channel_index = std::make_unique<Station_value_index>(channel_data);
        channel_classification = classification;
        channel_input_path = input_path;
        shapefile_path = shapefile;
        station_id_column = station_column;
        stream_order_column = order_column;
        cached_channel_pathname = cache_path;
        channel_line_width = line_width;
        initialization_time = new_initialization_time;
        valid_time = new_valid_time;
        // One date, or three or more, is rejected. An empty list later makes start and stop fall
        // back to the valid time.
        if (!bounds.empty() && bounds.size() != 2)
            throw Error_message("Input valid datetime bounding array is neither empty nor containing just two dates");
        valid_time_bounds = bounds;
    });
}

void Map::set_text_attribute(const std::string& key, const std::string& value)
{
    Common::traced("Map::set_text_attribute", [&] { text_attributes[key] = value; });
}

void Map::unset_text_attribute(const std::string& key)
{
    Common::traced("Map::unset_text_attribute", [&] {
        // erase returns the number of entries removed, so zero means the key was never set.
        if (text_attributes.erase(key) == 0)
            throw Error_message("Attribute key \"" + key + "\" does not exist");
    });
}

Geometry::Grid Map::image_grid() const
{
    Geometry::Grid grid;
    const double min_lon = limits.min_lon().get_degrees();
    const double max_lat = limits.max_lat().get_degrees();
    // Degrees per pixel: longitudes -10 to 10 over 200 columns give 0.1 per column.
    const double x_resolution = (limits.max_lon().get_degrees() - min_lon) / width;
    const double y_resolution = (max_lat - limits.min_lat().get_degrees()) / height;
    grid.set_number_of_columns(static_cast<int>(width));
    grid.set_number_of_rows(static_cast<int>(height));
    // Row 0 is the northern edge, which is why the benchmark latitude below is taken down from
    // max_lat.
    grid.set_north_to_south(true);
    grid.set_x_axis_resolution(x_resolution);
    grid.set_y_axis_resolution(y_resolution);
    grid.set_benchmark_column(0);
    grid.set_benchmark_row(0);
    // The benchmark is the centre of cell (0, 0), half a step in from the western and northern
    // edges.
    grid.set_benchmark_x_axis_coordinate(min_lon + x_resolution / 2);
    grid.set_benchmark_y_axis_coordinate(max_lat - y_resolution / 2);
    return grid;
}

void Map::add_image_attributes(PNG_image& image, const Geometry::Grid& grid,
                               const Time::Date_time& initialization, const Time::Date_time& valid,
                               const std::vector<Time::Date_time>& bounds) const
{
    Common::traced("Map::add_image_attributes", [&] {
        // Any bounds list other than exactly two dates makes start and stop equal the valid time.
        const bool bounded = bounds.size() == 2;
        image.set_attribute("initialization_time", time_text(initialization));
        image.set_attribute("valid_time", time_text(valid));
        image.set_attribute("start_time", time_text(bounded ? bounds[0] : valid));
        image.set_attribute("stop_time", time_text(bounded ? bounds[1] : valid));
        // The edges are the grid's outer cell edges, not the configured limits.
        const Geometry::Cartesian_limits edges = grid.determine_spatial_limits();
        image.set_attribute("min_x", real_text(edges.min_x()));
        image.set_attribute("min_y", real_text(edges.min_y()));
        image.set_attribute("max_x", real_text(edges.max_x()));
        image.set_attribute("max_y", real_text(edges.max_y()));
        image.set_attribute("x_axis_resolution", real_text(grid.get_x_axis_resolution()));
        image.set_attribute("y_axis_resolution", real_text(grid.get_y_axis_resolution()));
        image.set_attribute("number_columns", std::to_string(grid.get_number_of_columns()));
        image.set_attribute("number_rows", std::to_string(grid.get_number_of_rows()));
    });
}

void Map::write(bool force_write)
{
    Common::traced("Map::write", [&] {
        // The existing output is checked before any input is read, so a refused run does no work.
        check_existing_output(force_write);
        const Geometry::Grid grid = checked_image_grid();
        PNG_image image;
        clear_image(image);
        std::optional<Pixel_cache_rebuild> rebuild;
        // The cache decision comes before drawing. A pending rebuild is handed on to draw_layers,
        // which fills it while drawing the reaches.
        const bool use_cache = prepare_pixel_cache(grid, force_write, rebuild);
        // Raster times must be read before the attributes are set, because they replace the
        // channel times.
        read_raster_times();
        set_image_attributes(image, grid);
        draw_layers(image, grid, use_cache, rebuild);
        // Counts are reported before the image is written, so they appear even if writing fails.
        report_unclassified_values();
        // PNG_image writes beside the output and renames over it, so an
        // older image stays until the new one is complete.
        image.create(pathname);
        Common::report(Notification_message("Finished " + Common::readable_path(pathname)));
    });
}

// An existing output is replaced only on request, and only when it is a
// file: the new image is renamed over it once complete.
void Map::check_existing_output(bool force_write) const
{
    const Common::Stat existing(pathname);
    // A missing output needs neither force_write nor the file-type test.
    if (existing.exists) {
        if (!force_write)
            throw Error_message("Error: Output file " + Common::readable_path(pathname) + " already exists.");
        // S_ISREG is false for directories, devices and other special files, so those are refused
        // even with force_write.
        if (!S_ISREG(existing.status.st_mode))
            throw Error_message("Output path " + Common::quoted_path(pathname) +
                                " is not a regular file and is never replaced");
    }
}

Geometry::Grid Map::checked_image_grid() const
{
    // A size without pixels would give the grid infinite resolutions.
    if (height == 0 || width == 0)
        throw Error_message("Map image of " + std::to_string(height) + " rows and " + std::to_string(width) +
                            " columns has no pixels");
    return image_grid();
}

// The palette image of the map's size, cleared with the land-water colour of
// 0, which makes that colour palette entry 0.
void Map::clear_image(PNG_image& image)
{
    image.set_color_type(3);
    image.set_width(static_cast<int>(width));
    image.set_height(static_cast<int>(height));
    // With no land-water classes the background is opaque white. Otherwise it is the class colour
    // of value 0.
    const PNG_image::Pixel background = land_water_classification.get_number_of_classes() > 0
                                            ? land_water_classification.classify_value(0.0)
                                            : PNG_image::Pixel{255, 255, 255, 255};
    image.clear(background);
}

// An aligned cache is used as it is; a missing or misaligned one is built
// while the reaches are drawn. Without reaches no cache is touched.
bool Map::prepare_pixel_cache(const Geometry::Grid& grid, bool force_write,
                              std::optional<Pixel_cache_rebuild>& rebuild) const
{
    // Without reach values or without a cache path there is no cache to read or rebuild.
    if (channel_data.empty() || cached_channel_pathname.empty()) return false;
    // A cache is used only if it exists and matches this grid. Leftover partial builds beside it
    // are removed first.
    if (Common::Stat(cached_channel_pathname).exists && cached_channels_align(grid, cached_channel_pathname)) {
        remove_orphaned_cache_builds(cached_channel_pathname);
        return true;
    }
    // Both a missing cache and a misaligned one lead to a rebuild for this grid, written to the
    // same path.
    rebuild.emplace(grid, cached_channel_pathname, force_write);
    return false;
}

// A raster's own times replace the channel ones.
void Map::read_raster_times()
{
    if (raster_path.empty()) return;
    Netcdf_raster_file raster(raster_path, raster_variable);
    check_paintable_raster(raster);
    const std::vector<Time::Date_time> times = raster.get_datetimes();
    // The index counts from 0: a file with 4 valid times accepts indices 0 to 3.
    if (raster_time_index >= times.size())
        throw Error_message("Time index " + std::to_string(raster_time_index) + " is out of range for " +
                            Common::readable_path(raster_path) + ", which has " + std::to_string(times.size()) +
                            " valid times");
    valid_time = times[raster_time_index];
    // at(0) throws when the file has no reference time, instead of reading past an empty list.
    initialization_time = raster.get_reference_datetimes().at(0);
    valid_time_bounds = raster.get_datetimes_bounds();
    // The raster is closed here; draw_raster later reads the data from raster_path itself.
    raster.close();
}

// Configured keys replace computed ones.
void Map::set_image_attributes(PNG_image& image, const Geometry::Grid& grid) const
{
    add_image_attributes(image, grid, initialization_time, valid_time, valid_time_bounds);
    for (const auto& [key, value] : text_attributes) image.set_attribute(key, value);
}

// Bottom to top; each layer overwrites what it paints.
void Map::draw_layers(PNG_image& image, const Geometry::Grid& grid, bool use_cache,
                      std::optional<Pixel_cache_rebuild>& rebuild)
{
    // The data raster is drawn only when configured. The land-water mask is then painted over it,
    // at time index 0.
    if (!raster_path.empty())
        draw_raster(image, grid, raster_path, raster_variable, raster_time_index, raster_classification);
    draw_raster(image, grid, land_water_mask_path, land_water_mask_variable, 0, land_water_classification);
    // Background outlines go above both rasters and below the reaches.
    for (const std::string& shapefile : background_shapefiles)
        draw_polygon_overlay(image, grid, shapefile, background_colour, static_cast<int>(background_line_width));
    if (channel_data.empty()) return;
    if (use_cache) {
        // With an aligned cache the reaches are painted from the cached pixels, so the shapefile
        // is not read.
        draw_cached_channels(image, grid, cached_channel_pathname, *channel_index, channel_classification);
        return;
    }
    // Without a rebuild, draw_tilepaint gets an empty cell list.
    std::vector<int> no_cells;
    draw_tilepaint(image, grid, *channel_index, shapefile_path, station_id_column, stream_order_column,
                   channel_classification, static_cast<int>(channel_line_width),
                   rebuild ? rebuild->cells() : no_cells);
    // The rebuilt cache is written only after every reach has been drawn into it.
    if (rebuild) rebuild->write_back();
}

void Map::report_unclassified_values()
{
    // Each classification reports against the input it classified, in the order land-water,
    // raster, channels.
    land_water_classification.output_errors(land_water_mask_path);
    raster_classification.output_errors(raster_path);
    channel_classification.output_errors(channel_input_path);
}
