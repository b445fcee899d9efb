/*
 * Paints a line shapefile's river reaches. First every attribute record becomes a (stream order,
 * record number, station) entry. The entries are sorted so lower orders are drawn first and larger
 * rivers end on top. Then each record's shape is fetched by record number and decoded, and its
 * lines are drawn in the colour its station's value classifies to. The datum is checked after the
 * shape and attribute files are opened and before any record is read. A non-empty cache routes
 * drawing through the cached routine, which is also given the station id.
 */
#include "programs/tilepaint/reach_layer.h"

#include "foundation/failure_subject.h"
#include "foundation/lexical_cast.h"
#include "foundation/string_utilities.h"
#include "foundation/user_message_output.h"
#include "programs/tilepaint/attributes_parser.h"
#include "programs/tilepaint/drawing.h"
#include "programs/tilepaint/prj_reader.h"
#include "programs/tilepaint/shp_reader.h"

#include <algorithm>

// Tuple `<` compares member by member, so within one stream order the entries keep their file
// record order.
bool stream_order_comparison(const Reach_entry& a, const Reach_entry& b) { return a < b; }

void check_shapefile_datum(const std::string& shapefile_path)
{
    // The .prj path is derived from the shapefile path. A missing file reads as WGS84, and an
    // unknown datum already throws inside Prj_reader.
    const Prj_reader projection(create_prj_pathname(shapefile_path));
    const std::string datum = projection.get_datum();
    if (datum != "WGS84" && datum != "NAD83")
        throw Error_message("Shape file datum \"" + datum + "\" for " +
                            Common::readable_path(create_shp_pathname(shapefile_path)) + " is not WGS84");
}

void draw_tilepaint(PNG_image& image, const Geometry::Grid& grid, const std::map<int, float>& station_values,
                    const std::string& shapefile_path, const std::string& station_id_column,
                    const std::string& stream_order_column, Classification& classification, int width,
                    std::vector<int>& cache)
{
    // The indexed form names itself in the trace.
    draw_tilepaint(image, grid, Station_value_index(station_values), shapefile_path, station_id_column,
                   stream_order_column, classification, width, cache);
}

void draw_tilepaint(PNG_image& image, const Geometry::Grid& grid, const Station_value_index& values,
                    const std::string& shapefile_path, const std::string& station_id_column,
                    const std::string& stream_order_column, Classification& classification, int width,
                    std::vector<int>& cache)
{
    Common::traced("draw_tilepaint", [&] {
        const Geometry::Lat_lon_limits map_limits = grid_map_limits(grid);
        Common::report(Notification_message("Looping through " + Common::readable_path(shapefile_path) + "..."));
        Shp_reader shapes(create_shp_pathname(shapefile_path), create_shx_pathname(shapefile_path));
        const std::string dbf_path = create_dbf_pathname(shapefile_path);
        Attributes_parser attributes(dbf_path);
        check_shapefile_datum(shapefile_path);
        // Column positions are looked up once, before any record is read.
        const int station_index = static_cast<int>(attributes.get_column_index(station_id_column));
        const int order_index = static_cast<int>(attributes.get_column_index(stream_order_column));

        // A value that is no number is refused naming its column and table:
        // a configured column of names ("Fiji") is the usual cause.
        const auto column_subject = [&](const std::string& column) {
            return "Column " + Common::double_quote(column) + " of file " + Common::quoted_path(dbf_path);
        };
        const std::string station_subject = column_subject(station_id_column);
        const std::string order_subject = column_subject(stream_order_column);
        const auto number = [&](const std::string& value, const std::string& subject) {
            return Common::name_failure_subject(dbf_path, subject, [&] { return Common::lexical_cast<int>(value); });
        };

        // A reach's shape is the one at its table record's position, deleted
        // records counted: numbering only the live rows would pair every
        // reach after a deleted row with its neighbour's geometry.
        std::vector<Reach_entry> entries;
        std::vector<std::string> row;
        while (attributes.get_next_shape_attributes(row)) {
            // `at` throws when a row has fewer fields than the configured column's position.
            const int station = number(row.at(station_index), station_subject);
            const int order = number(row.at(order_index), order_subject);
            entries.emplace_back(order, static_cast<int>(attributes.get_record_number()), station);
        }
        std::sort(entries.begin(), entries.end(), stream_order_comparison);

        for (const auto& [order, record, station] : entries) {
            const std::vector<char> content = shapes.get_shape_representation(static_cast<unsigned int>(record));
            // Records with empty shape content are skipped without decoding.
            if (content.empty()) continue;
            // Every record must decode, drawn or not, so a broken file is
            // found whatever the station values.
            const std::vector<Geometry::Polyline> lines = shp_to_lines(content);
            // Lookup happens after decoding, so a station without a value still has its geometry
            // checked but draws nothing.
            const float* value = values.find(station);
            if (!value) continue;
            const PNG_image::Pixel pixel = classification.classify_value(static_cast<double>(*value));
            for (const auto& line : lines) {
                // An empty cache vector selects plain drawing. The cached form records the station
                // id of painted pixels.
                if (cache.empty())
                    draw_polyline(image, grid, map_limits, line, pixel, width);
                else
                    draw_polyline_cached(image, cache, station, grid, map_limits, line, pixel, width);
            }
        }
    });
}
