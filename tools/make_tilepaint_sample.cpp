// Writes what a tilepaint run needs: a synthetic river network as a reach
// line shapefile (station id and Strahler stream order per reach), its
// station file and a channel model output with three time steps, a
// latitude-longitude soil saturation raster and land-water mask, a polygon
// shapefile of "state" outlines (one with an enclave ring), and three
// configurations: a channel map, a raster map and a tiled channel run.
//
//     make_tilepaint_sample DIRECTORY [--national]
//
// The network drains a land area to a wavy southern coast and two lakes:
// each reach runs from one cell of a coarse lattice to the cell it drains
// to, found by flooding a smooth synthetic terrain from the water inward,
// so every reach reaches water and the orders grow downstream. Without
// --national the map is 800 x 500 pixels with about 23 000 reaches; with it
// 4608 x 3840 pixels with about 2.7 million reaches, the benchmark size.
// Everything is deterministic, so runs are repeatable byte for byte. The
// configurations' paths are relative to DIRECTORY, where tilepaint runs, so
// that a copied sample reads and writes only its own files.
#include "tools/sample_common.h"
#include "tools/shapefile_writer.h"

#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <queue>
#include <string>
#include <vector>

using namespace Sample;
using Shapefile_writing::Coordinates;
using Shapefile_writing::Shapefile_writer;

namespace {

// Used by write_states for its border waves.
constexpr double pi = 3.14159265358979323846;

// The limits of one sample size, in degrees. Reaches live on the reach lattice, the map is the
// image tilepaint paints, and the raster lattice carries the soil and mask files.
struct Layout {
    // The land domain the network covers.
    double lon0, lon1, lat0, lat1;
    // In the small layout the lattice is 16 / 0.08 = 200 columns by 10 / 0.08 = 125 rows, or 25
    // 000 cells, of which the land cells become the reaches.
    double reach_cell;  // degrees
    // The map: its limits already have square pixels of this size.
    double map_lon0, map_lat0, pixel;
    // map_lon0 plus map_columns × pixel gives the east limit. In the small layout that is -104 +
    // 800 × 0.02 = -88, exactly the land domain.
    int map_columns, map_rows;
    // The raster and mask lattice.
    double raster_lon0, raster_lat1, raster_cell;
    int raster_columns, raster_rows;
    // The tile counts go into number_tile_rows and number_tile_columns of the tiled configuration.
    int tile_rows, tile_columns;
};

// In the small layout the map and the raster both coincide with the land domain: -104 to -88 and
// 34 to 44.
const Layout small_layout{-104.0, -88.0, 34.0, 44.0, 0.08, -104.0, 34.0, 0.02, 800, 500,
                          -104.0, 44.0, 0.01, 1600, 1000, 2, 2};
// The national map's raster lies on the image grid itself, cell for pixel,
// as the benchmark's peer paints it.
const Layout national_layout{-124.8, -67.2, 24.0, 50.0, 0.0218, -124.8, 13.0, 0.0125, 4608, 3840,
                             -124.8, 61.0, 0.0125, 4608, 3840, 3, 4};

// Deterministic noise in [0, 1).
double hash01(std::uint64_t a, std::uint64_t b)
{
    // The same (a, b) pair always gives the same value, so noise keyed by cell index repeats from
    // run to run.
    std::uint64_t x = a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E019ull + (a << 6) + (a >> 2));
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ull;
    x ^= x >> 33;
    // The shift leaves 53 bits and the divisor is 2 to the 53rd, so every result is below 1 and
    // exact in a double.
    return static_cast<double>(x >> 11) / 9007199254740992.0;
}

// Water: south of a wavy coast, or in one of two lakes. u and v are the
// position in the land domain, 0 to 1 west to east and south to north.
bool is_water(double u, double v)
{
    // Any point outside the land domain counts as water. On the national map this makes raster
    // cells beyond the domain water.
    if (u < 0 || u > 1 || v < 0 || v > 1) return true;
    // The coast line wanders between v = 0.04 and v = 0.20. At u = 0 it sits at 0.12 + 0.03·sin 1
    // ≈ 0.145.
    if (v < 0.12 + 0.05 * std::sin(7 * u) + 0.03 * std::sin(19 * u + 1)) return true;
    const auto in_ellipse = [&](double cu, double cv, double ru, double rv) {
        const double du = (u - cu) / ru, dv = (v - cv) / rv;
        return du * du + dv * dv < 1;
    };
    // These are two elliptical lakes in normalised coordinates, one centred at (0.3, 0.6) and one
    // at (0.72, 0.74).
    return in_ellipse(0.3, 0.6, 0.06, 0.05) || in_ellipse(0.72, 0.74, 0.04, 0.08);
}

// The 3v term makes the terrain rise northward. The waves add at most ±0.65, and the cell-keyed
// noise adds up to 0.2, which breaks flat ties between neighbours.
double terrain(double u, double v, std::uint64_t cell)
{
    return 3 * v + 0.4 * std::sin(5 * u + 2) * std::cos(4 * v) + 0.25 * std::sin(13 * u) * std::sin(11 * v + 1) +
           0.2 * hash01(cell, 7);
}

// Cells are indexed as r × columns + c, with row 0 at the southern edge lat0.
struct Network {
    int columns = 0, rows = 0;
    // For a land cell this is the index of the cell it drains to, which may be a water cell.
    std::vector<int> downstream;  // cell index; -1 for water
    std::vector<int> order;
    // The number of land cells draining through this cell, itself included.
    std::vector<int> upstream_cells;
    std::vector<char> water;
};

// A priority flood from the water inward: every land cell drains to the
// neighbour it was reached from, which gives a pit-free tree.
Network build_network(const Layout& layout)
{
    Network net;
    // The lattice size is the domain extent over reach_cell, rounded: 200 × 125 in the small
    // layout.
    net.columns = static_cast<int>(std::lround((layout.lon1 - layout.lon0) / layout.reach_cell));
    net.rows = static_cast<int>(std::lround((layout.lat1 - layout.lat0) / layout.reach_cell));
    const std::size_t cells = static_cast<std::size_t>(net.columns) * net.rows;
    net.downstream.assign(cells, -1);
    net.water.assign(cells, 0);
    std::vector<double> height(cells);
    for (int r = 0; r < net.rows; ++r)
        for (int c = 0; c < net.columns; ++c) {
            const std::size_t i = static_cast<std::size_t>(r) * net.columns + c;
            // The cell centre, as a fraction of the domain.
            const double u = (c + 0.5) / net.columns, v = (r + 0.5) / net.rows;
            net.water[i] = is_water(u, v);
            // The cell index keys the noise, so each lattice cell keeps its own fixed bump.
            height[i] = terrain(u, v, i);
        }
    using Entry = std::pair<double, int>;
    // This is a min-heap on (level, index): the lowest level pops first, and ties go to the
    // smaller cell index, which keeps the flood deterministic.
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
    // A cell is marked when it is water or first queued, so every land cell is queued at most once
    // and keeps the first downstream it was given.
    std::vector<char> reached(cells, 0);
    std::vector<double> level(cells, 0);
    // These are the eight neighbour offsets, diagonals included.
    const int dr[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
    const int dc[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
    // Seeding: each land cell touching water drains to the first water neighbour found in
    // row-major order, and is queued at its own height.
    for (int r = 0; r < net.rows; ++r)
        for (int c = 0; c < net.columns; ++c) {
            const int i = r * net.columns + c;
            if (!net.water[i]) continue;
            reached[i] = 1;
            for (int k = 0; k < 8; ++k) {
                const int nr = r + dr[k], nc = c + dc[k];
                if (nr < 0 || nr >= net.rows || nc < 0 || nc >= net.columns) continue;
                const int n = nr * net.columns + nc;
                if (net.water[n] || reached[n]) continue;
                reached[n] = 1;
                net.downstream[n] = i;
                level[n] = height[n];
                queue.emplace(level[n], n);
            }
        }
    std::vector<int> visit_order;
    visit_order.reserve(cells);
    // Popping in level order grows the drained area from the lowest land inward. Each popped cell
    // becomes the outlet of its not-yet-reached neighbours.
    while (!queue.empty()) {
        const auto [at_level, i] = queue.top();
        queue.pop();
        // A cell's downstream always pops before it or is water. Walking this list backwards
        // therefore visits every cell after all the cells that drain into it.
        visit_order.push_back(i);
        const int r = i / net.columns, c = i % net.columns;
        for (int k = 0; k < 8; ++k) {
            const int nr = r + dr[k], nc = c + dc[k];
            if (nr < 0 || nr >= net.rows || nc < 0 || nc >= net.columns) continue;
            const int n = nr * net.columns + nc;
            if (reached[n]) continue;
            reached[n] = 1;
            net.downstream[n] = i;
            // A neighbour in a pit is raised to the level it spills at. If at_level is 1.2 and the
            // neighbour's height is 0.9, it is queued at 1.2, so pits drain outward instead of
            // trapping flow.
            level[n] = std::max(height[n], at_level);
            queue.emplace(level[n], n);
        }
    }
    // Strahler orders and upstream areas, upstream cells first.
    net.order.assign(cells, 0);
    net.upstream_cells.assign(cells, 0);
    std::vector<int> largest_child(cells, 0), largest_count(cells, 0);
    for (auto it = visit_order.rbegin(); it != visit_order.rend(); ++it) {
        const int i = *it;
        // Strahler order: a cell with no land tributaries gets 1. Otherwise it gets the largest
        // tributary order, plus one when at least two tributaries share it. Tributaries of orders
        // 2, 2 and 1 give 3; orders 2 and 1 give 2.
        net.order[i] = largest_child[i] == 0 ? 1 : largest_child[i] + (largest_count[i] >= 2 ? 1 : 0);
        net.upstream_cells[i] += 1;
        const int d = net.downstream[i];
        // Totals are not carried into water, so each outlet reach holds its whole basin.
        if (d < 0 || net.water[d]) continue;
        net.upstream_cells[d] += net.upstream_cells[i];
        // A higher order resets the tie count, and an equal order adds to it. That is all the
        // Strahler rule above needs.
        if (net.order[i] > largest_child[d]) {
            largest_child[d] = net.order[i];
            largest_count[d] = 1;
        } else if (net.order[i] == largest_child[d]) {
            ++largest_count[d];
        }
    }
    return net;
}

// ---- Shapefiles, written as streams so the national network never has to
// be held whole.

std::int32_t station_id(std::size_t cell) { return static_cast<std::int32_t>(1000001 + cell); }

// Headwater reaches that the station file leaves out: the map never shows
// them, whatever the values.
bool unlisted(const Network& net, std::size_t cell) { return net.order[cell] == 1 && hash01(cell, 3) < 0.02; }

// One line record (shape type 3) is written per land cell, carrying STATION and ORDER. Unlisted
// headwaters are included here although the station file omits them.
void write_reaches(const Layout& layout, const Network& net, const std::string& base)
{
    Shapefile_writer writer(base, 3, {{"STATION", 'N', 10}, {"ORDER", 'N', 4}}, Shapefile_writing::wgs84_prj);
    const double cell = layout.reach_cell;
    // One part is reused and cleared for each reach, so the buffer is not reallocated across
    // millions of records.
    std::vector<Coordinates> parts(1);
    for (int r = 0; r < net.rows; ++r)
        for (int c = 0; c < net.columns; ++c) {
            const std::size_t i = static_cast<std::size_t>(r) * net.columns + c;
            if (net.water[i]) continue;
            const int d = net.downstream[i];
            // The line runs from the cell centre to the downstream cell's centre, which is found
            // from the downstream index by modulo and division. In the small layout, cell (0, 0)
            // starts at (-103.96, 34.04).
            const double x0 = layout.lon0 + (c + 0.5) * cell, y0 = layout.lat0 + (r + 0.5) * cell;
            const double x1 = layout.lon0 + (d % net.columns + 0.5) * cell;
            const double y1 = layout.lat0 + (d / net.columns + 0.5) * cell;
            // Two bends off the straight line, a quarter cell at most.
            const double nx = -(y1 - y0), ny = x1 - x0;
            auto& points = parts[0];
            points.clear();
            points.emplace_back(x0, y0);
            for (int k = 1; k <= 2; ++k) {
                // The two inner points sit at a third and at two thirds of the way along.
                const double t = k / 3.0;
                const double bend = (hash01(i, 10 + k) - 0.5) * 0.5;
                points.emplace_back(x0 + t * (x1 - x0) + bend * nx, y0 + t * (y1 - y0) + bend * ny);
            }
            points.emplace_back(x1, y1);
            writer.add(Shapefile_writing::polyline(parts),
                       {std::to_string(station_id(i)), std::to_string(net.order[i])});
        }
    writer.finish();
}

// Four by two "states" over the land domain with wavy shared borders; the
// second state holds an enclave, written as a second ring.
void write_states(const Layout& layout, const std::string& base)
{
    // Polygon records (shape type 5) carry a 16-character NAME field and use the NAD83 projection
    // text.
    Shapefile_writer writer(base, 5, {{"NAME", 'C', 16}}, Shapefile_writing::nad83_prj);
    const double width = layout.lon1 - layout.lon0, height = layout.lat1 - layout.lat0;
    // The breaks cut the domain into four columns by two rows, giving eight states.
    const double us[5] = {0, 0.25, 0.5, 0.75, 1};
    const double vs[3] = {0, 0.5, 1};
    // There are 40 points per edge, so an outer ring has 4 × 40 + 1 = 161 points.
    const int steps = 40;
    // A border point at fraction t along the straight edge from (ua, va) to
    // (ub, vb); the wave vanishes at both ends so corners are shared.
    const auto border = [&](double ua, double va, double ub, double vb, double t) {
        // Only shared inner borders wave. The outline of the domain stays straight.
        const bool inner_vertical = ua == ub && ua > 0 && ua < 1;
        const bool inner_horizontal = va == vb && va > 0 && va < 1;
        double u = ua + t * (ub - ua), v = va + t * (vb - va);
        // sin(πt)·sin(3πt) is zero at t = 0 and t = 1, so vertical borders meet their corners
        // exactly.
        const double wave = std::sin(pi * t) * std::sin(3 * pi * t);
        // The factor 7ua - 2 gives each vertical border its own amplitude and sign: -0.25 at u =
        // 0.25, 1.5 at 0.5 and 3.25 at 0.75.
        if (inner_vertical) u += 0.03 * wave * (ua * 7 - 2);
        // The horizontal border at v = 0.5 gets a factor of 1.5. Its wave depends on u rather than
        // t, so both neighbours compute it the same way. It vanishes at u = 0, 0.25, 0.5, 0.75 and
        // 1, the state corners.
        if (inner_horizontal) v += 0.04 * std::sin(pi * u * 4) * std::sin(pi * u) * (va * 3);
        return std::pair<double, double>(layout.lon0 + u * width, layout.lat0 + v * height);
    };
    int name = 0;
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 4; ++i) {
            Coordinates ring;
            // The corners run south-west, north-west, north-east, south-east and back, a clockwise
            // outer ring with north up.
            const double corners[5][2] = {{us[i], vs[j]}, {us[i], vs[j + 1]}, {us[i + 1], vs[j + 1]}, {us[i + 1], vs[j]},
                                          {us[i], vs[j]}};
            for (int e = 0; e < 4; ++e) {
                // Each edge is computed from its lower corner to its upper
                // one, so both neighbours get the same points.
                const double* a = corners[e];
                const double* b = corners[e + 1];
                // The right and bottom edges run from high to low corner. For them t counts down
                // from 1 while the border is still evaluated from low to high, so the points match
                // the neighbour's exactly.
                const bool forward = a[0] < b[0] || (a[0] == b[0] && a[1] < b[1]);
                const double* low = forward ? a : b;
                const double* high = forward ? b : a;
                // s stops before steps, so each edge leaves out its end corner, which is the first
                // point of the next edge.
                for (int s = 0; s < steps; ++s) {
                    const double t = forward ? static_cast<double>(s) / steps : 1.0 - static_cast<double>(s) / steps;
                    ring.push_back(border(low[0], low[1], high[0], high[1], t));
                }
            }
            // The ring is closed by repeating its first point.
            ring.push_back(ring.front());
            std::vector<Coordinates> parts{ring};
            // The enclave ring runs south-west, south-east, north-east, north-west, which is
            // counter-clockwise, the opposite of the outer ring. Shapefile readers take such a
            // ring as a hole. It lies in State 2.
            if (i == 1 && j == 0) {
                const double west = layout.lon0 + 0.33 * width, south = layout.lat0 + 0.28 * height;
                const double side = 0.06 * width;
                parts.push_back({{west, south},
                                 {west + side, south},
                                 {west + side, south + side * 0.6},
                                 {west, south + side * 0.6},
                                 {west, south}});
            }
            // Names are numbered 1 to 8 along the southern row first, west to east.
            writer.add(Shapefile_writing::polygon(parts), {"State " + std::to_string(++name)});
        }
    writer.finish();
}

// ---- NetCDF inputs.

constexpr float flow_no_data = -9999.0f;

// Listed reaches are the land cells in index order minus the unlisted ones. Both files use this
// order, so index k names the same reach in each.
void write_channel_files(const Network& net, const std::string& station_path, const std::string& flow_path)
{
    std::vector<std::size_t> listed;
    for (std::size_t i = 0; i < net.water.size(); ++i)
        if (!net.water[i] && !unlisted(net, i)) listed.push_back(i);
    const std::size_t stations = listed.size();
    std::vector<int> ids(stations);
    for (std::size_t k = 0; k < stations; ++k) ids[k] = station_id(listed[k]);

    int ncid = create_file(station_path);
    int varid = define_variable(ncid, "station_id", NC_INT, {define_dimension(ncid, "feature_id", stations)});
    put_text(ncid, varid, "long_name", "Reach station identifier");
    put_text(ncid, NC_GLOBAL, "title", "Stations of the sample river network");
    check(nc_enddef(ncid), "enddef");
    write_values(ncid, varid, ids, "station ids");
    close_file(ncid, station_path);

    // Three hourly steps, 1 to 3, are used, which is why the channel configurations read
    // input_time_index 1 of them.
    const std::vector<int> hours = {1, 2, 3};
    ncid = create_file(flow_path);
    const int feature_dim = define_dimension(ncid, "feature_id", stations);
    const int time_dim = define_dimension(ncid, "time", hours.size());
    define_time_axes(ncid, time_dim, define_dimension(ncid, "reference_time", 1));
    // Feature comes first, so one station's three steps are adjacent: value (k, t) is at k × 3 +
    // t.
    varid = define_variable(ncid, "streamflow", NC_FLOAT, {feature_dim, time_dim});
    check(nc_def_var_deflate(ncid, varid, 1, 1, 1), "deflate");
    put_number(ncid, varid, "_FillValue", flow_no_data);
    put_text(ncid, varid, "units", "m3 s-1");
    put_text(ncid, varid, "long_name", "River Flow");
    put_text(ncid, NC_GLOBAL, "title", "Sample channel model output");
    check(nc_enddef(ncid), "enddef");
    write_time_axes(ncid, hours);
    std::vector<float> values(stations * hours.size());
    for (std::size_t k = 0; k < stations; ++k) {
        const std::size_t i = listed[k];
        const double u = static_cast<double>(i % net.columns) / net.columns;
        for (std::size_t t = 0; t < hours.size(); ++t) {
            // A few gauges report nothing; flows grow with the upstream area
            // and swell eastward through the steps.
            const bool missing = hash01(i, 5) < 0.004;
            // swell lies in [0.7, 1.3]. A reach with 100 upstream cells and a swell of 1 carries
            // 0.05 × 100 = 5 m3 s-1.
            const double swell = 0.7 + 0.6 * std::pow(std::sin(0.8 * static_cast<double>(t) + 3 * u), 2);
            values[k * hours.size() + t] =
                missing ? flow_no_data : static_cast<float>(0.05 * net.upstream_cells[i] * swell);
        }
    }
    // The whole array is written at once, stations × 3 floats.
    write_values(ncid, varid, values, "streamflow values");
    close_file(ncid, flow_path);
}

// A latitude-longitude raster (rows from the north) with one variable,
// written row by row.
template <typename Value, typename Cell>
void write_latlon_raster(const Layout& layout, const std::string& path, const char* variable, nc_type type,
                         Value no_data, const char* units, int times, Cell cell)
{
    const int ncid = create_file(path);
    int time_dim = -1;
    // When times is 0 the file has no time dimension and the variable is two-dimensional.
    if (times > 0) {
        time_dim = define_dimension(ncid, "time", static_cast<size_t>(times));
        define_time_axes(ncid, time_dim, define_dimension(ncid, "reference_time", 1));
    }
    const int lat_dim = define_dimension(ncid, "lat", static_cast<size_t>(layout.raster_rows));
    const int lon_dim = define_dimension(ncid, "lon", static_cast<size_t>(layout.raster_columns));
    const int lat_var = define_variable(ncid, "lat", NC_DOUBLE, {lat_dim});
    put_text(ncid, lat_var, "standard_name", "latitude");
    put_text(ncid, lat_var, "units", "degrees_north");
    const int lon_var = define_variable(ncid, "lon", NC_DOUBLE, {lon_dim});
    put_text(ncid, lon_var, "standard_name", "longitude");
    put_text(ncid, lon_var, "units", "degrees_east");
    // crs has no dimensions and holds only its attributes; the data variable points to it through
    // grid_mapping.
    const int crs = define_variable(ncid, "crs", NC_CHAR, {});
    put_text(ncid, crs, "grid_mapping_name", "latitude_longitude");
    put_number(ncid, crs, "semi_major_axis", 6378137.0);
    put_number(ncid, crs, "inverse_flattening", 298.257223563);
    const int dims[3] = {time_dim, lat_dim, lon_dim};
    int varid = -1;
    // With no time axis, first is 1. Offsetting dims, chunks, start and count by first drops their
    // leading time entry, so one code path serves both shapes.
    const int first = times > 0 ? 0 : 1;
    check(nc_def_var(ncid, variable, type, 3 - first, dims + first, &varid), variable);
    // A chunk is one row of one time step, matching the row writes.
    const size_t chunks[3] = {1, 1, static_cast<size_t>(layout.raster_columns)};
    check(nc_def_var_chunking(ncid, varid, NC_CHUNKED, chunks + first), "chunking");
    check(nc_def_var_deflate(ncid, varid, 1, 1, 1), "deflate");
    put_number(ncid, varid, "_FillValue", no_data);
    put_text(ncid, varid, "units", units);
    put_text(ncid, varid, "grid_mapping", "crs");
    check(nc_enddef(ncid), "enddef");
    std::vector<double> lats(static_cast<size_t>(layout.raster_rows)), lons(static_cast<size_t>(layout.raster_columns));
    // Coordinates are cell centres, and row 0 is the northernmost row. The small layout's first
    // latitude is 44 - 0.005 = 43.995.
    for (int r = 0; r < layout.raster_rows; ++r) lats[r] = layout.raster_lat1 - (r + 0.5) * layout.raster_cell;
    for (int c = 0; c < layout.raster_columns; ++c) lons[c] = layout.raster_lon0 + (c + 0.5) * layout.raster_cell;
    write_values(ncid, lat_var, lats, "lat values");
    write_values(ncid, lon_var, lons, "lon values");
    if (times > 0) {
        std::vector<int> hours;
        for (int t = 0; t < times; ++t) hours.push_back(t + 1);
        write_time_axes(ncid, hours);
    }
    std::vector<Value> row(static_cast<size_t>(layout.raster_columns));
    // With times 0 the loop still runs once, with t = 0, to fill the timeless variable.
    for (int t = 0; t < std::max(times, 1); ++t)
        for (int r = 0; r < layout.raster_rows; ++r) {
            for (int c = 0; c < layout.raster_columns; ++c) row[c] = cell(t, lons[c], lats[r]);
            const size_t start[3] = {static_cast<size_t>(t), static_cast<size_t>(r), 0};
            const size_t count[3] = {1, 1, static_cast<size_t>(layout.raster_columns)};
            // nc_put_vara takes untyped memory in the variable's own type, so Value must match
            // type: float for NC_FLOAT, and signed char for NC_BYTE.
            check(nc_put_vara(ncid, varid, start + first, count + first, row.data()), "raster row");
        }
    close_file(ncid, path);
}

// %.10g keeps up to ten significant digits, so -124.8 prints as "-124.8" rather than as its full
// binary expansion.
std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

// The limits are west, east, south, north, with east and north derived from the pixel counts. The
// small layout gives -104 -88 34 44, and the national one gives -124.8 -67.2 13 61.
std::string common_configuration(const Layout& layout)
{
    const double lon1 = layout.map_lon0 + layout.map_columns * layout.pixel;
    const double lat1 = layout.map_lat0 + layout.map_rows * layout.pixel;
    // Each mask class has equal minimum and maximum, so value 1 (land) and value 0 (water) each
    // take one colour, paired by position with the colour lists.
    return "# Paths are relative to the sample's directory: run tilepaint from there.\n"
           "land_water_mins = 1 0\n"
           "land_water_maxs = 1 0\n"
           "land_water_reds = 238 168\n"
           "land_water_greens = 236 200\n"
           "land_water_blues = 226 232\n"
           "station_file = tilepaint/input/stations.nc\n"
           "station_variable = station_id\n"
           "shape_file = tilepaint/shapes/reaches\n"
           "shape_file_station_id = STATION\n"
           "shape_file_stream_order = ORDER\n"
           "background_shapes = tilepaint/shapes/states\n"
           "attribute_keys = source\n"
           "attribute_values = \"tolva sample\"\n"
           "limits = " + number(layout.map_lon0) + " " + number(lon1) + " " + number(layout.map_lat0) + " " +
           number(lat1) + "\n"
           "height = " + std::to_string(layout.map_rows) + "\n"
           "width = " + std::to_string(layout.map_columns) + "\n"
           "force_write = true\n"
           "input_time_index = 1\n";
}

// These are seven classes with contiguous bounds. The degenerate 0 to 0 class comes first because
// first_color_ndv gives it to the no-data value.
const char* const channel_classes =
    "# The first class is given to the no-data value (first_color_ndv).\n"
    "data_mins = 0 0 0.5 2 10 50 250\n"
    "data_maxs = 0 0.5 2 10 50 250 1000000\n"
    "data_reds = 150 190 140 80 30 20 90\n"
    "data_greens = 150 210 180 140 90 50 20\n"
    "data_blues = 150 235 230 220 200 160 140\n"
    "first_color_ndv = true\n";

// All three files share the common block. The raster one then repeats station_file and shape_file
// with empty values and uses five saturation classes.
void write_configurations(const Layout& layout, const std::string& directory)
{
    const std::string common = common_configuration(layout);
    write_text(directory + "/tilepaint_channel.conf",
               "# A channel map: reaches coloured by flow over the land-water mask and state outlines,\n"
               "# with a pixel cache of the plotted reaches.\n" +
                   common + channel_classes +
                   "data_type = channel\n"
                   "input_variable = streamflow\n"
                   "input_file = tilepaint/input/channel.nc\n"
                   "land_water_mask = tilepaint/input/land_water.nc\n"
                   "cached_channel_file = tilepaint/cache/reaches.nc\n"
                   "output_directory = tilepaint/maps\n"
                   "output_suffix = _flow\n");
    write_text(directory + "/tilepaint_raster.conf",
               "# A raster map: soil saturation in five classes under the state outlines.\n" + common +
                   "data_mins = 0 0.2 0.4 0.6 0.8\n"
                   "data_maxs = 0.2 0.4 0.6 0.8 1\n"
                   "data_reds = 230 200 140 70 30\n"
                   "data_greens = 200 215 195 160 110\n"
                   "data_blues = 150 140 120 110 120\n"
                   "data_type = raster\n"
                   "input_variable = SOIL_SAT\n"
                   "input_file = tilepaint/input/soil.nc\n"
                   "station_file = \"\"\n"
                   "shape_file = \"\"\n"
                   "output_directory = tilepaint/maps\n"
                   "output_suffix = _soil\n");
    // The tile counts come from the layout: 2 × 2 for the small sample and 3 × 4 for the national
    // one. The tiles keep a cache separate from the single map's.
    write_text(directory + "/tilepaint_tiles.conf",
               "# The channel map as a grid of tiles (row 0 is the southern row), each with its own cache.\n" +
                   common + channel_classes +
                   "data_type = channel\n"
                   "input_variable = streamflow\n"
                   "input_file = tilepaint/input/channel.nc\n"
                   "land_water_mask = tilepaint/input/land_water.nc\n"
                   "cached_channel_file = tilepaint/cache/tiles.nc\n"
                   "output_directory = tilepaint/tiles\n"
                   "output_suffix = _flow\n"
                   "number_tile_rows = " + std::to_string(layout.tile_rows) + "\n"
                   "number_tile_columns = " + std::to_string(layout.tile_columns) + "\n");
}

}  // namespace

int main(int argc, char** argv)
{
    const Usage usage{"make_tilepaint_sample",
                      "Writes tilepaint's inputs under DIRECTORY/tilepaint (a river network, outlines, channel\n"
                      "and raster files) and three configurations in DIRECTORY. Paths in the configurations\n"
                      "are relative to DIRECTORY: run tilepaint from there."};
    return generator_main(argc, argv, usage, [](const Command_line& command_line) {
        // The directory is made absolute and normalised, so that the created paths and the printed
        // location have no relative or dot components.
        const std::string directory = std::filesystem::absolute(command_line.directory).lexically_normal().string();
        const Layout& layout = command_line.has(national_option) ? national_layout : small_layout;
        const std::string root = directory + "/tilepaint";
        for (const char* sub : {"/input", "/shapes", "/maps", "/tiles", "/cache"})
            std::filesystem::create_directories(root + sub);

        // The network is built once and feeds both the reach shapefile and the channel files.
        // Station ids come from cell indices in both, so they agree.
        const Network net = build_network(layout);
        write_reaches(layout, net, root + "/shapes/reaches");
        write_states(layout, root + "/shapes/states");
        write_channel_files(net, root + "/input/stations.nc", root + "/input/channel.nc");

        // This maps a longitude and latitude to domain fractions. Points beyond the land domain
        // fall outside [0, 1], where is_water reports water.
        const auto domain = [&](double lon, double lat, double& u, double& v) {
            u = (lon - layout.lon0) / (layout.lon1 - layout.lon0);
            v = (lat - layout.lat0) / (layout.lat1 - layout.lat0);
        };
        // Two time steps are written, and water cells get the fill value.
        write_latlon_raster(layout, root + "/input/soil.nc", "SOIL_SAT", NC_FLOAT, -9999.0f, "1", 2,
                            [&](int t, double lon, double lat) -> float {
                                double u = 0, v = 0;
                                domain(lon, lat, u, v);
                                if (is_water(u, v)) return -9999.0f;
                                const double wet = 0.5 + 0.3 * std::sin(6 * u + t) * std::cos(5 * v) +
                                                   0.2 * std::sin(17 * u * v + 2) - 0.25 * (v - 0.5);
                                // The clamp keeps saturation within the [0, 1] that the raster
                                // configuration's classes cover.
                                return static_cast<float>(std::clamp(wet, 0.0, 1.0));
                            });
        // This is a timeless byte mask with 1 for land and 0 for water, the two values the
        // configurations' land-water classes colour.
        write_latlon_raster(layout, root + "/input/land_water.nc", "Data", NC_BYTE, static_cast<signed char>(-1), "1", 0,
                            [&](int, double lon, double lat) -> signed char {
                                double u = 0, v = 0;
                                domain(lon, lat, u, v);
                                return is_water(u, v) ? 0 : 1;
                            });
        write_configurations(layout, directory);
        // Every land cell was written as a reach, so counting land cells gives the shapefile's
        // record count, unlisted headwaters included.
        std::size_t reaches = 0;
        for (char w : net.water) reaches += w ? 0 : 1;
        std::printf("tilepaint sample in %s: %zu reaches, %d x %d map\n", root.c_str(), reaches, layout.map_columns,
                    layout.map_rows);
    });
}
