// The scan algorithms on plain coordinate pairs; the geometric classes add
// only their point types and error traces on top (see their own tests).
#include "geometry/scan_conversion.h"

#include "geometry/tests/scan_test_support.h"
#include "test_support/failure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using Geometry::Interval_list;
using test_support::lattice;
using test_support::Xy;

// Tells the scan templates how to read x and y from an Xy and how to make one.
struct Xy_coordinates {
    static double x(const Xy& p) { return p.x; }
    static double y(const Xy& p) { return p.y; }
    static Xy make(double x, double y) { return {x, y}; }
};

Interval_list scan_line(const std::vector<Xy>& line, const Geometry::Grid& grid, int row)
{
    // Returns the cells that the line's segments pass through in the given row.
    return Geometry::Details::line_intervals<Xy_coordinates>(line, grid, row);
}

// Takes the ring by value, so any vertex moved by ring_intervals changes only this copy and a
// table shape can be reused across cases.
Interval_list scan_ring(std::vector<Xy> ring, const Geometry::Grid& grid, int row)
{
    return Geometry::Details::ring_intervals<Xy_coordinates>(ring, grid, row);
}

// Passes the rings by reference to object_intervals, which calls the lambda on each ring; any
// vertex moves stay in the caller's rings.
Interval_list scan_object(std::vector<std::vector<Xy>>& rings, const Geometry::Grid& grid, int row)
{
    return Geometry::Details::object_intervals(
        rings, [&](std::vector<Xy>& ring) { return Geometry::Details::ring_intervals<Xy_coordinates>(ring, grid, row); });
}

[[maybe_unused]] std::vector<Xy> shifted(const std::vector<Xy>& ring, double dx, double dy)
{
    std::vector<Xy> result = ring;
    for (auto& p : result) p = {p.x + dx, p.y + dy};
    return result;
}

// Starts the same closed ring at another vertex.
std::vector<Xy> rotated(const std::vector<Xy>& ring, std::size_t start)
{
    // For a closed ring of size 7 and start 2 the indices are 2, 3, 4, 5, 0, 1, 2.
    std::vector<Xy> result;
    // The last point repeats the first, so the distinct vertices number one fewer than the points.
    const std::size_t vertices = ring.size() - 1;
    for (std::size_t i = 0; i <= vertices; ++i) result.push_back(ring[(start + i) % vertices]);
    return result;
}

struct Line_case {
    std::string name;
    std::vector<Xy> line;
    int row;
    Interval_list expected;
};

TEST(LineScan, TableOfSegmentsOnAUnitGrid)
{
    const auto grid = lattice(0, 0, 1);  // row 0: y from -0.5 (excluded) to 0.5 (included)
    // The rows are half-open bands. A line on y = 0.5 belongs to row 0 but not row -1, and one on
    // y = -0.5 to row 1 but not row 0. Columns are never clipped to the grid. Pieces merge only
    // when they share a column: {1, 3} and {4, 6} stay apart.
    const std::vector<Line_case> cases = {
        {"diagonal crossing the band", {{0, -1}, {4, 1}}, 0, {{1, 3}}},
        {"same diagonal reversed", {{4, 1}, {0, -1}}, 0, {{1, 3}}},
        {"horizontal on the top edge", {{0, 0.5}, {3, 0.5}}, 0, {{0, 3}}},
        {"horizontal on the top edge, row above", {{0, 0.5}, {3, 0.5}}, -1, {}},
        {"horizontal on the bottom edge", {{0, -0.5}, {3, -0.5}}, 0, {}},
        {"horizontal on the bottom edge, row below", {{0, -0.5}, {3, -0.5}}, 1, {{0, 3}}},
        {"vertical", {{2.4, -5}, {2.4, 5}}, 0, {{2, 2}}},
        {"vertical, far row", {{2.4, -5}, {2.4, 5}}, -5, {{2, 2}}},
        {"vertical, past its end", {{2.4, -5}, {2.4, 5}}, -6, {}},
        {"vertical, past its start", {{2.4, -5}, {2.4, 5}}, 6, {}},
        {"corner to corner", {{-0.5, -0.5}, {1.5, 1.5}}, 0, {{0, 1}}},
        {"corner to corner, next row", {{-0.5, -0.5}, {1.5, 1.5}}, -1, {{1, 2}}},
        // Touching only the band's top edge counts for the row.
        {"corner to corner touching the top", {{-0.5, -0.5}, {1.5, 1.5}}, 1, {{0, 0}}},
        {"corner to corner touching the bottom", {{-0.5, -0.5}, {1.5, 1.5}}, -2, {}},
        {"centre to centre", {{0, 0}, {2, 2}}, 0, {{0, 1}}},
        {"centre to centre, last row", {{0, 0}, {2, 2}}, -2, {{2, 2}}},
        {"two equal points", {{1, 0}, {1, 0}}, 0, {{1, 1}}},
        {"west of the grid, not clipped", {{-10.2, 0}, {-7, 0.2}}, 0, {{-10, -7}}},
        {"far east, not clipped", {{1e6, 0}, {1e6 + 2, 0}}, 0, {{1000000, 1000002}}},
        {"overlapping pieces join", {{1, 0}, {3, 0}, {6, 0}}, 0, {{1, 6}}},
        {"abutting pieces stay apart", {{1, 0}, {3, 0}, {3, 10}, {4, 10}, {4, 0}, {6, 0}}, 0, {{1, 3}, {4, 6}}},
        {"pieces out of order are sorted", {{8, 0}, {9, 0}, {9, 9}, {1, 9}, {1, 0}, {2, 0}}, 0, {{1, 2}, {8, 9}}},
        {"line above the row", {{0, 3}, {5, 4}}, 0, {}},
    };
    // The name is printed with a failing case.
    for (const auto& c : cases) EXPECT_EQ(scan_line(c.line, grid, c.row), c.expected) << c.name;
}

TEST(LineScan, FollowsTheGridOrientationAndResolution)
{
    // Rows growing northward: row 2 has its centre at y = 2.
    const auto south_to_north = lattice(0, 0, 1, false);
    // y runs from 1.6 to 2.4, inside the band of row 2, and x from 0 to 4 gives columns 0 to 4.
    EXPECT_EQ(scan_line({{0, 1.6}, {4, 2.4}}, south_to_north, 2), (Interval_list{{0, 4}}));
    // Row -2 is centred at y = -2 on this grid, far from the line.
    EXPECT_EQ(scan_line({{0, 1.6}, {4, 2.4}}, south_to_north, -2), Interval_list{});

    // Half-unit cells anchored at (10, 20): column c has centre 10 + c / 2.
    const auto fine = lattice(10, 20, 0.5);
    // x = 9.6 is 0.8 cells west of the anchor, column -1; x = 11.1 is 2.2 cells east, column 2. y
    // = 19.9 lies in row 0's band around 20.
    EXPECT_EQ(scan_line({{9.6, 19.9}, {11.1, 19.9}}, fine, 0), (Interval_list{{-1, 2}}));
}

TEST(LineScan, IsEmptyForFewerThanTwoPoints)
{
    // No point and one point both give an empty list, not a failure.
    EXPECT_TRUE(scan_line({}, lattice(0, 0, 1), 0).empty());
    EXPECT_TRUE(scan_line({{0, 0}}, lattice(0, 0, 1), 0).empty());
}

TEST(LineScan, CoversEveryCellABruteForceWalkOfEachSegmentVisits)
{
    // Dense sampling along each segment finds every cell it passes through,
    // up to the band edges, where a sample may miss a sliver.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(-6, 6);
    // Half-unit cells, so each row's band reaches 0.25 either side of its centre.
    const auto grid = lattice(0.25, -0.25, 0.5);
    for (int trial = 0; trial < 60; ++trial) {
        const std::vector<Xy> line = {{coordinate(random), coordinate(random)},
                                      {coordinate(random), coordinate(random)},
                                      {coordinate(random), coordinate(random)}};
        // Rows -14 to 14 at half-unit spacing cover y from about -7 to 7, past the random range of
        // -6 to 6.
        for (int row = -14; row <= 14; ++row) {
            const auto pairs = scan_line(line, grid, row);
            // Each interval must start after the previous one ends, so the list is sorted and no
            // column appears twice.
            for (std::size_t i = 1; i < pairs.size(); ++i) ASSERT_GT(pairs[i].first, pairs[i - 1].second);
            const auto columns = test_support::columns_of(pairs);
            // Band test and column lookup both use the grid's own conversions.
            const double yc = grid.raster_row_to_y_axis_coordinate(row);
            for (std::size_t s = 0; s + 1 < line.size(); ++s) {
                for (int k = 0; k <= 400; ++k) {
                    const double t = k / 400.0;
                    const double x = line[s].x + t * (line[s + 1].x - line[s].x);
                    const double y = line[s].y + t * (line[s + 1].y - line[s].y);
                    // Samples within 1e-9 of a band edge are skipped, since rounding there may
                    // assign them to either row. The half-height 0.25 is half the cell size.
                    if (std::abs(y - yc) >= 0.5 * 0.5 - 1e-9) continue;
                    const int column = grid.x_axis_coordinate_to_raster_column(x);
                    // binary_search needs ascending columns, which the comparison at the end of
                    // the row also demands.
                    EXPECT_TRUE(std::binary_search(columns.begin(), columns.end(), column))
                        << "trial " << trial << " row " << row << " column " << column;
                }
            }
            // And nothing more: each segment clipped to the band in parametric
            // form covers the columns from where it enters to where it leaves.
            std::set<int> expected;
            // The band keeps its top edge and drops its bottom edge, as the unit-grid table shows.
            const double top = yc + 0.25;
            const double bottom = yc - 0.25;
            for (std::size_t s = 0; s + 1 < line.size(); ++s) {
                const Xy& a = line[s];
                const Xy& b = line[s + 1];
                // A segment wholly above the top, or wholly at or below the bottom, adds nothing
                // to this row.
                if ((a.y > top && b.y > top) || (a.y <= bottom && b.y <= bottom)) continue;
                const auto x_at = [&](double y) {
                    // Clamping t keeps an endpoint inside the band at its own x instead of
                    // extending the segment.
                    const double t = std::clamp((y - a.y) / (b.y - a.y), 0.0, 1.0);
                    return a.x + t * (b.x - a.x);
                };
                const int from = grid.x_axis_coordinate_to_raster_column(x_at(top));
                const int to = grid.x_axis_coordinate_to_raster_column(x_at(bottom));
                // Every column between the entry and exit columns is covered, in either direction.
                for (int c = std::min(from, to); c <= std::max(from, to); ++c) expected.insert(c);
            }
            EXPECT_EQ(columns, std::vector<int>(expected.begin(), expected.end()))
                << "trial " << trial << " row " << row;
        }
    }
}

struct Ring_case {
    std::string name;
    std::vector<Xy> ring;
    int row;
    Interval_list expected;
};

TEST(RingScan, TableOfShapesOnAUnitGrid)
{
    const auto grid = lattice(0, 0, 1);
    // The corners are a quarter off the centres, so no vertex is moved. Rows -1 and -2 (y = 1 and
    // 2) hold columns 1 to 3.
    const std::vector<Xy> rectangle = {{0.25, 0.25}, {3.25, 0.25}, {3.25, 2.25}, {0.25, 2.25}, {0.25, 0.25}};
    // x from 0.6 to 0.9 holds no column centre, and the result is the reversed pair {1, 0}.
    const std::vector<Xy> thin = {{0.6, 0.25}, {0.9, 0.25}, {0.9, 2.25}, {0.6, 2.25}, {0.6, 0.25}};
    const std::vector<Xy> triangle = {{0.2, 0.2}, {4.2, 0.2}, {0.2, 4.2}, {0.2, 0.2}};
    // The top edge lies on y = 0 with the interior to the south, and row 0 counts it. The mirrored
    // shape has its interior north and does not count it.
    const std::vector<Xy> trapezoid = {{0.3, 0}, {1.3, -3.3}, {4.3, -3.3}, {5.3, 0}, {0.3, 0}};
    const std::vector<Xy> mirrored = {{0.3, 0}, {5.3, 0}, {4.3, 3.3}, {1.3, 3.3}, {0.3, 0}};
    // Not a five-point rectangle, so the general walk decides its edges.
    const std::vector<Xy> box = {{0.5, 0}, {2.5, 0}, {4.5, 0}, {4.5, 3}, {0.5, 3}, {0.5, 0}};
    // The vertical edges lie on column centres 0 and 4 while no vertex is on a row centre. The
    // western centre is inside and the eastern outside.
    const std::vector<Xy> tall = {{0, 0.5}, {2, 0.5}, {4, 0.5}, {4, 2.5}, {0, 2.5}, {0, 0.5}};
    // A U opening north: row -2 (y = 2) meets both arms.
    const std::vector<Xy> u_shape = {{0.3, 0.3}, {6.3, 0.3}, {6.3, 3.3}, {4.3, 3.3},
                                     {4.3, 1.3}, {2.3, 1.3}, {2.3, 3.3}, {0.3, 3.3}, {0.3, 0.3}};
    // A spike touching the centre line at one vertex from the south.
    const std::vector<Xy> spike = {{0.3, -2.3}, {6.3, -2.3}, {6.3, -1.3}, {3.4, 0}, {0.3, -1.3}, {0.3, -2.3}};
    // Row -2 is y = 2, between the arms of the U, giving {1, 2} and {5, 6}. Row -1 is y = 1, below
    // the notch, and spans 1 to 6.
    const std::vector<Ring_case> cases = {
        {"rectangle, row on its lower centre", rectangle, -1, {{1, 3}}},
        {"rectangle, row on its upper centre", rectangle, -2, {{1, 3}}},
        {"rectangle, row south of it", rectangle, 0, {}},
        {"rectangle without a column centre", thin, -1, {{1, 0}}},
        {"triangle", triangle, -1, {{1, 3}}},
        {"trapezoid below the centre line", trapezoid, 0, {{1, 5}}},
        {"trapezoid above the centre line", mirrored, 0, {}},
        {"southern edge on the centre line, interior north", box, 0, {}},
        {"northern edge on the centre line, interior south", box, -3, {{1, 4}}},
        {"inside", box, -1, {{1, 4}}},
        {"centres on vertical edges: west in, east out", tall, -1, {{0, 3}}},
        {"concave", u_shape, -2, {{1, 2}, {5, 6}}},
        {"concave, below the notch", u_shape, -1, {{1, 6}}},
        {"touching vertex", spike, 0, {}},
        {"under the touching vertex", spike, 1, {{2, 5}}},
    };
    // Each case scans a fresh copy, so moves from one case cannot leak into the next.
    for (const auto& c : cases) EXPECT_EQ(scan_ring(c.ring, grid, c.row), c.expected) << c.name;
}

}  // namespace

namespace {

TEST(RingScan, RectangleFollowsTheGridOrientation)
{
    const std::vector<Xy> rectangle = {{0.25, 0.25}, {3.25, 0.25}, {3.25, 2.25}, {0.25, 2.25}, {0.25, 0.25}};
    // The false argument makes rows grow northward, so rows 1 and 2 are centred at y = 1 and 2.
    const auto grid = lattice(0, 0, 1, false);
    for (int row : {1, 2}) EXPECT_EQ(scan_ring(rectangle, grid, row), (Interval_list{{1, 3}})) << row;
    // Row -1 and row 0 lie south of the rectangle, and row 3 north of it.
    for (int row : {-1, 0, 3}) EXPECT_TRUE(scan_ring(rectangle, grid, row).empty()) << row;
}

TEST(RingScan, RectangleCountsItsWesternAndSouthernEdgesButNotItsEastern)
{
    // Centres on the western, southern and northern edges are inside, on the
    // eastern edge outside.
    const std::vector<Xy> rectangle = {{0, 0}, {4, 0}, {4, 3}, {0, 3}, {0, 0}};
    const auto grid = lattice(0, 1.5, 1);  // row 0 at y = 1.5; no corner lies on a cell centre
    // Columns 0 to 3 are inside; column 4 lies on the eastern edge and is left out.
    EXPECT_EQ(scan_ring(rectangle, grid, 0), (Interval_list{{0, 3}}));
}

TEST(RingScan, NudgesVerticesOnCellCentresAndKeepsThemMoved)
{
    const auto grid = lattice(0, 0, 1);
    // (1, 1) is the centre of column 1, row -1; the other vertices lie off centres.
    std::vector<Xy> ring = {{1, 1}, {4.3, 1.2}, {2.2, 3.7}, {1, 1}};
    // Called directly rather than through scan_ring, so the move lands in this vector.
    const auto first = Geometry::Details::ring_intervals<Xy_coordinates>(ring, grid, -1);
    EXPECT_EQ(ring[0].x, 1 + 1e-6);
    EXPECT_EQ(ring[0].y, 1 + 1e-6);
    // The closing copy is moved together with the first vertex.
    EXPECT_EQ(ring[3].x, ring[0].x);
    EXPECT_EQ(ring[3].y, ring[0].y);
    EXPECT_EQ(ring[1].x, 4.3);  // not on a centre
    // No vertex is on a centre any more, so a second scan moves nothing and returns the same list.
    const auto second = Geometry::Details::ring_intervals<Xy_coordinates>(ring, grid, -1);
    EXPECT_EQ(first, second);
    EXPECT_EQ(ring[0].x, 1 + 1e-6);
    // The moved vertex lies a hair north of y = 1, so the ring no longer
    // reaches that row.
    EXPECT_TRUE(first.empty());
    // Row -2 (y = 2) still crosses the ring, at columns 2 and 3.
    EXPECT_EQ(Geometry::Details::ring_intervals<Xy_coordinates>(ring, grid, -2), (Interval_list{{2, 3}}));
}

TEST(RingScan, RunWrappingRoundTheClosingPointActsAsOneRun)
{
    // A hexagon with a horizontal stretch of three vertices on y = 0; every
    // start vertex gives the same row.
    const std::vector<Xy> ring = {{0.3, 0}, {2.3, 0}, {4.3, 0}, {5.3, -2.2}, {3.3, -3.4}, {1.3, -2.2}, {0.3, 0}};
    const auto grid = lattice(0, 0, 1);
    for (int row : {0, 1, 2, 3}) {
        const auto expected = scan_ring(ring, grid, row);
        // Every other vertex is tried as the start; rotated keeps the ring closed.
        for (std::size_t start = 1; start < ring.size() - 1; ++start)
            EXPECT_EQ(scan_ring(rotated(ring, start), grid, row), expected) << "row " << row << " start " << start;
    }
    // Row 0 lies on the stretch, whose interior is south, so columns 1 to 4 count.
    EXPECT_EQ(scan_ring(ring, grid, 0), (Interval_list{{1, 4}}));
}

// Random simple rings: a star of vertices at increasing angles round a
// centre, so that every ring is simple but concave in places.
std::vector<Xy> random_star(std::mt19937& random, int vertices)
{
    // Every radius is at least 0.8, so every vertex stays clear of the centre.
    std::uniform_real_distribution<double> radius(0.8, 5.5);
    // The centre moves at random so that vertices fall at varied offsets from the cell centres.
    std::uniform_real_distribution<double> centre(-1.3, 1.3);
    const double cx = centre(random);
    const double cy = centre(random);
    std::vector<Xy> ring;
    for (int i = 0; i < vertices; ++i) {
        // Vertex i sits in the i-th of the equal angle sectors, jittered by up to half a sector.
        // The angles therefore strictly increase, and the star stays simple around its centre.
        const double angle = 2 * 3.141592654 * (i + 0.5 * std::uniform_real_distribution<double>(0, 1)(random)) /
                             vertices;
        const double r = radius(random);
        ring.push_back({cx + r * std::cos(angle), cy + r * std::sin(angle)});
    }
    // Repeats the first vertex to close the ring.
    ring.push_back(ring.front());
    return ring;
}

TEST(RingScan, AgreesWithTheEvenOddRuleAtEveryCellCentre)
{
    std::mt19937 random(11);
    // Both row orientations are checked with the same random rings.
    for (bool north_to_south : {true, false}) {
        // Half-unit cells whose centres are offset from the integer and half-integer coordinates.
        const auto grid = lattice(0.125, -0.375, 0.5, north_to_south);
        for (int trial = 0; trial < 150; ++trial) {
            // Ring sizes cycle through 3 to 14 vertices.
            const auto ring = random_star(random, 3 + trial % 12);
            for (int row = -16; row <= 16; ++row) {
                const auto pairs = scan_ring(ring, grid, row);
                ASSERT_TRUE(test_support::well_formed(pairs));
                // Every column from -20 to 20 is tested on its own by the even-odd rule, enough to
                // cover any ring this generator makes.
                const auto expected = test_support::brute_force_columns(
                    grid, row, -20, 20, [&](double x, double y) { return test_support::inside_ring(ring, x, y); });
                EXPECT_EQ(test_support::columns_of(pairs), expected) << "trial " << trial << " row " << row;
            }
        }
    }
}

TEST(ObjectScan, ExclusiveOrOfPairs)
{
    using Geometry::Details::exclusive_or_of_pairs;
    struct Case {
        std::string name;
        Interval_list pairs;
        Interval_list expected;
    };
    // Columns covered an odd number of times remain. Unlike line scanning, intervals that meet end
    // to end merge, as {6, 9} and {10, 12} show. A reversed pair such as {3, 2} covers nothing,
    // and the 32-bit extremes are handled without overflow.
    const std::vector<Case> cases = {
        {"island cuts a hole", {{0, 9}, {3, 5}}, {{0, 2}, {6, 9}}},
        {"touching member joins", {{0, 9}, {3, 5}, {10, 12}}, {{0, 2}, {6, 12}}},
        {"hole at the edge", {{0, 9}, {0, 4}}, {{5, 9}}},
        {"ring inside the island fills again", {{0, 9}, {2, 7}, {4, 5}}, {{0, 1}, {4, 5}, {8, 9}}},
        {"equal pairs cancel", {{3, 6}, {3, 6}}, {}},
        {"reversed pair adds nothing", {{0, 4}, {3, 2}}, {{0, 4}}},
        {"overlap keeps the odd parts", {{0, 5}, {3, 8}}, {{0, 2}, {6, 8}}},
        {"unsorted input", {{10, 12}, {0, 3}}, {{0, 3}, {10, 12}}},
        {"extreme columns", {{2147483640, 2147483647}, {-2147483647 - 1, -2147483640}},
         {{-2147483647 - 1, -2147483640}, {2147483640, 2147483647}}},
    };
    // The name is printed with a failing case.
    for (const auto& c : cases) EXPECT_EQ(exclusive_or_of_pairs(c.pairs), c.expected) << c.name;
}

TEST(ObjectScan, ParentIslandAndFilledHoleAgainstBruteForce)
{
    const auto grid = lattice(0, 0, 1);
    std::vector<std::vector<Xy>> rings = {
        {{0.3, 0.3}, {12.3, 0.7}, {11.6, 9.4}, {0.7, 8.9}, {0.3, 0.3}},  // parent
        {{3.4, 2.4}, {8.6, 2.6}, {8.2, 7.3}, {3.3, 6.6}, {3.4, 2.4}},    // island
        {{5.2, 4.1}, {6.8, 4.2}, {6.1, 5.8}, {5.2, 4.1}},                // inside the island
        {{14.2, 3.2}, {17.6, 3.1}, {15.9, 6.6}, {14.2, 3.2}},             // apart
    };
    // Keeps unmoved copies for the brute-force check, since scanning may move vertices in rings.
    const auto originals = rings;
    // Rows -11 to 1 cover y from -1 to 11, beyond the parent ring on both sides.
    for (int row = -11; row <= 1; ++row) {
        const auto pairs = scan_object(rings, grid, row);
        ASSERT_TRUE(test_support::well_formed(pairs));
        const auto expected = test_support::brute_force_columns(grid, row, -3, 22, [&](double x, double y) {
            int count = 0;
            for (const auto& ring : originals) count += test_support::inside_ring(ring, x, y);
            // A centre is in the object when an odd number of rings contain it, so the filled hole
            // inside the island counts again.
            return count % 2 == 1;
        });
        // Columns -3 to 22 reach past every ring, the one apart included.
        EXPECT_EQ(test_support::columns_of(pairs), expected) << "row " << row;
    }
}

TEST(ObjectScan, SingleRingOrSingleContributorIsPassedThrough)
{
    const auto grid = lattice(0, 0, 1);
    // A lone rectangle without a column centre keeps its reversed pair.
    std::vector<std::vector<Xy>> lone = {{{0.6, 0.25}, {0.9, 0.25}, {0.9, 2.25}, {0.6, 2.25}, {0.6, 0.25}}};
    // A single ring's pairs come back untouched, the reversed pair included.
    EXPECT_EQ(scan_object(lone, grid, -1), (Interval_list{{1, 0}}));
    lone.push_back({{20.2, 20.2}, {21.7, 20.2}, {21.2, 21.6}, {20.2, 20.2}});  // far north: no pairs in row -1
    // With only one ring contributing pairs in this row, its list still passes through unchanged.
    EXPECT_EQ(scan_object(lone, grid, -1), (Interval_list{{1, 0}}));
}

}  // namespace

#include "geometry/polyline.h"

namespace {

TEST(LineScan, BothLineTwinsScanAlike)
{
    const auto grid = lattice(0, 0, 1);
    // The same numbers are read as longitude and latitude for the geographic twin and as x and y
    // for the planar one.
    const Geometry::Polyline geographic(std::vector<double>{0, -1, 4, 1, 4, 3, -2.3, 3});
    const Geometry::Cartesian_polyline planar(std::vector<double>{0, -1, 4, 1, 4, 3, -2.3, 3});
    for (int row = -4; row <= 2; ++row)
        EXPECT_EQ(geographic.raster_intervals(grid, row), planar.raster_intervals(grid, row)) << row;
    // Row 0 meets only the diagonal from (0, -1) to (4, 1), as in the unit-grid table.
    EXPECT_EQ(geographic.raster_intervals(grid, 0), (Interval_list{{1, 3}}));
    // Row -3 (y = 3) holds the horizontal from (4, 3) to (-2.3, 3), covering columns -2 to 4.
    EXPECT_EQ(planar.raster_intervals(grid, -3), (Interval_list{{-2, 4}}));
    // Far west of a grid whose columns start at 0: not clipped.
    const Geometry::Polyline west(std::vector<double>{-170.2, 0.1, -160.6, 0.1});
    // x = -170.2 falls in column -170 and x = -160.6 rounds to column -161.
    EXPECT_EQ(west.raster_intervals(grid, 0), (Interval_list{{-170, -161}}));
}

TEST(LineScan, CarriesItsNameInTheTraceOfAFailure)
{
    // A column beyond the 32-bit range cannot be named.
    const Geometry::Cartesian_polyline line(std::vector<double>{0, 0, 1e12, 0});
    test_support::expect_failure(
        [&] { line.raster_intervals(lattice(0, 0, 1), 0); },
        "Raster column of X-axis coordinate 1e+12 is not finite or outside the range of a signed 32-bit integer",
        {"Geometry::Cartesian_polyline::raster_intervals", "Geometry::Grid::x_axis_coordinate_to_raster_column"});
}

}  // namespace
