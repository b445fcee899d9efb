// Areas, centres and point tests of rings and objects, all resting on the
// scans and so all free to move ring points lying on cell centres.
#include "foundation/user_message.h"
#include "geometry/earth_formulas.h"
#include "geometry/message_text.h"
#include "geometry/object.h"
#include "geometry/polygon.h"

#include <cstdint>
#include <cstdlib>

namespace Geometry {
namespace {

double south(const Lat_lon_limits& limits) { return limits.min_lat().get_degrees(); }
double north(const Lat_lon_limits& limits) { return limits.max_lat().get_degrees(); }
double west(const Lat_lon_limits& limits) { return limits.min_lon().get_degrees(); }
double east(const Lat_lon_limits& limits) { return limits.max_lon().get_degrees(); }
double south(const Cartesian_limits& limits) { return limits.min_y(); }
double north(const Cartesian_limits& limits) { return limits.max_y(); }
double west(const Cartesian_limits& limits) { return limits.min_x(); }
double east(const Cartesian_limits& limits) { return limits.max_x(); }

// Square cells of `resolution` whose benchmark (first) cell is centred on
// (x, y).
Grid square_grid(double x, double y, double resolution)
{
    Grid grid;
    grid.set_benchmark_x_axis_coordinate(x);
    grid.set_benchmark_y_axis_coordinate(y);
    grid.set_benchmark_column(0);
    grid.set_benchmark_row(0);
    grid.set_x_axis_resolution(resolution);
    grid.set_y_axis_resolution(resolution);
    grid.set_number_of_columns(1);
    grid.set_number_of_rows(1);
    grid.set_north_to_south(true);
    return grid;
}

// Square metres of the lattice cells of `resolution` whose rows lie within
// the shape's box and whose columns the shape's scan of each row covers.
template <typename Shape>
double covered_lattice_area(Shape& shape, double resolution)
{
    const auto box = shape.limits();
    // Cell centres on whole multiples of the resolution.
    const Grid grid = square_grid(0, 0, resolution);
    const int first = grid.y_axis_coordinate_to_raster_row(north(box));
    const int last = grid.y_axis_coordinate_to_raster_row(south(box));
    double area = 0;
    for (std::int64_t row = first; row <= last; ++row) {
        const int r = static_cast<int>(row);
        const double cell = pixel_area(grid.raster_row_to_y_axis_coordinate(r), resolution, resolution);
        for (const auto& [a, b] : shape.raster_intervals(grid, r)) area += (static_cast<double>(b) - a + 1) * cell;
    }
    return area;
}

// The middle of the run of the ring's centre row holding the target column,
// or else of the run whose middle lies nearest it; the area centroid when the
// row has no run.
template <typename Coordinates, typename Ring>
typename Ring::Point_type ring_centre(Ring& ring, const Grid& grid)
{
    const auto limits = ring.limits();
    const double middle_y = (south(limits) + north(limits)) * 0.5;
    const double middle_x = (west(limits) + east(limits)) * 0.5;
    const int row = grid.y_axis_coordinate_to_raster_row(middle_y);
    const double yc = grid.raster_row_to_y_axis_coordinate(row);
    const std::int64_t target = grid.x_axis_coordinate_to_raster_column(middle_x);

    const Interval_list pairs = ring.raster_intervals(grid, row);
    const std::pair<int, int>* chosen = nullptr;
    std::int64_t chosen_middle = 0;
    std::int64_t best_offset = 0;
    for (const auto& pair : pairs) {
        // A reversed pair (a rectangle between column centres) names no
        // column and so is no run.
        if (pair.first > pair.second) continue;
        const std::int64_t middle = (static_cast<std::int64_t>(pair.first) + pair.second) / 2;
        if (pair.first <= target && target <= pair.second) {
            chosen = &pair;
            chosen_middle = middle;
            break;
        }
        const std::int64_t offset = std::llabs(middle - target);
        if (!chosen || offset < best_offset) {
            chosen = &pair;
            chosen_middle = middle;
            best_offset = offset;
        }
    }
    if (chosen)
        return Coordinates::make(grid.raster_column_to_x_axis_coordinate(static_cast<int>(chosen_middle)), yc);

    double sum_u = 0;
    double sum_x = 0;
    double sum_y = 0;
    const int count = static_cast<int>(ring.size());
    for (int i = 0; i + 1 < count; ++i) {
        const double x1 = Coordinates::x(ring[i]);
        const double y1 = Coordinates::y(ring[i]);
        const double x2 = Coordinates::x(ring[i + 1]);
        const double y2 = Coordinates::y(ring[i + 1]);
        const double u = x1 * y2 - x2 * y1;
        sum_u += u;
        sum_x += (x1 + x2) * u;
        sum_y += (y1 + y2) * u;
    }
    const double area = 0.5 * sum_u;
    if (area == 0)
        throw Error_message("Non-contiguous polygon. No interval found at latitude " + Details::stream_text(yc) +
                            " and unable to find centroid");
    return Coordinates::make(sum_x / (6 * area), sum_y / (6 * area));
}

}  // namespace

double Polygon::area(double resolution)
{
    return Common::traced("Geometry::Polygon::area", [&] { return covered_lattice_area(*this, resolution); });
}

double Cartesian_polygon::area(double)
{
    throw Error_message("Not implemented yet");
}

Point Polygon::center(const Grid& grid)
{
    return ring_centre<Details::Geographic_coordinates>(*this, grid);
}

Cartesian_point Cartesian_polygon::center(const Grid& grid)
{
    return ring_centre<Details::Planar_coordinates>(*this, grid);
}

namespace Details {

template <typename Traits>
double Basic_object<Traits>::lattice_area(double resolution)
{
    return Common::traced(Traits::area_trace, [&] { return covered_lattice_area(*this, resolution); });
}

template <typename Traits>
bool Basic_object<Traits>::covers_point(double x, double y)
{
    return Common::traced(Traits::contains_trace, [&] {
        const auto box = limits();
        if (x < west(box) || x > east(box) || y < south(box) || y > north(box)) return false;
        return Common::traced("Geometry::check_for_point_in_object", [&] {
            // One cell centred on the point: the point is inside when that
            // cell is covered.
            const Grid grid = square_grid(x, y, 1.0);
            for (const auto& [first, last] : raster_intervals(grid, 0))
                if (first <= 0 && 0 <= last) return true;
            return false;
        });
    });
}

template double Basic_object<Geographic_object_traits>::lattice_area(double);
template double Basic_object<Planar_object_traits>::lattice_area(double);
template bool Basic_object<Geographic_object_traits>::covers_point(double, double);
template bool Basic_object<Planar_object_traits>::covers_point(double, double);

}  // namespace Details

double Object::area(double resolution) { return lattice_area(resolution); }

bool Object::contains_point(const Point& point)
{
    return covers_point(point.get_longitude().get_degrees(), point.get_latitude().get_degrees());
}

double Cartesian_object::area(double resolution) { return lattice_area(resolution); }

bool Cartesian_object::contains_point(const Cartesian_point& point) { return covers_point(point.get_x(), point.get_y()); }

}  // namespace Geometry
