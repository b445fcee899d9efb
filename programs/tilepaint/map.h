// One map image: its size and extent, output path, layers with their
// classifications, times and extra text attributes. The run configures one
// Map and writes it once, or once per tile with a new path, size, extent and
// cache path each time.
#pragma once

#include "foundation/date_time.h"
#include "geometry/bounding_box.h"
#include "geometry/grid.h"
#include "programs/tilepaint/classification.h"
#include "programs/tilepaint/png_image.h"
#include "programs/tilepaint/station_value_index.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Pixel_cache_rebuild;

class Map {
public:
    Map() = default;
    Map(const Map&) = delete;
    Map& operator=(const Map&) = delete;

    void set_dimensions(unsigned int height, unsigned int width);
    void set_limits(const Geometry::Lat_lon_limits& limits);
    void set_pathname(const std::string& path);
    void set_cached_channel_pathname(const std::string& path);
    void set_background_shapefiles(const std::vector<std::string>& paths, const PNG_image::Pixel& colour,
                                   unsigned int line_width);
    void set_land_mask(const std::string& path, const std::string& variable, const Classification& classification);
    void set_raster_data(const std::string& path, const std::string& variable, unsigned int time_index,
                         const Classification& classification);
    // The bounds must be empty or two dates (start, stop); they are checked
    // after every other argument has been stored.
    // The values are taken over (a national run holds millions).
    void set_channel_data(std::map<int, float> values, const Classification& classification,
                          const std::string& input_path, const std::string& shapefile,
                          const std::string& station_id_column, const std::string& stream_order_column,
                          const std::string& cached_channel_pathname, unsigned int line_width,
                          const Time::Date_time& initialization_time, const Time::Date_time& valid_time,
                          const std::vector<Time::Date_time>& bounds);
    void set_text_attribute(const std::string& key, const std::string& value);
    void unset_text_attribute(const std::string& key);

    // The twelve computed attributes: times, edges, resolutions and counts.
    void add_image_attributes(PNG_image& image, const Geometry::Grid& grid,
                              const Time::Date_time& initialization_time, const Time::Date_time& valid_time,
                              const std::vector<Time::Date_time>& bounds) const;

    // Composes the image and writes it. The image is built under a temporary
    // name beside the output and renamed over it only when complete, so an
    // existing image (replaced only with force_write) stays until then.
    void write(bool force_write);

    // The image grid of the current size and extent: one cell per pixel,
    // rows from the north.
    Geometry::Grid image_grid() const;

private:
    // The steps of write, in their order.
    void check_existing_output(bool force_write) const;
    Geometry::Grid checked_image_grid() const;
    void clear_image(PNG_image& image);
    // Whether the reaches are drawn from an existing cache; when a cache is
    // to be rebuilt instead, rebuild holds it.
    bool prepare_pixel_cache(const Geometry::Grid& grid, bool force_write,
                             std::optional<Pixel_cache_rebuild>& rebuild) const;
    void read_raster_times();
    void set_image_attributes(PNG_image& image, const Geometry::Grid& grid) const;
    void draw_layers(PNG_image& image, const Geometry::Grid& grid, bool use_cache,
                     std::optional<Pixel_cache_rebuild>& rebuild);
    void report_unclassified_values();

    unsigned int height = 0;
    unsigned int width = 0;
    Geometry::Lat_lon_limits limits;
    std::string pathname;
    std::vector<std::string> background_shapefiles;
    PNG_image::Pixel background_colour{0, 0, 0, 0};
    unsigned int background_line_width = 0;
    Classification land_water_classification;
    Classification raster_classification;
    Classification channel_classification;
    Time::Date_time initialization_time{1753, 1, 1, 0, 0, 0};
    Time::Date_time valid_time{1753, 1, 1, 0, 0, 0};
    std::vector<Time::Date_time> valid_time_bounds;
    std::string land_water_mask_path;
    std::string land_water_mask_variable;
    std::string raster_path;
    std::string raster_variable;
    unsigned int raster_time_index = 0;
    std::map<int, float> channel_data;
    // channel_data indexed once for every write.
    std::unique_ptr<Station_value_index> channel_index;
    std::string channel_input_path;
    std::string shapefile_path;
    std::string station_id_column;
    std::string stream_order_column;
    std::string cached_channel_pathname;
    unsigned int channel_line_width = 0;
    std::map<std::string, std::string> text_attributes;
};
