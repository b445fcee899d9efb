/*
 * Paints a latitude-longitude raster onto a map image by area-weighted majority. Each raster cell
 * inside a pixel's footprint adds its earth area to the class its value falls in, and
 * Row_area_sums picks the class with the largest total for each pixel of the row. Column
 * footprints are computed once before the row loop, and row footprints once per image row. The
 * last raster row read is remembered, so an image row that starts on the raster row the previous
 * one ended on does not read it again.
 */
#include "programs/tilepaint/raster_layer.h"

#include "foundation/string_utilities.h"
#include "foundation/user_message_output.h"
#include "geometry/earth_formulas.h"
#include "gridded_netcdf/netcdf_raster_file.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// The area each class (index 0 no-data, k + 1 class k) covers under each
// pixel of one image row. Only the entries a row touched are visited and
// reset, so a row costs its cells, not its pixels times the classes.
class Row_area_sums {
public:
    Row_area_sums(std::size_t columns, std::size_t indexes)
        : m_indexes(indexes), m_sums(columns * indexes, 0.0), m_touched(columns)
    {
    }
    void add(std::size_t column, std::size_t index, double area)
    {
        double& sum = m_sums[column * m_indexes + index];
        // A zero sum marks an index not yet seen in this column, so its first area lists it once
        // in the touched list.
        if (sum == 0.0) m_touched[column].push_back(static_cast<std::uint32_t>(index));
        sum += area;
    }
    // The index of the largest area, ties to the later index; 0 when
    // nothing was summed. Resets the column.
    std::size_t take_winner(std::size_t column)
    {
        std::vector<std::uint32_t>& touched = m_touched[column];
        // Visiting touched indexes in ascending order makes `>=` hand a tie to the later index.
        // For example, classes at indexes 1 and 3 both at 2.0 give 3, and no-data (index 0) loses
        // every tie with a class.
        std::sort(touched.begin(), touched.end());
        std::size_t winner = 0;
        double best = 0.0;
        for (const std::uint32_t index : touched) {
            double& sum = m_sums[column * m_indexes + index];
            if (sum > 0.0 && sum >= best) {
                winner = index;
                best = sum;
            }
            // Every touched entry is zeroed whatever wins, so the column starts empty for the next
            // image row.
            sum = 0.0;
        }
        touched.clear();
        return winner;
    }

private:
    std::size_t m_indexes;
    std::vector<double> m_sums;
    std::vector<std::vector<std::uint32_t>> m_touched;
};

}  // namespace

void check_paintable_raster(const Netcdf_raster_file& raster)
{
    const std::string path = raster.get_data_file_pathname();
    if (raster.get_cf_projection_name() != "latitude_longitude")
        throw Error_message("Raster " + Common::readable_path(path) +
                            " is not on a latitude-longitude grid (projection \"" + raster.get_cf_projection_name() +
                            "\"), so it cannot be painted on the map");
    const double x_resolution = raster.get_x_axis_resolution();
    const double y_resolution = raster.get_y_axis_resolution();
    // `!(r > 0)` also rejects NaN, and isfinite rejects infinity.
    if (raster.get_number_of_rows() < 2 || raster.get_number_of_columns() < 2 || !(x_resolution > 0) ||
        !(y_resolution > 0) || !std::isfinite(x_resolution) || !std::isfinite(y_resolution))
        throw Error_message("Raster " + Common::readable_path(path) + " has " +
                            std::to_string(raster.get_number_of_rows()) + " rows and " +
                            std::to_string(raster.get_number_of_columns()) +
                            " columns; at least two of each with distinct coordinates are needed to know its "
                            "resolution");
}

void draw_raster(PNG_image& image, const Geometry::Grid& grid, const std::string& raster_path,
                 const std::string& variable, unsigned int time_index, Classification& classification)
{
    Common::traced("draw_raster", [&] {
        if (raster_path.empty()) return;
        Common::report(Notification_message("Drawing raster in " + Common::readable_path(raster_path)));
        Netcdf_raster_file raster(raster_path, variable);
        check_paintable_raster(raster);
        // A raster wholly outside the map is skipped before any row is read.
        if (!grid.determine_spatial_limits().overlaps(raster.determine_spatial_limits())) {
            Common::report(
                Notification_message("Raster overlay in " + Common::readable_path(raster_path) + "is not visible"));
            return;
        }
        if (classification.get_number_of_classes() == 0) {
            Common::report(Notification_message("No classifiers specified for " + Common::readable_path(raster_path)));
            return;
        }
        const int image_rows = grid.get_number_of_rows();
        const int image_columns = grid.get_number_of_columns();
        const int raster_rows = raster.get_number_of_rows();
        const int raster_columns = raster.get_number_of_columns();
        const double raster_x_resolution = raster.get_x_axis_resolution();
        const double raster_y_resolution = raster.get_y_axis_resolution();

        std::vector<int> first_column(static_cast<std::size_t>(image_columns));
        std::vector<int> last_column(static_cast<std::size_t>(image_columns));
        // This is half of how much wider a pixel is than a cell, never negative. With pixels of
        // 0.1° and cells of 0.02°, half_x is 0.04, so the footprint spans x ± 0.04, about five
        // cells. With pixels finer than cells it is 0, and only the cell at x is taken.
        const double half_x = std::max(0.0, 0.5 * (grid.get_x_axis_resolution() - raster_x_resolution));
        for (int column = 0; column < image_columns; ++column) {
            const double x = grid.raster_column_to_x_axis_coordinate(column);
            // Clamping to the raster's edges. A pixel wholly beyond an edge gets first > last, so
            // its inner loop visits no cells.
            first_column[column] = std::max(0, raster.x_axis_coordinate_to_raster_column(x - half_x));
            last_column[column] = std::min(raster_columns - 1, raster.x_axis_coordinate_to_raster_column(x + half_x));
        }

        // Index 0 is no-data, so class k is stored at k + 1.
        const std::size_t indexes = classification.get_number_of_classes() + 1;
        Row_area_sums sums(static_cast<std::size_t>(image_columns), indexes);
        const double no_data = raster.get_no_data_value();
        const double half_y = std::max(0.0, 0.5 * (grid.get_y_axis_resolution() - raster_y_resolution));
        int row_read = -1;
        std::vector<double> values;
        for (int row = 0; row < image_rows; ++row) {
            const double y = grid.raster_row_to_y_axis_coordinate(row);
            // In a north-to-south raster, row numbers grow as y falls, so the northern edge y +
            // half_y gives the first row.
            int first_row = raster.y_axis_coordinate_to_raster_row(raster.get_north_to_south() ? y + half_y : y - half_y);
            int last_row = raster.y_axis_coordinate_to_raster_row(raster.get_north_to_south() ? y - half_y : y + half_y);
            first_row = std::max(first_row, 0);
            last_row = std::min(last_row, raster_rows - 1);
            // An image row outside the raster is left unpainted. The sums are already empty from
            // the previous row's take_winner.
            if (first_row > last_row) continue;
            for (int j = first_row; j <= last_row; ++j) {
                // Consecutive raster rows within one footprint are each read once, and `values`
                // keeps the last row read.
                if (j != row_read) {
                    raster.read_row(static_cast<int>(time_index), j, values);
                    row_read = j;
                }
                // Each cell is weighted by its area at that row's latitude, so cells of equal
                // degree size carry different weights at different latitudes.
                const double area = Geometry::pixel_area(raster.raster_row_to_y_axis_coordinate(j),
                                                         raster_x_resolution, raster_y_resolution);
                for (int column = 0; column < image_columns; ++column) {
                    for (int k = first_column[column]; k <= last_column[column]; ++k) {
                        const double value = values[static_cast<std::size_t>(k)];
                        // No-data is an exact match against the file's no-data value. Every other
                        // value is classified and shifted past index 0.
                        const std::size_t index = value == no_data ? 0 : classification.classify_index(value) + 1;
                        sums.add(static_cast<std::size_t>(column), index, area);
                    }
                }
            }
            for (int column = 0; column < image_columns; ++column) {
                const std::size_t winner = sums.take_winner(static_cast<std::size_t>(column));
                // Winner 0 means nothing was summed or no-data covered the most area. The pixel
                // keeps what was painted before.
                if (winner == 0) continue;
                const PNG_image::Pixel colour = classification.index_color(static_cast<unsigned int>(winner - 1));
                // A class whose colour has alpha 0 leaves the underlying pixel visible.
                if (colour.alpha == 0) continue;
                image.set_pixel(row, column, colour);
            }
        }
    });
}
