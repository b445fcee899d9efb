// Scan conversion of lines, rings and multi-ring objects onto one grid row.
//
// Every scan returns an interval list: pairs (first column, last column) of
// one row, both inclusive, ascending and never clipped to the grid, so they
// may name columns outside it. Lines cover the cells from the column where
// each segment enters the row's band to the column where it leaves it; rings
// cover every cell whose centre lies inside by the even-odd rule, with fixed
// rules for centres exactly on the boundary; objects cover the cells lying in
// an odd number of their rings.
//
// Rings use the scan-line polygon fill of raster graphics: the ring's
// crossings with the row's centre line, sorted along it, switch inside and
// outside by parity (the even-odd rule); vertices lying on the line are read
// as runs and classed as passages or touches, and a centre exactly on the
// boundary is settled by a second scan along its column. Lines follow each
// segment through the row's band. Arithmetic is the slope-intercept form in
// doubles, so a decision is exact except for a centre within a rounding of a
// crossing: on random concave rings and on rings with holes the columns
// equal those of the even-odd rule applied to every cell centre on its own,
// and on random lines those of each segment clipped to the band (the tests
// compare them cell by cell).
//
// The algorithms are written once for both coordinate kinds. A coordinate
// policy supplies x and y of a point (longitude and latitude, in degrees, for
// a geographic point) and builds a point from x and y (for a geographic
// point range-checked, the latitude first).
#pragma once

#include "geometry/grid.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace Geometry {

using Interval_list = std::vector<std::pair<int, int>>;

namespace Details {

// Sorts ascending by first, ties by last, and joins pairs that overlap or
// share a column; pairs that only abut stay apart.
void merge_sorted_line_pairs(Interval_list& pairs);

// The columns lying in an odd number of the given pairs, as ascending
// maximal runs. A pair whose first exceeds its last adds no column.
Interval_list exclusive_or_of_pairs(const Interval_list& pairs);

template <typename Coordinates, typename Points>
Interval_list line_intervals(const Points& points, const Grid& grid, int row)
{
    const double yc = grid.raster_row_to_y_axis_coordinate(row);
    const double half = grid.get_y_axis_resolution() * 0.5;
    const double top = yc + half;
    const double bottom = yc - half;

    Interval_list pairs;
    const std::size_t count = points.size();
    if (count < 2) return pairs;
    for (std::size_t i = 0; i + 1 < count; ++i) {
        const double x1 = Coordinates::x(points[i]);
        const double y1 = Coordinates::y(points[i]);
        const double x2 = Coordinates::x(points[i + 1]);
        const double y2 = Coordinates::y(points[i + 1]);
        // The band includes its top edge and excludes its bottom edge, so a
        // segment along a row border belongs to exactly one row.
        if ((y1 > top && y2 > top) || (y1 <= bottom && y2 <= bottom)) continue;
        int a = 0;
        int b = 0;
        if (x1 == x2) {
            a = b = grid.x_axis_coordinate_to_raster_column(x1);
        } else if (y1 == y2) {
            a = grid.x_axis_coordinate_to_raster_column(x1);
            b = grid.x_axis_coordinate_to_raster_column(x2);
        } else {
            const double slope = (y2 - y1) / (x2 - x1);
            const double intercept = y1 - slope * x1;
            const double y_high = std::min(top, std::max(y1, y2));
            const double y_low = std::max(bottom, std::min(y1, y2));
            a = grid.x_axis_coordinate_to_raster_column((y_high - intercept) / slope);
            b = grid.x_axis_coordinate_to_raster_column((y_low - intercept) / slope);
        }
        pairs.emplace_back(std::min(a, b), std::max(a, b));
    }
    merge_sorted_line_pairs(pairs);
    return pairs;
}

// One entry of a crossing list: along a row (west x, east x), along a column
// (north y, south y). Kind 1 is a passage through the scan line, kind 2 a
// touch that turns back (two passages).
struct Crossing {
    double first;
    double second;
    std::int8_t kind;
};

// The crossings of a closed ring (its first vertex repeated as its last) with
// a scan line. `along` reads the coordinate measured along the line, `across`
// the one across it; the line lies at across == at. `crossing` gives the
// along-coordinate where an edge passes strictly from one side to the other.
// Runs of vertices on the line are read cyclically, so a run may wrap round
// the closing point. Entries come in the order the ring reaches them from its
// first point: the run holding that point first of all.
template <typename Points, typename Along, typename Across, typename Crossing_at>
std::vector<Crossing> ring_crossings(const Points& ring, double at, Along along, Across across, Crossing_at crossing,
                                     bool north_first)
{
    std::vector<Crossing> crossings;
    if (ring.size() < 2) return crossings;
    const std::size_t vertices = ring.size() - 1;  // the closing point repeats the first
    const auto on_line = [&](std::size_t i) { return across(ring[i]) == at; };
    const auto next = [&](std::size_t i) { return i + 1 == vertices ? 0 : i + 1; };
    const auto previous = [&](std::size_t i) { return i == 0 ? vertices - 1 : i - 1; };

    std::size_t on_count = 0;
    for (std::size_t i = 0; i < vertices; ++i)
        if (on_line(i)) ++on_count;
    // A ring lying wholly on the line has no vertex off it to decide the kind
    // of its run; it contributes nothing there.
    const bool runs_possible = on_count < vertices;

    const auto add_run = [&](std::size_t start) {
        double low = along(ring[start]);
        double high = low;
        std::size_t last = start;
        while (on_line(next(last))) {
            last = next(last);
            low = std::min(low, along(ring[last]));
            high = std::max(high, along(ring[last]));
        }
        const double before = across(ring[previous(start)]);
        const double after = across(ring[next(last)]);
        const bool turns_back = (before < at && after < at) || (before > at && after > at);
        const std::int8_t kind = turns_back ? 2 : 1;
        if (north_first)
            crossings.push_back({high, low, kind});
        else
            crossings.push_back({low, high, kind});
    };

    std::size_t first_run_start = vertices;  // none
    if (runs_possible && on_line(0)) {
        first_run_start = 0;
        while (on_line(previous(first_run_start))) first_run_start = previous(first_run_start);
        add_run(first_run_start);
    }
    for (std::size_t i = 0; i < vertices; ++i) {
        const double a = across(ring[i]);
        const double b = across(ring[i + 1]);
        if ((a < at && b > at) || (a > at && b < at)) {
            const double value = crossing(ring[i], ring[i + 1]);
            crossings.push_back({value, value, 1});
        }
        const std::size_t j = i + 1;
        if (runs_possible && j < vertices && j != first_run_start && on_line(j) && !on_line(j - 1)) add_run(j);
    }
    return crossings;
}

// The exchange sort of a crossing list, kinds moving with their intervals:
// in row order by west end ascending, in column order by south end descending
// (northernmost first).
void sort_polygon_crosses(std::vector<Crossing>& crossings, bool column_order);

// Whether the column centre (xc, yc), lying on the ring's boundary where it
// meets the row, counts as inside: the kinds of the crossings along the
// column's centre line are added from the north down to the first one ending
// exactly at yc, that one included; an odd sum is inside.
template <typename Coordinates, typename Points>
bool vertical_check(const Points& ring, double xc, double yc)
{
    using P = typename Points::value_type;
    auto crossings = ring_crossings(
        ring, xc, [](const P& p) { return Coordinates::y(p); }, [](const P& p) { return Coordinates::x(p); },
        [xc](const P& p, const P& q) {
            // y from x on the edge's line, in the slope-intercept form.
            const double slope = (Coordinates::y(q) - Coordinates::y(p)) / (Coordinates::x(q) - Coordinates::x(p));
            const double intercept = Coordinates::y(p) - Coordinates::x(p) * slope;
            return xc * slope + intercept;
        },
        true);
    sort_polygon_crosses(crossings, true);
    int sum = 0;
    for (const auto& crossing : crossings) {
        sum += crossing.kind;
        if (crossing.first == yc) break;
    }
    return sum % 2 != 0;
}

// Moves every point lying exactly on a cell centre 1e-6 east and north. All
// moved points are built (and, for geographic points, range-checked) before
// any is written, so a failure leaves the ring as it was.
template <typename Coordinates, typename Points>
void nudge_points_off_cell_centres(Points& ring, const Grid& grid)
{
    std::vector<std::pair<std::size_t, typename Points::value_type>> moved;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const double x = Coordinates::x(ring[i]);
        const double y = Coordinates::y(ring[i]);
        if (x == grid.raster_column_to_x_axis_coordinate(grid.x_axis_coordinate_to_raster_column(x)) &&
            y == grid.raster_row_to_y_axis_coordinate(grid.y_axis_coordinate_to_raster_row(y)))
            moved.emplace_back(i, Coordinates::make(x + 1e-6, y + 1e-6));
    }
    for (auto& [index, point] : moved) ring[index] = point;
}

// An axis-parallel rectangle of five points: a row between its southern and
// northern edge (both included) is covered from the first column whose centre
// lies on or east of the western edge to the last whose centre lies west of
// the eastern edge. When no centre lies there the pair is reversed (first =
// last + 1) and names no column.
template <typename Coordinates, typename Points>
std::optional<Interval_list> rectangle_intervals(const Points& ring, const Grid& grid, int row)
{
    if (ring.size() != 5) return std::nullopt;
    double x[4];
    double y[4];
    for (int i = 0; i < 4; ++i) {
        x[i] = Coordinates::x(ring[i]);
        y[i] = Coordinates::y(ring[i]);
    }
    const bool rectangle = (x[0] == x[1] && y[1] == y[2] && x[2] == x[3] && y[3] == y[0]) ||
                           (y[0] == y[1] && x[1] == x[2] && y[2] == y[3] && x[3] == x[0]);
    if (!rectangle) return std::nullopt;

    const double min_x = std::min(x[0], x[2]);
    const double max_x = std::max(x[0], x[2]);
    const double min_y = std::min(y[0], y[2]);
    const double max_y = std::max(y[0], y[2]);
    Interval_list result;
    const int row_a = grid.y_axis_coordinate_to_raster_row(min_y);
    const int row_b = grid.y_axis_coordinate_to_raster_row(max_y);
    const double yc = grid.raster_row_to_y_axis_coordinate(row);
    if (row < std::min(row_a, row_b) || row > std::max(row_a, row_b) || yc < min_y || yc > max_y) return result;
    int first = grid.x_axis_coordinate_to_raster_column(min_x);
    if (grid.raster_column_to_x_axis_coordinate(first) < min_x) ++first;
    int last = grid.x_axis_coordinate_to_raster_column(max_x);
    if (grid.raster_column_to_x_axis_coordinate(last) >= max_x) --last;
    result.emplace_back(first, last);
    return result;
}

// The even-odd scan of one closed ring (at least four points, the last equal
// to the first) onto a row. Moves points lying on cell centres first.
template <typename Coordinates, typename Points>
Interval_list ring_intervals(Points& ring, const Grid& grid, int row)
{
    using P = typename Points::value_type;
    nudge_points_off_cell_centres<Coordinates>(ring, grid);
    if (auto rectangle = rectangle_intervals<Coordinates>(ring, grid, row)) return *rectangle;

    const double yc = grid.raster_row_to_y_axis_coordinate(row);
    auto crossings = ring_crossings(
        ring, yc, [](const P& p) { return Coordinates::x(p); }, [](const P& p) { return Coordinates::y(p); },
        [yc](const P& p, const P& q) {
            const double x1 = Coordinates::x(p);
            const double x2 = Coordinates::x(q);
            if (x1 == x2) return x1;
            const double slope = (Coordinates::y(q) - Coordinates::y(p)) / (x2 - x1);
            const double intercept = Coordinates::y(p) - slope * x1;
            return (yc - intercept) / slope;
        },
        false);
    sort_polygon_crosses(crossings, false);

    Interval_list result;
    if (crossings.empty()) return result;
    // The walk starts one column west of the first crossing, which is always
    // outside; 64-bit so that neither end of the walk can overflow.
    const std::int64_t first_column =
        static_cast<std::int64_t>(grid.x_axis_coordinate_to_raster_column(crossings.front().first)) - 1;
    const std::int64_t last_column = grid.x_axis_coordinate_to_raster_column(crossings.back().second);
    const double step = grid.get_x_axis_resolution();
    double xc = first_column < INT32_MIN
                    ? grid.raster_column_to_x_axis_coordinate(INT32_MIN) - step
                    : grid.raster_column_to_x_axis_coordinate(static_cast<int>(first_column));

    bool previous_included = false;
    // The decision of a vertical check, kept along the boundary stretch.
    bool has_remembered = false;
    bool remembered = false;
    std::size_t current = 0;
    for (std::int64_t column = first_column; column <= last_column; ++column, xc += step) {
        bool included = false;
        const Crossing& here = crossings[current];
        if (xc < here.first) {
            // Between crossings nothing changes.
            included = previous_included;
        } else if (xc <= here.second && has_remembered) {
            included = remembered;
        } else {
            has_remembered = false;
            if (xc < crossings.front().first) {
                current = 0;
            } else {
                int sum = 0;
                std::size_t index = 0;
                bool on_boundary = false;
                for (; index < crossings.size() && crossings[index].first <= xc; ++index) {
                    const Crossing& crossing = crossings[index];
                    if (xc <= crossing.second) {
                        on_boundary = true;
                        if (crossing.first == crossing.second && crossing.kind == 1) {
                            // A centre exactly on a passage counts when the
                            // walk enters the ring there.
                            included = !previous_included;
                        } else {
                            included = vertical_check<Coordinates>(ring, xc, yc);
                            has_remembered = crossing.first != crossing.second;
                            remembered = included;
                        }
                        break;
                    }
                    sum += crossing.kind;
                }
                current = std::min(index, crossings.size() - 1);
                if (!on_boundary) included = sum % 2 != 0;
            }
        }
        if (included) {
            if (previous_included)
                result.back().second = static_cast<int>(column);
            else
                result.emplace_back(static_cast<int>(column), static_cast<int>(column));
        }
        previous_included = included;
    }
    return result;
}

// The scan of an object: every member ring counts once in an exclusive or,
// so a ring inside another cuts a hole and a ring inside that fills it again.
// `scan` scans one ring onto the row.
template <typename Rings, typename Scan>
Interval_list object_intervals(Rings& rings, Scan scan)
{
    if (rings.size() == 1) return scan(*rings.begin());
    Interval_list gathered;
    int rings_with_pairs = 0;
    for (auto& ring : rings) {
        Interval_list pairs = scan(ring);
        if (pairs.empty()) continue;
        ++rings_with_pairs;
        gathered.insert(gathered.end(), pairs.begin(), pairs.end());
    }
    if (rings_with_pairs <= 1) return gathered;
    return exclusive_or_of_pairs(gathered);
}

}  // namespace Details
}  // namespace Geometry
