// The row cache and the sampling rules over a raster held in memory, which
// records every block of rows read from it.
#include "programs/rasterwarp/buffered_row.h"
#include "programs/rasterwarp/tests/memory_raster.h"
#include "test_support/failure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using test_support::Memory_raster;
// N is the memory raster's no-data value. The tests expect it both from cells listed as holding no
// data and from every position reported out of bounds.
constexpr double N = test_support::Memory_raster::no_data;

using Cache = Basic_buffered_row<Memory_raster>;

// A cache's two sizes may be raised to whole file chunks, and a zero for either count is refused
// by a User_message naming that count.
TEST(Buffered_row, SizesFollowTheFileChunksAndRefuseZero)
{
    Memory_raster raster;
    raster.rows = 200;
    raster.chunk_height = 64;
    // Ten cached rows and eight-row reads over a file chunked by 64 rows give 64 for both: the
    // test expects each count raised to one whole chunk.
    const Cache cache(raster, 10, 8);
    EXPECT_EQ(cache.get_capacity(), 64u);
    EXPECT_EQ(cache.get_chunk_rows(), 64u);
    // The cache is built as a temporary inside expect_failure, so only its constructor runs, and
    // its failure message is what gets compared.
    EXPECT_EQ(test_support::expect_failure<User_message>([&] { Cache(raster, 0, 8); }).body,
              "Number of cached rows must be greater than zero");
    EXPECT_EQ(test_support::expect_failure<User_message>([&] { Cache(raster, 8, 0); }).body,
              "Number of rows to read in chunks must be greater than zero");
}

// Each output row visits rows r, r + 2, r + 1 in mixed order, like a reprojection moving down the
// input. A six-row cache must still read every input row exactly once.
TEST(Buffered_row, ServesEveryRowReadingEachOnceInATopDownPass)
{
    Memory_raster raster;
    raster.rows = 50;
    raster.chunk_height = 4;
    Cache cache(raster, 6, 4);
    // Each output row samples the input rows around a position that moves
    // down the input, as a reprojection does.
    for (int r = 0; r + 2 < raster.rows; ++r) {
        for (int k : {0, 2, 1, 0, 2}) {
            const auto& row = cache.get_row(0, r + k);
            ASSERT_EQ(row.size(), 5u);
            // The memory raster holds 10 × row + column, so row 7, column 3 reads 73, and any
            // wrong row or column shows in the value.
            EXPECT_EQ(row[3], 10.0 * (r + k) + 3);
        }
    }
    // reads records each read window as an inclusive (first, last) pair. Every row covered by a
    // window is counted once for that window.
    std::vector<int> times_read(static_cast<size_t>(raster.rows), 0);
    for (const auto& [first, last] : raster.reads)
        for (int r = first; r <= last; ++r) ++times_read[static_cast<size_t>(r)];
    // One read per row: a pass moving down the input never needs a row it has already dropped.
    EXPECT_EQ(times_read, std::vector<int>(static_cast<size_t>(raster.rows), 1));
    // Whole chunks at a time.
    EXPECT_EQ(raster.reads.front(), std::make_pair(0, 3));
    // The capacity is still the configured six: no dropped row came back, so the cache never grew.
    EXPECT_EQ(cache.get_capacity(), 6u);
}

// Output rows whose ends lie a dozen input rows apart, as a conic's curved
// rows do: a cache sized to that span reads each row once.
TEST(Buffered_row, ACacheSizedToTheSpanReadsEachRowOnce)
{
    // The test builds a fresh raster and a three-row cache for a given span (the fourth argument).
    // It returns how often the most-read row was read.
    const auto times_read = [](unsigned int span) {
        Memory_raster raster;
        raster.rows = 60;
        raster.chunk_height = 4;
        Cache cache(raster, 3, 4, span);
        // Each iteration asks for rows r, r + 11 and r + 5, so one output row's positions spread
        // over twelve input rows.
        for (int r = 0; r + 11 < raster.rows; ++r)
            for (int k : {0, 11, 5}) EXPECT_EQ(cache.get_row(0, r + k)[2], 10.0 * (r + k) + 2);
        std::vector<int> counts(static_cast<size_t>(raster.rows), 0);
        for (const auto& [first, last] : raster.reads)
            for (int r = first; r <= last; ++r) ++counts[static_cast<size_t>(r)];
        return *std::max_element(counts.begin(), counts.end());
    };
    // With no span, three cached rows cannot hold a twelve-row spread, so rows are read again.
    EXPECT_GT(times_read(0), 1);  // the configured three rows alone re-read
    EXPECT_EQ(times_read(12), 1);
    Memory_raster raster;
    // Three configured rows with four-row reads and a span of twelve give a capacity of 16, enough
    // for the span.
    EXPECT_EQ(Cache(raster, 3, 4, 12).get_capacity(), 16u);
    // A configured count already larger than the span's need stays as configured.
    EXPECT_EQ(Cache(raster, 100, 4, 12).get_capacity(), 100u);
    // The largest unsigned span is kept as it is, with no wrap from adding chunk rows to it.
    EXPECT_EQ(Cache(raster, 3, 4, UINT_MAX).get_capacity(), UINT_MAX);
}

TEST(Buffered_row, EvictsTheOldestRowAndGrowsWhenADroppedRowReturns)
{
    Memory_raster raster;
    raster.rows = 10;
    // Three rows with one-row reads: each uncached row costs exactly one read, so reads.size()
    // counts the misses.
    Cache cache(raster, 3, 1);
    for (int r : {0, 1, 2, 3}) cache.get_row(0, r);
    // After rows 0 to 3, only three are held, and row 0 was the one evicted.
    EXPECT_EQ(cache.cached_row_count(), 3u);  // row 0 made way for row 3
    EXPECT_EQ(raster.reads.size(), 4u);
    // Row 1 is still cached, so no read is added.
    cache.get_row(0, 1);  // still cached
    EXPECT_EQ(raster.reads.size(), 4u);

    // Row 0 comes back after being dropped. The cache grows to four rows instead of evicting, on
    // the sign that it was too small.
    EXPECT_EQ(cache.get_row(0, 0)[0], 0.0);  // dropped before: grow instead of evicting
    EXPECT_EQ(cache.get_capacity(), 4u);
    EXPECT_EQ(cache.cached_row_count(), 4u);
    cache.get_row(0, 2);
    cache.get_row(0, 3);
    // Rows 2 and 3 are still held after the growth, so the only new read is the one for row 0:
    // five in all.
    EXPECT_EQ(raster.reads.size(), 5u);  // nothing was evicted for row 0
}

TEST(Buffered_row, WindowsArePulledBackFromTheEndAndTrimmedOfCachedRows)
{
    Memory_raster raster;
    raster.rows = 20;
    raster.chunk_height = 8;
    Cache cache(raster, 100, 8);
    // Row 17 lies in the last chunk, rows 16 to 19, which has only four rows. The window is
    // widened backwards to a full eight, rows 12 to 19.
    cache.get_row(0, 17);  // chunk 16..19, widened back to eight rows
    EXPECT_EQ(raster.reads.back(), std::make_pair(12, 19));
    // Row 9 lies in chunk 8 to 15, but rows 12 to 15 are cached already. The window is cut to 8 to
    // 11, then reaches back to eight rows: 4 to 11.
    cache.get_row(0, 9);  // chunk 8..15 loses its cached tail and reaches back
    EXPECT_EQ(raster.reads.back(), std::make_pair(4, 11));

    Memory_raster unchunked;
    unchunked.rows = 20;
    // Without a chunk height, a five-row read starts at the row asked for: 5 to 9.
    Cache plain(unchunked, 100, 5);
    plain.get_row(0, 5);
    EXPECT_EQ(unchunked.reads.back(), std::make_pair(5, 9));
    // A read from row 3 would run into the cached rows 5 to 9. It is cut to end at 4 and pulled
    // back to five rows: 0 to 4.
    plain.get_row(0, 3);
    EXPECT_EQ(unchunked.reads.back(), std::make_pair(0, 4));
    // A read from row 19 would pass the last row, so it is pulled back to end there: 15 to 19.
    plain.get_row(0, 19);
    EXPECT_EQ(unchunked.reads.back(), std::make_pair(15, 19));

    // "-1" in the configuration reads as the largest unsigned count.
    Memory_raster whole;
    whole.rows = 20;
    whole.chunk_height = 8;
    // Both counts are 4294967295, the largest unsigned value. Asking for row 9 reads the whole
    // 20-row raster in one window.
    Cache everything(whole, 4294967295u, 4294967295u);
    everything.get_row(0, 9);
    EXPECT_EQ(whole.reads.back(), std::make_pair(0, 19));
}

// One parameterised sampling case holds the position, the raster's row order, and the value and
// out-of-bounds flag expected. name becomes the test's suffix.
struct Sample {
    const char* name;
    double row;
    double column;
    bool north_to_south;
    double value;
    bool out_of_bounds;
};

// NaN and 1e300 positions must come back out of bounds with the no-data value, like any position
// off the raster.
const double nan = std::numeric_limits<double>::quiet_NaN();
const double huge = 1e300;

// Samples the 4 x 5 raster, whose cell (1, 2) holds no data, by one rule
// and checks value and flag; the flag starts opposite to the one expected.
template <typename Rule>
void check_sample(const Sample& s, Rule rule)
{
    Memory_raster raster;
    raster.north_to_south = s.north_to_south;
    // Cell (1, 2), value 12 otherwise, is marked as holding no data, so the rules can be checked
    // on a gap inside the raster.
    raster.no_data_cells = {{1, 2}};
    Cache cache(raster, 4, 1);
    // The flag starts opposite to the expected one, so a call that left it unwritten would fail.
    bool out_of_bounds = !s.out_of_bounds;
    EXPECT_DOUBLE_EQ(rule(cache, s.row, s.column, out_of_bounds), s.value);
    EXPECT_EQ(out_of_bounds, s.out_of_bounds);
}

class Nearest : public testing::TestWithParam<Sample> {};

TEST_P(Nearest, TakesTheCellHoldingThePosition)
{
    check_sample(GetParam(), [](Cache& cache, double row, double column, bool& out_of_bounds) {
        return cache.get_nearest_pixel(0, row, column, out_of_bounds);
    });
}

// Halves of a column go right: column 3.5 on row 1 gives 14, and column -0.5 gives column 0. A
// half row goes to row 2 when rows run south to north (20), but to row 3 when they run north to
// south (30). Column 4.5 rounds to column 5, past the last column 4, so it is out of bounds.
INSTANTIATE_TEST_SUITE_P(
    Positions, Nearest,
    testing::Values(Sample{"centre", 2, 3, false, 23, false}, Sample{"near_corner", 0.4, -0.5, false, 0, false},
                    Sample{"half_column_goes_right", 1, 3.5, false, 14, false},
                    Sample{"half_row_south_up", 2.5, 0, false, 20, false},
                    Sample{"half_row_north_down", 2.5, 0, true, 30, false},
                    Sample{"no_data_cell", 1.2, 1.8, false, N, false},
                    Sample{"past_last_column", 0, 4.5, false, N, true},
                    Sample{"above_first_row", -0.6, 0, true, N, true}, Sample{"nan_row", nan, 0, false, N, true},
                    Sample{"nan_column", 0, nan, false, N, true}, Sample{"huge_column", 0, huge, false, N, true},
                    Sample{"huge_negative_row", -huge, 0, false, N, true},
                    Sample{"infinite_row", std::numeric_limits<double>::infinity(), 0, false, N, true}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

class Interpolated : public testing::TestWithParam<Sample> {};

TEST_P(Interpolated, AveragesTheValidSurroundingCells)
{
    check_sample(GetParam(), [](Cache& cache, double row, double column, bool& out_of_bounds) {
        return cache.get_bilinear_pixel(0, row, column, out_of_bounds);
    });
}

INSTANTIATE_TEST_SUITE_P(
    Positions, Interpolated,
    testing::Values(Sample{"cell_centre", 2, 3, false, 23, false}, Sample{"no_data_centre", 1, 2, false, N, false},
                    Sample{"between_four", 0.5, 0.25, false, 5.25, false},
                    Sample{"one_corner_without_data", 1.5, 1.5, false, (11.0 + 21 + 22) / 3, false},
                    Sample{"mostly_no_data", 1, 1.75, false, N, false},
                    Sample{"little_no_data", 1, 1.25, false, 11, false},
                    Sample{"half_past_last_column", 0, 4.5, false, 4, false},
                    Sample{"more_than_half_past", 0, 4.6, false, N, true},
                    Sample{"half_above_first_row", -0.5, 0, true, 0, false},
                    Sample{"half_beyond_corner", -0.5, -0.5, true, N, true},
                    Sample{"outside", 10, 10, false, N, true}, Sample{"nan_row", nan, 1, false, N, true},
                    Sample{"huge_column", 1, huge, false, N, true}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

// Once its rows are cached, the first time step is sampled through the rows'
// own pointers: every position, on and around the raster, on cell centres,
// halves and between, must sample as the general path of an empty cache
// does, to the bit, with the same flags.
TEST(Buffered_row, CachedRowsSampleAsTheGeneralPath)
{
    for (const bool north_to_south : {false, true}) {
        SCOPED_TRACE(north_to_south ? "north to south" : "south to north");
        Memory_raster raster;
        raster.north_to_south = north_to_south;
        raster.no_data_cells = {{1, 2}, {3, 0}};
        // Values are square roots, so neighbouring cells differ by inexact amounts, and any change
        // in weights or rounding order shows up in the bits.
        raster.value = [](int, int r, int c) { return std::sqrt(2.0 + 7.0 * r + 3.1 * c); };
        // The warm cache reads every row first. Fresh cold caches are built for each position, so
        // they always take the path of an empty cache.
        Cache warm(raster, 10, 4);
        for (int r = 0; r < raster.rows; ++r) warm.get_row(0, r);
        // The positions include NaN, ±1e300 and values a hair either side of zero, then every
        // eighth of a cell from -2.25 to 6.25, which runs past every edge of the 4 × 5 raster.
        std::vector<double> positions = {nan, huge, -huge, -1e-12, 1e-12};
        for (double p = -2.25; p <= 6.25; p += 0.125) positions.push_back(p);
        for (const double row : positions) {
            for (const double column : positions) {
                SCOPED_TRACE(std::to_string(row) + ", " + std::to_string(column));
                Cache cold_nearest(raster, 10, 4), cold_bilinear(raster, 10, 4);
                // Each cold flag starts opposite to its warm counterpart, so agreement shows that
                // both calls wrote the flag.
                bool warm_out = false, cold_out = true, warm_steady = false, cold_steady = true;
                const double warm_value = warm.get_nearest_pixel(0, row, column, warm_out);
                EXPECT_EQ(warm_value, cold_nearest.get_nearest_pixel(0, row, column, cold_out));
                EXPECT_EQ(warm_out, cold_out);
                // The larger margin tells apart how close to a half the
                // shares of cells came.
                for (const double margin : {1e-3, 0.1}) {
                    const double warm_mean =
                        warm.get_bilinear_pixel_steady(0, row, column, margin, warm_out, warm_steady);
                    // The cold flag is set against the warm result again for each margin, so the
                    // previous margin's value cannot pass for this one's.
                    cold_out = !warm_out;
                    EXPECT_EQ(warm_mean, cold_bilinear.get_bilinear_pixel_steady(0, row, column, margin, cold_out,
                                                                                  cold_steady));
                    EXPECT_EQ(warm_out, cold_out);
                    EXPECT_EQ(warm_steady, cold_steady);
                }
            }
        }
    }
}

// Whole output rows sample as the cell-by-cell rules do, to the bit and
// with the same flags, from double and from float positions, whether the
// rows sampled are cached already or still to be read, and read the same
// rows in the same order.
TEST(Buffered_row, RowsSampleAsTheirCells)
{
    // Besides the edges and eighths, two positions lie just off a whole number and a half, where a
    // row path could round unlike the cell path.
    std::vector<double> positions = {nan, huge, -huge, -1e-12, 1e-12, 3.0000001, 0.4999999};
    for (double p = -2.25; p <= 6.25; p += 0.125) positions.push_back(p);
    std::vector<double> rows, columns;
    // Every row value is paired with every column value, and the pairs are laid out as one long
    // output row.
    for (const double row : positions)
        for (const double column : positions) {
            rows.push_back(row);
            columns.push_back(column);
        }
    const std::vector<float> float_rows(rows.begin(), rows.end()), float_columns(columns.begin(), columns.end());
    const std::size_t count = rows.size();
    for (const bool north_to_south : {false, true}) {
        for (const bool warm : {false, true}) {
            SCOPED_TRACE(std::string(north_to_south ? "north to south" : "south to north") + (warm ? ", cached" : ""));
            Memory_raster raster;
            raster.north_to_south = north_to_south;
            raster.no_data_cells = {{1, 2}, {3, 0}};
            raster.value = [](int, int r, int c) { return std::sqrt(2.0 + 7.0 * r + 3.1 * c); };
            Memory_raster by_cells_raster = raster;
            // Two-row caches with one-row reads keep evicting and re-reading. Each cache has its
            // own copy of the raster, so their read logs can be compared.
            Cache by_rows(raster, 2, 1), by_cells(by_cells_raster, 2, 1);
            if (warm)
                for (int r = 0; r < raster.rows; ++r) by_rows.get_row(0, r), by_cells.get_row(0, r);
            // The whole-row call stores each value and flag. Each position is then replayed
            // through the cell rule and compared bit for bit with memcmp, so NaNs and signed zeros
            // must match too.
            const auto expect_cells = [&](const char* rule, const auto& sample_row, auto&& sample_cell) {
                SCOPED_TRACE(rule);
                std::vector<double> values(count);
                std::vector<char> outside(count);
                sample_row([&](std::size_t i, double value, bool out_of_bounds) {
                    values[i] = value;
                    outside[i] = out_of_bounds;
                });
                long long differing = 0;
                for (std::size_t i = 0; i < count; ++i) {
                    // The cell's flag starts opposite to the row's, so a match shows that the cell
                    // call wrote it.
                    bool out_of_bounds = !outside[i];
                    const double value = sample_cell(rows[i], columns[i], out_of_bounds);
                    differing += std::memcmp(&value, &values[i], sizeof value) != 0 || out_of_bounds != outside[i];
                }
                EXPECT_EQ(differing, 0);
                // The row path must read the same windows in the same order as cell-by-cell
                // sampling.
                EXPECT_EQ(raster.reads, by_cells_raster.reads);
            };
            const auto nearest = [&](double row, double column, bool& out) {
                return by_cells.get_nearest_pixel(0, row, column, out);
            };
            const auto bilinear = [&](double row, double column, bool& out) {
                return by_cells.get_bilinear_pixel(0, row, column, out);
            };
            // A position is rounded through float, so the cell rule sees exactly the position that
            // the float row handed to the cache.
            const auto float_position = [](double p) { return static_cast<double>(static_cast<float>(p)); };
            expect_cells(
                "nearest", [&](const auto& store) { by_rows.nearest_row(rows.data(), columns.data(), count, store); },
                nearest);
            expect_cells(
                "nearest, floats",
                [&](const auto& store) { by_rows.nearest_row(float_rows.data(), float_columns.data(), count, store); },
                [&](double row, double column, bool& out) {
                    return nearest(float_position(row), float_position(column), out);
                });
            expect_cells(
                "interpolated",
                [&](const auto& store) { by_rows.bilinear_row(rows.data(), columns.data(), count, store); }, bilinear);
            expect_cells(
                "interpolated, floats",
                [&](const auto& store) { by_rows.bilinear_row(float_rows.data(), float_columns.data(), count, store); },
                [&](double row, double column, bool& out) {
                    return bilinear(float_position(row), float_position(column), out);
                });
            for (const double margin : {1e-3, 0.1}) {
                std::vector<char> steady(count);
                expect_cells(
                    "interpolated, steady",
                    [&](const auto& store) {
                        by_rows.bilinear_row_steady(rows.data(), columns.data(), count, margin,
                                                    [&](std::size_t i, double value, bool out, bool is_steady) {
                                                        steady[i] = is_steady;
                                                        store(i, value, out);
                                                    });
                    },
                    [&, index = std::size_t{0}](double row, double column, bool& out) mutable {
                        bool is_steady = false;
                        const double value = by_cells.get_bilinear_pixel_steady(0, row, column, margin, out, is_steady);
                        EXPECT_EQ(is_steady, steady[index++] != 0);
                        return value;
                    });
            }
        }
    }
}

// Rows kept as floats sample a raster of floats as rows kept as doubles do,
// to the bit, and read alike.
TEST(Buffered_row, FloatRowsSampleAsDoubleRows)
{
    std::vector<double> rows, columns;
    for (double row = -1.25; row <= 5; row += 0.25)
        for (double column = -1.25; column <= 6; column += 0.375) {
            rows.push_back(row);
            columns.push_back(column);
        }
    const std::size_t count = rows.size();
    Memory_raster doubles;
    doubles.no_data_cells = {{1, 2}, {3, 0}};
    // Values are rounded to float first, so a float cache holds them exactly and bitwise equality
    // with the double cache is possible.
    doubles.value = [](int, int r, int c) {
        return static_cast<double>(static_cast<float>(std::sqrt(2.0 + 7.0 * r + 3.1 * c)));
    };
    Memory_raster floats = doubles;
    Cache by_doubles(doubles, 2, 1);
    Basic_buffered_row<Memory_raster, float> by_floats(floats, 2, 1);
    const auto expect_same = [&](const char* rule, const auto& sample) {
        SCOPED_TRACE(rule);
        std::vector<double> expected(count), got(count);
        std::vector<char> expected_outside(count), got_outside(count);
        sample(by_doubles,
               [&](std::size_t i, double value, bool out) { expected[i] = value, expected_outside[i] = out; });
        sample(by_floats, [&](std::size_t i, double value, bool out) { got[i] = value, got_outside[i] = out; });
        EXPECT_EQ(std::memcmp(expected.data(), got.data(), count * sizeof(double)), 0);
        EXPECT_EQ(expected_outside, got_outside);
        EXPECT_EQ(doubles.reads, floats.reads);
    };
    expect_same("nearest",
                [&](auto& cache, const auto& store) { cache.nearest_row(rows.data(), columns.data(), count, store); });
    expect_same("interpolated",
                [&](auto& cache, const auto& store) { cache.bilinear_row(rows.data(), columns.data(), count, store); });
    expect_same("steady", [&](auto& cache, const auto& store) {
        cache.bilinear_row_steady(
            rows.data(), columns.data(), count, 1e-3,
            [&](std::size_t i, double value, bool out, bool steady) { store(i, value + steady, out); });
    });
    expect_same("cells", [&](auto& cache, const auto& store) {
        for (std::size_t i = 0; i < count; ++i) {
            bool out = false;
            const double value = cache.get_nearest_pixel(0, rows[i], columns[i], out);
            // The nearest and interpolated values are summed, so both rules are covered by one
            // comparison. The flag comes from the interpolation, which writes it last.
            store(i, value + cache.get_bilinear_pixel(0, rows[i], columns[i], out), out);
        }
    });
    // A raw row read through the float cache equals the double cache's row.
    EXPECT_EQ(by_floats.read_row(0, 3), by_doubles.read_row(0, 3));
}

// The tests that let sampling positions stand for exact ones, against the
// roundings they stand for: positions on, near and between whole numbers
// and halves, in and beyond the raster, with margins that do and do not
// reach a decision.
TEST(Buffered_row, AlikeAndSteadyPositionsAreThoseTheRoundingsAgreeOn)
{
    // Besides the fine steps, the positions include NaN, ±1e300 and two values at the edge of the
    // int range, where rounding must not overflow.
    std::vector<double> positions = {nan, huge, -huge, -1e-12, 1e-12, 2147483646.75, -2147483647.5};
    for (double p = -2.5; p <= 5.5; p += 0.0625) positions.push_back(p);
    // Each of 0.5, 1, 2.5 and 3 is joined by its nearest doubles just below and just above.
    for (const double p : {0.5, 1.0, 2.5, 3.0})
        positions.insert(positions.end(), {std::nextafter(p, -1.0), std::nextafter(p, 9.0)});
    const std::vector<double> margins = {0, 1e-9, 0.0625, 0.1, 0.25, 0.5};
    // same tells whether two positions fall in the same cell under a given rounding.
    const auto same = [](double a, double b, auto round) { return round(a) == round(b); };
    const auto floor = [](double x) { return std::floor(x); };
    const auto ceil = [](double x) { return std::ceil(x); };
    for (const bool north_to_south : {false, true}) {
        Memory_raster raster;
        raster.rows = raster.columns = 8;
        raster.north_to_south = north_to_south;
        Cache cache(raster, 8, 1);
        for (int r = 0; r < raster.rows; ++r) cache.get_row(0, r);
        for (const double margin : margins)
            for (const double row : positions)
                for (const double column : positions) {
                    SCOPED_TRACE(std::to_string(row) + ", " + std::to_string(column) + " within " +
                                 std::to_string(margin));
                    // The reference rule is floor(row + 0.5) for north-to-south rows and ceil(row
                    // - 0.5) otherwise. The two ends of the margin must land alike. For example,
                    // north to south, row 2.4 with margin 0.0625 gives 2 at both ends, while
                    // margin 0.125 reaches 2.525 → 3.
                    const bool rows_alike = north_to_south ? same(row - margin + 0.5, row + margin + 0.5, floor)
                                                           : same(row - margin - 0.5, row + margin - 0.5, ceil);
                    // Columns always round their halves up, so the column rule is the same in both
                    // row orders.
                    const bool alike = same(column - margin + 0.5, column + margin + 0.5, floor) && rows_alike;
                    ASSERT_EQ(cache.nearest_alike(row, column, margin), alike);
                    // Inside a raster without gaps the shares tested stay a
                    // half away from their thresholds: the cells decide.
                    if (!(row >= 0 && row <= 7 && column >= 0 && column <= 7) || margin >= 0.125) continue;
                    // A position is steady only if no whole number lies within the margin. At p =
                    // 2 with margin 1e-9, floor gives 1 and 2, so the cells read could change.
                    const auto same_cells = [&](double p) {
                        return same(p - margin, p + margin, floor) && same(p - margin, p + margin, ceil);
                    };
                    bool out_of_bounds = true, steady = false;
                    cache.get_bilinear_pixel_steady(0, row, column, margin, out_of_bounds, steady);
                    ASSERT_EQ(steady, same_cells(row) && same_cells(column));
                }
    }
}

TEST(Buffered_row, TimeStepsOfTheRaster)
{
    bool out_of_bounds = false;
    Memory_raster two_times;
    two_times.times = 2;
    Cache cache(two_times, 4, 1);
    // Time 0.6 rounds to time step 1, whose cell (1, 1) holds 111, against 11 at time 0.
    EXPECT_EQ(cache.get_nearest_pixel(0.6, 1, 1, out_of_bounds), 111);
    // Time 0.5 interpolates between the two steps as well: (11 + 111) / 2 = 61.
    EXPECT_DOUBLE_EQ(cache.get_bilinear_pixel(0.5, 1, 1, out_of_bounds), 61);
    EXPECT_FALSE(out_of_bounds);

    Memory_raster no_valid_times;
    // Zero time steps leave nothing to sample: every sample is out of bounds, and nothing is read.
    no_valid_times.times = 0;
    Cache empty(no_valid_times, 4, 1);
    EXPECT_EQ(empty.get_nearest_pixel(0, 1, 1, out_of_bounds), N);
    EXPECT_TRUE(out_of_bounds);
    EXPECT_TRUE(no_valid_times.reads.empty());

    // A (y, x) raster has no time axis and is its own single time step.
    Memory_raster no_time_axis;
    no_time_axis.times = 0;
    // With its time dimension cleared, the raster is two-dimensional, so time 0 is its only step,
    // and time 1 is out of bounds.
    no_time_axis.time_dimension.clear();
    Cache single(no_time_axis, 4, 1);
    EXPECT_EQ(single.get_nearest_pixel(0, 1, 1, out_of_bounds), 11);
    EXPECT_FALSE(out_of_bounds);
    EXPECT_EQ(single.get_pixel(1, 1, 1, out_of_bounds), N);
    EXPECT_TRUE(out_of_bounds);
}

TEST(Buffered_row, ReadRowChecksItsRange)
{
    Memory_raster raster;
    Cache cache(raster, 4, 1);
    // Row 3 of the 4 × 5 raster holds 30 to 34.
    EXPECT_EQ(cache.read_row(0, 3), (std::vector<double>{30, 31, 32, 33, 34}));
    // Row 4 is past the last of four rows. The message names the time index, the row and the file.
    EXPECT_EQ(test_support::expect_failure<User_message>([&] { cache.read_row(0, 4); }).body,
              "Requested time index 0 and row 4 from memory.nc is out of bounds");
    // Time index 1 is past the single time step, so the request is refused even for row 0.
    EXPECT_EQ(test_support::expect_failure<User_message>([&] { cache.read_row(1, 0); }).body,
              "Requested time index 1 and row 0 from memory.nc is out of bounds");
}

}  // namespace
