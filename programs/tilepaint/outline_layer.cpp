/*
 * Draws the outline layer. An empty path is skipped. Otherwise the shapefile's records are read
 * one at a time, each is turned into an object, and each of its rings is drawn as a polyline over
 * the grid's map extent. The attribute table and the datum are checked before any shape is read,
 * so a broken companion file fails the layer before anything is painted.
 */
#include "programs/tilepaint/outline_layer.h"

#include "foundation/failure_subject.h"
#include "foundation/string_utilities.h"
#include "foundation/user_message_output.h"
#include "geometry/object.h"
#include "programs/tilepaint/attributes_parser.h"
#include "programs/tilepaint/drawing.h"
#include "programs/tilepaint/reach_layer.h"
#include "programs/tilepaint/shp_reader.h"

void draw_polygon_overlay(PNG_image& image, const Geometry::Grid& grid, const std::string& shapefile_path,
                          const PNG_image::Pixel& pixel, int width)
{
    Common::traced("draw_polygon_overlay", [&] {
        if (shapefile_path.empty()) return;
        Common::report(Notification_message("Drawing " + Common::readable_path(shapefile_path) + " ..."));
        Shp_reader shapes(create_shp_pathname(shapefile_path));
        // The table's rows are not used, but its header must be sound.
        const Attributes_parser attributes(create_dbf_pathname(shapefile_path));
        check_shapefile_datum(shapefile_path);
        // Several background shapefiles may be drawn: the refusal names the
        // one of another shape type.
        if (shapes.get_shape_type() != 5)
            throw Common::with_subject(Error_message("Shape file must be filled with closed polygons"),
                                       Common::file_subject(create_shp_pathname(shapefile_path)));
        const Geometry::Lat_lon_limits map_limits = grid_map_limits(grid);
        // Records are read until the reader returns an empty representation, which marks the end
        // of the file.
        for (;;) {
            const std::vector<char> content = shapes.get_next_shape_representation();
            if (content.empty()) break;
            const Geometry::Object object = shp_to_object(content);
            // Objects wholly outside the map extent are skipped before their rings are converted
            // into polylines.
            if (!object.is_visible_in(map_limits)) continue;
            for (const Geometry::Polygon& ring : object)
                draw_polyline(image, grid, map_limits, Geometry::Polyline(ring), pixel, width);
        }
    });
}
