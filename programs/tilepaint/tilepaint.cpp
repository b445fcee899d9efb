/*
 * Turns a configuration file, plus an optional command-line instruction, into a validated
 * Tilepaint_settings and paints one PNG map or a grid of tiles from it. read_tilepaint_settings
 * reads the groups and paths, applies the environment prefix and runs check_settings before
 * anything else happens. tilepaint then builds the classifications, loads either channel data
 * keyed by station id or raster data into one Map, and writes it once per image. The same Map is
 * reused across tiles, and only the pathname, dimensions, limits, cache path and tile attributes
 * change between writes. tilepaint_main links this to the shared program_main command-line
 * handling.
 */
#include "programs/tilepaint/tilepaint.h"

#include "foundation/config_file.h"
#include "foundation/environment.h"
#include "foundation/lexical_cast.h"
#include "foundation/program_main.h"
#include "foundation/string_utilities.h"
#include "gridded_netcdf/netcdf_raster_file.h"
#include "programs/tilepaint/channel_values.h"
#include "programs/tilepaint/classification.h"
#include "programs/tilepaint/map.h"
#include "programs/tilepaint/map_extents.h"

#include <cmath>

namespace {

// libpng refuses wider or taller images when it writes them, after all the
// drawing; the run refuses them before.
constexpr unsigned int largest_image_side = 1000000;

// An empty path stays empty, so an unset optional file is still recognisably unset after
// prefixing: prefix "/data/" with "" gives "", while "/data/" with "a.nc" gives "/data/a.nc".
std::string with_prefix(const std::string& prefix, const std::string& path)
{
    return path.empty() ? path : prefix + path;
}

// Rejects a side of 0 or one above largest_image_side, and names the side in the message.
void check_image_side(const char* name, unsigned int value)
{
    if (value == 0) throw Error_message(std::string("Image ") + name + " must be at least 1 pixel");
    if (value > largest_image_side)
        throw Error_message(std::string("Image ") + name + " " + std::to_string(value) +
                            " exceeds the largest image side of " + std::to_string(largest_image_side) + " pixels");
}

// The size test on limits must come before limits[0..3] are read, so these checks cannot be
// reordered freely.
void check_settings(const Tilepaint_settings& settings)
{
    check_image_side("height", settings.height);
    check_image_side("width", settings.width);
    if (settings.output_directory.empty())
        throw Error_message("The output directory must not be empty: images would be written to the root directory");
    if (!settings.cached_channel_file.empty() && !settings.cached_channel_file.ends_with(".nc"))
        throw Error_message("Cached channel file " + Common::quoted_path(settings.cached_channel_file) +
                            " must end in \".nc\"");
    if (settings.limits.size() != 4)
        throw Error_message("Limits must be in the format: min_lon max_lon min_lat max_lat");
    for (const double limit : settings.limits)
        if (!std::isfinite(limit)) throw Error_message("Limits must be finite numbers");
    // Only a point is rejected; a zero-width or zero-height strip, where just one of the two pairs
    // is equal, still passes.
    if (settings.limits[0] == settings.limits[1] && settings.limits[2] == settings.limits[3])
        throw Error_message("Limits must enclose an area: the longitudes and the latitudes are both equal");
    // data_classification overwrites data_mins.at(0), so this gives a readable error where that
    // call would otherwise throw out of range.
    if (settings.first_color_ndv && settings.data_mins.empty())
        throw Error_message("first_color_ndv needs at least one data class to give the no-data value");
    // tilepaint indexes attribute_values by each key's position, so equal sizes keep that loop in
    // bounds.
    if (settings.attribute_keys.size() != settings.attribute_values.size())
        throw Error_message("Configured attribute keys and values are not the same size");
}

// Works on copies so the settings stay unchanged. With first_color_ndv, the first class collapses
// to exactly the no-data value: mins {0, 5}, maxs {5, 10} and no_data -9999 become mins {-9999,
// 5}, maxs {-9999, 10}.
Classification data_classification(const Tilepaint_settings& settings, bool first_color_ndv, double no_data)
{
    std::vector<double> mins = settings.data_mins;
    std::vector<double> maxs = settings.data_maxs;
    if (first_color_ndv) {
        mins.at(0) = no_data;
        maxs.at(0) = no_data;
    }
    return Classification(mins, maxs, settings.data_reds, settings.data_greens, settings.data_blues);
}

}  // namespace

std::string usage_message()
{
    return "Options:\n"
           "  -h                      Print this message.\n"
           "  -v                      Output non-error messages.\n"
           "  -e <address>            Send messages via email to address.\n"
           "  -l <logfile>            Log messages at the given log path.\n"
           "  -o                      Send messages to stdout.\n"
           "  -r                      Send messages to stderr.\n"
           "  -s <log facility>       Send messages to the specified syslog facility.\n"
           "  -m \"<input_file> <time_index>\"\n"
           "                          Input file and time index to paint, separated by\n"
           "                          the last blank.\n"
           "  -c <config_file>        Provides additional configuration information.\n"
           "\n"
           "These parameters are determined by the configuration file:\n"
           "  env_directory_prefix     = Environment variable whose value is put in front\n"
           "                             of configured paths (optional).\n"
           "  data_mins                = Lower bounds of the data classes.\n"
           "  data_maxs                = Upper bounds of the data classes.\n"
           "  data_reds                = Red components of the data classes.\n"
           "  data_greens              = Green components of the data classes.\n"
           "  data_blues               = Blue components of the data classes.\n"
           "  land_water_mins          = Lower bounds of the land-water mask classes.\n"
           "  land_water_maxs          = Upper bounds of the land-water mask classes.\n"
           "  land_water_reds          = Red components of the land-water mask classes.\n"
           "  land_water_greens        = Green components of the land-water mask classes.\n"
           "  land_water_blues         = Blue components of the land-water mask classes.\n"
           "  input_variable           = Variable read from the input file.\n"
           "  data_type                = channel or raster.\n"
           "  station_file             = Station file of a channel run (may be \"\" for a\n"
           "                             raster run).\n"
           "  station_variable         = Station identifier variable of the station file.\n"
           "  shape_file               = Line shapefile of the river reaches.\n"
           "  shape_file_station_id    = Attribute column holding each reach's station id.\n"
           "  shape_file_stream_order  = Attribute column holding each reach's stream\n"
           "                             order.\n"
           "  land_water_mask          = Land-water mask raster, variable Data (optional).\n"
           "  background_shapes        = Polygon shapefiles drawn as black outlines\n"
           "                             (optional).\n"
           "  attribute_keys           = Extra text attributes of every image (optional).\n"
           "  attribute_values         = Their values, pairwise with the keys (optional).\n"
           "  output_directory         = Directory of the images.\n"
           "  output_suffix            = Text put before .png (and before the tile tag).\n"
           "  limits                   = min_lon max_lon min_lat max_lat of the map.\n"
           "  height                   = Image height in pixels.\n"
           "  width                    = Image width in pixels.\n"
           "  force_write              = true to replace existing images.\n"
           "  first_color_ndv          = true to give the no-data value the first data\n"
           "                             class's colour (optional).\n"
           "  cached_channel_file      = Pixel cache of the plotted reaches, ending in .nc\n"
           "                             (optional).\n"
           "  number_tile_columns      = Columns of tiles (optional, with\n"
           "                             number_tile_rows).\n"
           "  number_tile_rows         = Rows of tiles; row 0 is the southern row\n"
           "                             (optional).\n"
           "  input_file               = Input file, unless given with -m.\n"
           "  input_time_index         = Time index to paint, unless given with -m.\n";
}

// Keys outside the class groups and the optional ones are read unconditionally, so a missing
// required key ends the run here. Every prefix is applied before check_settings, so validation
// sees the final paths.
Tilepaint_settings read_tilepaint_settings(const std::string& config_path, const std::string& manual_instruction,
                                           bool manual_given)
{
    const Config_file config(config_path);
    Tilepaint_settings settings;
    // The prefix is plain text joined onto paths, so it needs its own trailing separator if one is
    // wanted.
    settings.root_prefix = Common::env_directory_prefix(config);
    // A group is read when any of its keys is given: a group with a key
    // missing or misspelt would otherwise leave the map without its classes
    // and the run would end as if it had painted the data. The missing key's
    // own error names it.
    const auto any_defined = [&](std::initializer_list<const char*> names) {
        for (const char* name : names)
            if (config.parsed_argument(name)) return true;
        return false;
    };
    if (any_defined({"data_mins", "data_maxs", "data_reds", "data_greens", "data_blues"})) {
        settings.data_mins = config.argument_values<double>("data_mins");
        settings.data_maxs = config.argument_values<double>("data_maxs");
        settings.data_reds = config.argument_values<unsigned short>("data_reds");
        settings.data_greens = config.argument_values<unsigned short>("data_greens");
        settings.data_blues = config.argument_values<unsigned short>("data_blues");
    }
    if (any_defined({"land_water_mins", "land_water_maxs", "land_water_reds", "land_water_greens",
                 "land_water_blues"})) {
        settings.land_water_mins = config.argument_values<double>("land_water_mins");
        settings.land_water_maxs = config.argument_values<double>("land_water_maxs");
        settings.land_water_reds = config.argument_values<unsigned short>("land_water_reds");
        settings.land_water_greens = config.argument_values<unsigned short>("land_water_greens");
        settings.land_water_blues = config.argument_values<unsigned short>("land_water_blues");
    }
    settings.input_variable = config.argument_token("input_variable");
    settings.data_type = config.argument_token("data_type");
    settings.station_file = config.argument_token("station_file");
    settings.station_variable = config.argument_token("station_variable");
    settings.shape_file = config.argument_token("shape_file");
    settings.shape_file_station_id = config.argument_token("shape_file_station_id");
    settings.shape_file_stream_order = config.argument_token("shape_file_stream_order");
    if (config.parsed_argument("land_water_mask"))
        settings.land_water_mask = config.argument_token("land_water_mask");
    if (config.parsed_argument("background_shapes"))
        settings.background_shapes = config.argument_tokens("background_shapes");
    if (config.parsed_argument("attribute_keys")) settings.attribute_keys = config.argument_tokens("attribute_keys");
    if (config.parsed_argument("attribute_values"))
        settings.attribute_values = config.argument_tokens("attribute_values");
    // The output directory is always prefixed, even when empty, unlike the paths that go through
    // with_prefix.
    settings.output_directory = settings.root_prefix + config.argument_token("output_directory");
    settings.output_suffix = config.argument_token("output_suffix");
    settings.limits = config.argument_values<double>("limits");
    settings.height = config.argument_value<unsigned int>("height");
    settings.width = config.argument_value<unsigned int>("width");
    // Only the exact token "true" enables overwriting; any other value means false.
    settings.force_write = config.argument_token("force_write") == "true";
    if (config.parsed_argument("first_color_ndv"))
        settings.first_color_ndv = config.argument_token("first_color_ndv") == "true";
    // An empty cache path means no cache; prefixed it would name the
    // prefix's directory, which a stale-cache reset would then remove.
    if (config.parsed_argument("cached_channel_file"))
        settings.cached_channel_file =
            with_prefix(settings.root_prefix, config.argument_token("cached_channel_file"));
    // Tiling is read only when both keys are present; with one alone, neither is set.
    if (config.parsed_argument("number_tile_columns") && config.parsed_argument("number_tile_rows")) {
        settings.number_tile_columns = config.argument_value<unsigned int>("number_tile_columns");
        settings.number_tile_rows = config.argument_value<unsigned int>("number_tile_rows");
    }
    if (manual_given) {
        // The last blank splits the instruction, so a file name with blanks still works: "my
        // run.nc 3" gives file "my run.nc" and index 3.
        const std::string::size_type blank = manual_instruction.rfind(' ');
        if (blank == std::string::npos) {
            // With no blank, the whole instruction serves as both the file name and the time
            // index.
            settings.input_file = manual_instruction;
            settings.input_time_index = Common::lexical_cast<unsigned int>(manual_instruction);
        } else {
            settings.input_file = manual_instruction.substr(0, blank);
            settings.input_time_index = Common::lexical_cast<unsigned int>(manual_instruction.substr(blank + 1));
        }
    } else {
        settings.input_file = config.argument_token("input_file");
        settings.input_time_index = config.argument_value<unsigned int>("input_time_index");
    }
    // These are prefixed only after the manual or configured input is chosen; the input file
    // itself is never prefixed.
    settings.station_file = with_prefix(settings.root_prefix, settings.station_file);
    settings.shape_file = with_prefix(settings.root_prefix, settings.shape_file);
    settings.land_water_mask = with_prefix(settings.root_prefix, settings.land_water_mask);
    // Background shape entries are joined to the prefix directly, without the empty-path
    // exception.
    for (std::string& path : settings.background_shapes) path = settings.root_prefix + path;
    check_settings(settings);
    return settings;
}

// Repeats the size check because it can be called with settings that never went through
// check_settings. The returned extent comes from realign_limits with the image height and width.
Geometry::Lat_lon_limits map_extent(const Tilepaint_settings& settings)
{
    const std::vector<double>& l = settings.limits;
    if (l.size() != 4) throw Error_message("Limits must be in the format: min_lon max_lon min_lat max_lat");
    const Geometry::Lat_lon_limits extent{Geometry::Longitude{l[0]}, Geometry::Longitude{l[1]},
                                          Geometry::Latitude{l[2]}, Geometry::Latitude{l[3]}};
    return realign_limits(extent, settings.height, settings.width);
}

// The classifications are built before the first file is opened, so configuration errors surface
// before any data is read.
void tilepaint(const Tilepaint_settings& settings)
{
    const Geometry::Lat_lon_limits extent = map_extent(settings);
    const Classification land_water(settings.land_water_mins, settings.land_water_maxs, settings.land_water_reds,
                                    settings.land_water_greens, settings.land_water_blues);
    // Unequal list lengths are found before any file is opened.
    const Classification data = data_classification(settings, false, 0.0);
    const bool tiled = settings.number_tile_rows != 0 && settings.number_tile_columns != 0;
    // The result is discarded; the call for tile (0, 0) runs the tiling computation once before
    // any data is read, so anything it rejects is raised early.
    if (tiled)
        tile_limits(extent, settings.height, settings.width, settings.number_tile_rows,
                    settings.number_tile_columns, 0, 0);

    Map map;
    // Background outlines are opaque black and 1 pixel wide.
    map.set_background_shapefiles(settings.background_shapes, PNG_image::Pixel{0, 0, 0, 255}, 1);
    if (!settings.land_water_mask.empty()) map.set_land_mask(settings.land_water_mask, "Data", land_water);

    if (settings.data_type == "channel") {
        // The whole map's cache is reset against the station file before the channel data and
        // reaches are used.
        reset_cached_file(settings.station_file, settings.cached_channel_file);
        // These locals are handed to get_channel_data and then on to set_channel_data, so the map
        // receives whatever they hold after the read.
        Time::Date_time initialization_time(1753, 1, 1, 0, 0, 0);
        Time::Date_time valid_time(1753, 1, 1, 0, 0, 0);
        std::vector<Time::Date_time> bounds;
        float no_data = 0;
        std::map<int, float> values =
            get_channel_data(settings.input_file, settings.input_variable, settings.input_time_index,
                             settings.station_file, settings.station_variable, initialization_time, valid_time,
                             bounds, no_data);
        // The values are moved into the map. The no-data value read from the channel file feeds
        // the first class only when first_color_ndv is set.
        map.set_channel_data(std::move(values), data_classification(settings, settings.first_color_ndv, no_data),
                             settings.input_file, settings.shape_file, settings.shape_file_station_id,
                             settings.shape_file_stream_order, settings.cached_channel_file, 1,
                             initialization_time, valid_time, bounds);
    } else if (settings.data_type == "raster") {
        double no_data = 0;
        // The raster's no-data value is read only when it is needed; otherwise the 0 is ignored by
        // data_classification.
        if (settings.first_color_ndv)
            no_data = Netcdf_raster_file(settings.input_file, settings.input_variable).get_no_data_value();
        map.set_raster_data(settings.input_file, settings.input_variable, settings.input_time_index,
                            data_classification(settings, settings.first_color_ndv, no_data));
    } else {
        // Only a readable excerpt of the configured value is quoted in the message.
        throw Error_message("Unknown data type \"" + Common::readable_excerpt(settings.data_type) +
                            "\". Must be channel or raster.");
    }
    // Attributes are set once and stay on the Map for every tile it writes.
    for (std::size_t i = 0; i < settings.attribute_keys.size(); ++i)
        map.set_text_attribute(settings.attribute_keys[i], settings.attribute_values[i]);

    // An untiled run writes a single image at the full size and extent.
    if (!tiled) {
        map.set_pathname(create_output_pathname(settings.input_file, settings.input_time_index,
                                                settings.output_directory, settings.output_suffix));
        map.set_dimensions(settings.height, settings.width);
        map.set_limits(extent);
        map.write(settings.force_write);
        return;
    }
    // Row 0 is the southern row, as the usage text states.
    const unsigned int rows = settings.number_tile_rows;
    const unsigned int columns = settings.number_tile_columns;
    for (unsigned int row = 0; row < rows; ++row) {
        for (unsigned int column = 0; column < columns; ++column) {
            const std::string tag = tile_tag(row, column);
            // With no cache configured, no per-tile cache path is set.
            if (!settings.cached_channel_file.empty()) {
                const std::string tile_cache = prepend_suffix(settings.cached_channel_file, ".nc", tag);
                // Each tile's cache records the reaches of the station
                // file it was built from, as the whole map's does.
                if (settings.data_type == "channel") reset_cached_file(settings.station_file, tile_cache);
                // The Map keeps this path until the next tile replaces it.
                map.set_cached_channel_pathname(tile_cache);
            }
            // The tile tag goes after the configured suffix, so every tile gets its own file name.
            map.set_pathname(create_output_pathname(settings.input_file, settings.input_time_index,
                                                    settings.output_directory, settings.output_suffix + tag));
            // Integer division: height 1000 with 3 rows makes each tile 333 pixels high, so the
            // tiles together cover 999 pixel rows.
            map.set_dimensions(settings.height / rows, settings.width / columns);
            map.set_limits(
                tile_limits(extent, settings.height, settings.width, rows, columns, row, column));
            // These attributes overwrite the previous tile's values before each write.
            map.set_text_attribute("tile_row", std::to_string(row));
            map.set_text_attribute("tile_column", std::to_string(column));
            map.write(settings.force_write);
        }
    }
}

// program_main handles the options listed in usage_message and runs the lambda with the parsed
// command line.
int tilepaint_main(int argc, char** argv)
{
    return Common::program_main(argc, argv, "tilepaint", usage_message(), [](const Common::Command_line_parser& parser) {
        tilepaint(read_tilepaint_settings(parser.get_config_path(), parser.get_manual_instruction(),
                                          parser.parsed_manual_instruction()));
    });
}
