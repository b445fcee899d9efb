// The row cache over rasterwarp's input and the two sampling rules on top of
// it: the nearest cell, and interpolation over the surrounding cells with
// cells without data left out.
//
// Output rows sample the input at fractional positions that wander over many
// input rows, so rows are kept in a first-in first-out cache, read in
// windows aligned on the file's own storage chunks (a chunk is then
// decompressed once), and the cache grows by one row whenever a row it had
// dropped is asked for again, so that a cache a little too small does not
// read the same rows over and over.
//
// The interpolation is the textbook tensor-product linear one, trilinear over
// time, row and column (bilinear within one time step): weights 1 - f and f
// on each axis from the fraction f of the position, the cells without data
// left out and the other weights renormalised, no value where less than half
// the weight lies on data or on the raster. It is exact for a field linear in
// row and column, to the rounding of the weights: the unit tests meet their
// worked values within four ulps, and a run over the conic fixture meets the
// linear field within 1e-4, the precision of the stored floats and of the
// reference positions.
//
// The cache is a template over its row source so that its reading pattern
// can be checked against a source held in memory; the program uses it over a
// Netcdf_raster_file (Buffered_row). A source provides the raster's row,
// column and time counts, its time dimension name, orientation, no-data
// value, data path, calculate_chunk_row_limits and read_rows. Rows are kept
// as doubles, or as floats (Float_buffered_row) for a source whose read_rows
// gives the floats it holds: the samples are the same doubles.
#pragma once

#include "foundation/string_utilities.h"
#include "foundation/user_message.h"
#include "foundation/user_message_output.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

class Netcdf_raster_file;

template <typename Source, typename Cell = double>
class Basic_buffered_row {
public:
    using Key = std::pair<int, int>;  // (time index, row index)

    // span_rows, when known, is how many input rows one output row spans:
    // the cache then starts large enough for them and a window beyond, so
    // that a sweep reads each row once instead of growing by single rows.
    Basic_buffered_row(Source& source, unsigned int cached_rows, unsigned int rows_per_chunk,
                       unsigned int span_rows = 0)
        : file(source)
    {
        Common::traced("Buffered_row::Buffered_row", [&] {
            int first = 0, last = 0;
            source.calculate_chunk_row_limits(0, first, last);
            const auto height = static_cast<unsigned int>(last - first + 1);
            capacity = std::max(cached_rows, height);
            this->chunk_rows = std::max(rows_per_chunk, height);
            if (cached_rows == 0) throw Error_message("Number of cached rows must be greater than zero");
            if (rows_per_chunk == 0) throw Error_message("Number of rows to read in chunks must be greater than zero");
            if (span_rows > 0) {
                const unsigned long long wanted = 0ULL + span_rows + this->chunk_rows;
                capacity = std::max(capacity, static_cast<unsigned int>(std::min<unsigned long long>(wanted, UINT_MAX)));
            }
            number_of_rows = source.get_number_of_rows();
            number_of_columns = source.get_number_of_columns();
            last_row_index = number_of_rows - 1;
            last_column_index = number_of_columns - 1;
            // A raster without a time axis holds exactly one time step,
            // which the source reads as time index 0.
            number_of_times = source.get_number_of_times();
            if (number_of_times == 0 && source.get_time_dimension_name().empty()) number_of_times = 1;
            no_data_value = source.get_no_data_value();
            north_to_south = source.get_north_to_south();
            by_row.assign(static_cast<std::size_t>(std::max(number_of_rows, 0)), nullptr);
        });
    }

    unsigned int get_capacity() const { return capacity; }
    unsigned int get_chunk_rows() const { return chunk_rows; }
    std::size_t cached_row_count() const { return rows.size(); }

    const std::vector<Cell>& get_row(int time, int row)
    {
        return Common::traced("Buffered_row::get_row", [&]() -> const std::vector<Cell>& {
            const Key key(time, row);
            if (last_row && last_request == key) return *last_row;
            if (const auto found = rows.find(key); found != rows.end()) {
                last_request = key;
                last_row = &found->second;
                return found->second;
            }
            last_row = nullptr;
            if (!rows.empty() && rows.size() >= capacity) {
                if (dropped.count(key)) {
                    ++capacity;
                    Common::report(Notification_message(
                        "Encountered previously buffered and dropped row. Increasing number of buffered rows to " +
                        std::to_string(capacity)));
                } else {
                    while (rows.size() >= capacity) {
                        const Key oldest = order.front();
                        order.pop_front();
                        if (oldest.first == indexed_time) by_row[static_cast<std::size_t>(oldest.second)] = nullptr;
                        spare.push_back(std::move(rows.extract(oldest).mapped()));
                        ++dropped[oldest];
                    }
                }
            }
            int first = 0, last = 0;
            expand_request(time, row, static_cast<int>(std::min<unsigned int>(chunk_rows, INT_MAX)), first, last);
            // Rows evicted lend their storage to the rows read now.
            block.clear();
            while (!spare.empty() && block.size() < static_cast<std::size_t>(last - first + 1)) {
                block.push_back(std::move(spare.back()));
                spare.pop_back();
            }
            file.read_rows(time, first, last, block);
            for (int i = first; i <= last; ++i) {
                const Key entered(time, i);
                if (rows.count(entered)) continue;
                const auto placed = rows.emplace(entered, std::move(block[static_cast<std::size_t>(i - first)])).first;
                if (time == indexed_time) by_row[static_cast<std::size_t>(i)] = placed->second.data();
                order.push_back(entered);
            }
            return rows.at(key);
        });
    }

    void expand_request(int time, int row, int chunk, int& first, int& last)
    {
        Common::traced("Buffered_row::expand_request", [&] {
            const int row_count = number_of_rows;
            file.calculate_chunk_row_limits(row, first, last);
            // In 64 bits: a window configured larger than the raster is cut
            // to the raster, not wrapped round.
            const long long wide_last =
                std::min<long long>(first + std::max<long long>(last - first, chunk - 1LL), row_count - 1LL);
            last = static_cast<int>(wide_last);
            first = static_cast<int>(std::max<long long>(wide_last - chunk + 1LL, 0LL));
            if (first > last) return;
            bool extending = true;
            while (first <= last && cached(time, first)) {
                ++first;
                if (extending && last < row_count - 1) {
                    if (cached(time, last + 1))
                        extending = false;
                    else
                        ++last;
                }
            }
            while (first <= last && cached(time, last)) {
                --last;
                if (first > 0 && !cached(time, first - 1)) --first;
            }
        });
    }

    double get_pixel(int time, int row, int column, bool& out_of_bounds)
    {
        if (row < 0 || row >= number_of_rows || column < 0 || column >= number_of_columns || time < 0 ||
            time >= number_of_times) {
            out_of_bounds = true;
            return no_data_value;
        }
        out_of_bounds = false;
        // Every cell of an output row asks for one of a few cached rows.
        if (time == indexed_time)
            if (const Cell* cached_row = by_row[static_cast<std::size_t>(row)])
                return cached_row[static_cast<std::size_t>(column)];
        return Common::traced("Buffered_row::get_pixel", [&] {
            index_time(time);
            return get_row(time, row)[static_cast<std::size_t>(column)];
        });
    }

    // The sampling rules run once per output cell: only a row that must be
    // read goes through the traced (out-of-line) path.
    double get_nearest_pixel(double time, double row, double column, bool& out_of_bounds)
    {
        const double c = floor_of(column + 0.5);
        const double r = north_to_south ? floor_of(row + 0.5) : ceil_of(row - 0.5);
        // The run samples the first time step only: a cell of a cached row
        // of it is one look-up, without the general path's conversions and
        // checks.
        if (time == 0 && first_time_indexed() && r >= 0 && r < number_of_rows && c >= 0 && c < number_of_columns)
            if (const Cell* cached_row = by_row[static_cast<std::size_t>(r)]) {
                out_of_bounds = false;
                return cached_row[static_cast<std::size_t>(c)];
            }
        const double t = std::floor(time + 0.5);
        // Converting a NaN or a position beyond the int range is
        // undefined; such a position lies outside every raster.
        if (!fits_index(c) || !fits_index(r) || !fits_index(t)) {
            out_of_bounds = true;
            return no_data_value;
        }
        const int ti = static_cast<int>(t), ri = static_cast<int>(r), ci = static_cast<int>(c);
        if (no_read_needed(ti, ri)) return get_pixel(ti, ri, ci, out_of_bounds);
        return Common::traced("Buffered_row::get_nearest_pixel",
                              [&] { return get_pixel(ti, ri, ci, out_of_bounds); });
    }

    double get_bilinear_pixel(double time, double row, double column, bool& out_of_bounds)
    {
        return bilinear_at(time, row, column, out_of_bounds, nullptr);
    }

    // As get_bilinear_pixel, and steady true when every position within
    // margin of (row, column) reads the same cells with the same outcome of
    // both half-weight tests (bounds and data): its value then differs from
    // this one by the change of the weights only.
    double get_bilinear_pixel_steady(double time, double row, double column, double margin, bool& out_of_bounds,
                                     bool& steady)
    {
        double closest = HUGE_VAL;
        const double value = bilinear_at(time, row, column, out_of_bounds, &closest);
        // A share moves by at most the distance moved along each axis.
        steady = same_cells(row, margin) && same_cells(column, margin) && closest > 4 * margin;
        return value;
    }

    // The samples of a whole output row at time 0, position i being
    // (at_rows[i], at_columns[i]): store(i, value, out_of_bounds) receives, in
    // order, what get_nearest_pixel gives for it. Positions (doubles, or the
    // floats of templates) are rounded once each, and a cell of a cached row
    // is one look-up; only a row still to be read takes the general path.
    template <typename Position, typename Store>
    void nearest_row(const Position* at_rows, const Position* at_columns, std::size_t count, Store&& store)
    {
        if (north_to_south)
            nearest_cells<true>(at_rows, at_columns, count, store);
        else
            nearest_cells<false>(at_rows, at_columns, count, store);
    }

    // As nearest_row for get_bilinear_pixel.
    template <typename Position, typename Store>
    void bilinear_row(const Position* at_rows, const Position* at_columns, std::size_t count, Store&& store)
    {
        const bool indexed = first_time_indexed();
        const double row_count = number_of_rows, column_count = number_of_columns;
        for (std::size_t i = 0; i < count; ++i) {
            const double row = at_rows[i], column = at_columns[i];
            bool out_of_bounds = false;
            const Cell* lower = nullptr;
            const Cell* upper = nullptr;
            Axis r{}, c{};
            if (indexed && cached_cells(row, column, r, c, lower, upper)) {
                store(i, combine_first_time(r, c, lower, upper, out_of_bounds, nullptr), out_of_bounds);
                continue;
            }
            // A quarter of a Mercator grid around a conic input lies where
            // all four cells are outside: bilinear_at's answer, without
            // the call and its tests.
            if (row <= -1 || row >= row_count || column <= -1 || column >= column_count) {
                store(i, no_data_value, true);
                continue;
            }
            const double value = bilinear_at(0, row, column, out_of_bounds, nullptr);
            store(i, value, out_of_bounds);
        }
    }

    // As bilinear_row for get_bilinear_pixel_steady: store(i, value,
    // out_of_bounds, steady).
    template <typename Store>
    void bilinear_row_steady(const double* at_rows, const double* at_columns, std::size_t count, double margin,
                             Store&& store)
    {
        const bool indexed = first_time_indexed();
        for (std::size_t i = 0; i < count; ++i) {
            const double row = at_rows[i], column = at_columns[i];
            bool out_of_bounds = false, steady = false;
            const Cell* lower = nullptr;
            const Cell* upper = nullptr;
            Axis r{}, c{};
            if (!indexed || !cached_cells(row, column, r, c, lower, upper)) {
                const double value = get_bilinear_pixel_steady(0, row, column, margin, out_of_bounds, steady);
                store(i, value, out_of_bounds, steady);
                continue;
            }
            double closest = HUGE_VAL;
            const double value = combine_first_time(r, c, lower, upper, out_of_bounds, &closest);
            steady = same_cells(r, row, margin) && same_cells(c, column, margin) && closest > 4 * margin;
            store(i, value, out_of_bounds, steady);
        }
    }

    // True when every position within margin of (row, column) gives the
    // cell get_nearest_pixel gives for (row, column). Rounding is monotone,
    // so the two ends of the interval decide.
    bool nearest_alike(double row, double column, double margin) const
    {
        return nearest_alike(north_to_south, row, column, margin);
    }

    // As nearest_alike for a raster whose rows run as rows_north_to_south
    // says.
    static bool nearest_alike(bool rows_north_to_south, double row, double column, double margin)
    {
        // Positions and a margin below 2^60 keep every end below 2^62 and
        // the low ends below the high: each end rounds by one truncation.
        if (margin >= 0 && margin < 0x1p60 && std::abs(row) < 0x1p60 && std::abs(column) < 0x1p60) {
            const bool rows_alike = rows_north_to_south
                                        ? floor_by_truncation(row + margin + 0.5) <= row - margin + 0.5
                                        : row + margin - 0.5 <= ceil_by_truncation(row - margin - 0.5);
            return floor_by_truncation(column + margin + 0.5) <= column - margin + 0.5 && rows_alike;
        }
        const bool rows_alike = rows_north_to_south ? same_floor(row - margin + 0.5, row + margin + 0.5)
                                                    : same_ceil(row - margin - 0.5, row + margin - 0.5);
        return same_floor(column - margin + 0.5, column + margin + 0.5) && rows_alike;
    }

    // True when every position within margin of (row, column) lies so far
    // outside the raster that get_bilinear_pixel reads no cell there: no data
    // and out of bounds, wherever exactly the position is.
    bool bilinear_alike(double row, double column, double margin) const
    {
        return column + margin < -1 || column - margin > number_of_columns || row + margin < -1 ||
               row - margin > number_of_rows;
    }

    void read_row(int time, int row, std::vector<double>& values)
    {
        Common::traced("Buffered_row::read_row", [&] {
            if (row < 0 || row >= number_of_rows || time < 0 || time >= number_of_times)
                throw Error_message("Requested time index " + std::to_string(time) + " and row " + std::to_string(row) +
                                    " from " + Common::readable_path(file.get_data_file_pathname()) +
                                    " is out of bounds");
            const std::vector<Cell>& cached_row = get_row(time, row);
            values.assign(cached_row.begin(), cached_row.end());
        });
    }

    std::vector<double> read_row(int time, int row)
    {
        std::vector<double> values;
        read_row(time, row, values);
        return values;
    }

private:
    // One axis of the interpolation: the two indices read and the weights
    // of the lower and the upper one.
    struct Axis {
        int lower;
        int upper;
        double weight[2];
    };

    // std::floor and std::ceil, equal in value (a zero may lose its sign):
    // on the raster, truncation rounds, which costs less than the library's
    // rounding on processors without a rounding instruction, and every
    // output cell rounds several positions.
    static double floor_of(double x)
    {
        if (on_raster(x)) return static_cast<double>(static_cast<int>(x));
        return std::floor(x);
    }

    // Where truncation rounds down.
    static bool on_raster(double x) { return x >= 0 && x < 2147483647.0; }

    static double ceil_of(double x)
    {
        if (x > -1 && x < 2147483647.0) {
            const double truncated = static_cast<double>(static_cast<int>(x));
            return truncated < x ? truncated + 1 : truncated;
        }
        return std::ceil(x);
    }

    // Both of a position, from one truncation where it rounds.
    static void floor_and_ceil(double x, double& below, double& above)
    {
        if (on_raster(x)) {
            below = static_cast<double>(static_cast<int>(x));
            above = below < x ? below + 1 : below;
            return;
        }
        below = std::floor(x);
        above = std::ceil(x);
    }

    [[gnu::always_inline]] static Axis axis(double position)
    {
        Axis a{};
        double below = 0, above = 0;
        floor_and_ceil(position, below, above);
        a.lower = static_cast<int>(below);
        a.upper = static_cast<int>(above);
        // On a whole number both weights use the neighbours, so the one
        // index read counts twice.
        const double low = a.lower == a.upper ? static_cast<int>(position - 1) : a.lower;
        const double high = a.lower == a.upper ? static_cast<int>(position + 1) : a.upper;
        a.weight[0] = high - position;
        a.weight[1] = position - low;
        return a;
    }

    // axis for a position on the raster, where truncation rounds down: the
    // same indices and weights from one truncation.
    [[gnu::always_inline]] static Axis raster_axis(double position)
    {
        Axis a{};
        a.lower = static_cast<int>(position);
        if (a.lower == position) {
            a.upper = a.lower;
            a.weight[0] = a.weight[1] = 1;
            return a;
        }
        a.upper = a.lower + 1;
        a.weight[0] = a.upper - position;
        a.weight[1] = position - a.lower;
        return a;
    }

    // True when the two rows around a position inside the raster are
    // cached, the first time step being indexed: r and c are then its axes,
    // lower and upper the rows of r.lower and r.upper.
    [[gnu::always_inline]] bool cached_cells(double row, double column, Axis& r, Axis& c, const Cell*& lower,
                                             const Cell*& upper) const
    {
        if (!(row >= 0 && row <= last_row_index && column >= 0 && column <= last_column_index)) return false;
        r = raster_axis(row);
        c = raster_axis(column);
        lower = by_row[static_cast<std::size_t>(r.lower)];
        upper = by_row[static_cast<std::size_t>(r.upper)];
        return lower && upper;
    }

    // The tests below compare a span [low, high] with the whole numbers
    // around it, each rounding one end by one truncation to 64 bits,
    // exact below 2^62; beyond (and for a NaN) the library rounds both ends.
    static bool truncates(double low, double high) { return low <= high && std::abs(high) < 0x1p62 && low > -0x1p62; }

    static double floor_by_truncation(double x)
    {
        const double truncated = static_cast<double>(static_cast<long long>(x));
        return truncated > x ? truncated - 1 : truncated;
    }

    static double ceil_by_truncation(double x)
    {
        const double truncated = static_cast<double>(static_cast<long long>(x));
        return truncated < x ? truncated + 1 : truncated;
    }

    // Whether every position within margin of this one has the same floor
    // and the same ceiling: no whole number lies from low to high, where the
    // floor of high then lies below low, or low = high.
    static bool same_cells(double position, double margin)
    {
        const double low = position - margin, high = position + margin;
        if (truncates(low, high)) return floor_by_truncation(high) < low || low == high;
        double below_low = 0, above_low = 0, below_high = 0, above_high = 0;
        floor_and_ceil(low, below_low, above_low);
        floor_and_ceil(high, below_high, above_high);
        return below_low == below_high && above_low == above_high;
    }

    // same_cells for a position on the raster whose axis a is, within a
    // margin of at least 0: low and high then bound the position, so for a
    // position between whole numbers no whole number lies between them when
    // they stay strictly between its two; a whole number lies between them
    // itself, unless they are one.
    static bool same_cells(const Axis& a, double position, double margin)
    {
        const double low = position - margin, high = position + margin;
        if (!(margin >= 0)) return same_cells(position, margin);
        if (a.lower == a.upper) return low == high;
        return low > a.lower && high < a.upper;
    }

    // floor_of(low) == floor_of(high): no whole number above low up to
    // high, so the floor of high lies at or below low.
    static bool same_floor(double low, double high)
    {
        if (truncates(low, high)) return floor_by_truncation(high) <= low;
        return floor_of(low) == floor_of(high);
    }

    // ceil_of(low) == ceil_of(high): no whole number from low to below
    // high, so high reaches no further than the ceiling of low.
    static bool same_ceil(double low, double high)
    {
        if (truncates(low, high)) return high <= ceil_by_truncation(low);
        return ceil_of(low) == ceil_of(high);
    }

    // get_nearest_pixel at time 0, rows rounded for the orientation.
    template <bool rows_north_to_south, typename Position, typename Store>
    void nearest_cells(const Position* at_rows, const Position* at_columns, std::size_t count, Store& store)
    {
        if (!first_time_indexed()) {
            for (std::size_t i = 0; i < count; ++i) {
                bool out_of_bounds = false;
                const double value = get_nearest_pixel(0, at_rows[i], at_columns[i], out_of_bounds);
                store(i, value, out_of_bounds);
            }
            return;
        }
        const double column_count = number_of_columns;
        cell_pointers.resize(count);
        const Cell** const cells = cell_pointers.data();
        for (std::size_t i = 0; i < count;) {
            // First the cells of cached rows up to one whose row must be
            // read, which may evict rows: their addresses, nullptr outside.
            std::size_t end = i;
            for (; end < count; ++end) {
                // The cell get_nearest_pixel takes, its bounds tested on the
                // shifted position, which (unlike a NaN) passes only inside:
                // floor(x) lies in [0, n) where x does, ceil(y) where y lies
                // in (-1, n - 1].
                const double x = at_columns[end] + 0.5;
                const double y = rows_north_to_south ? at_rows[end] + 0.5 : at_rows[end] - 0.5;
                const bool inside =
                    x >= 0 && x < column_count &&
                    (rows_north_to_south ? y >= 0 && y < last_row_index + 1 : y > -1 && y <= last_row_index);
                if (!inside) {
                    cells[end] = nullptr;
                    continue;
                }
                int r = static_cast<int>(y);
                if (!rows_north_to_south) r += r < y;
                const Cell* cached_row = by_row[static_cast<std::size_t>(r)];
                if (!cached_row) break;
                cells[end] = cached_row + static_cast<int>(x);
            }
            // Then their values: the addresses known, the processor fetches
            // the cells of a stretch of positions at once, asked to fetch
            // those further on early.
            for (; i < end; ++i) {
                if (i + prefetch_distance < end) __builtin_prefetch(cells[i + prefetch_distance]);
                if (const Cell* cell = cells[i])
                    store(i, *cell, false);
                else
                    store(i, no_data_value, true);
            }
            if (i == count) break;
            bool out_of_bounds = false;
            const double value = get_nearest_pixel(0, at_rows[i], at_columns[i], out_of_bounds);
            store(i, value, out_of_bounds);
            ++i;
        }
    }

    // combine for the cells of cached_cells: the first time step's axis
    // weighs its one step twice by 1, so the sums run over the four cells
    // twice, in combine's order and with combine's roundings, without its
    // products by 1 and its second reading of the cells, all in bounds.
    [[gnu::always_inline]] double combine_first_time(const Axis& r, const Axis& c, const Cell* lower,
                                                     const Cell* upper, bool& out_of_bounds,
                                                     double* closest) const
    {
        const double N = no_data_value;
        const auto low = static_cast<std::size_t>(c.lower), high = static_cast<std::size_t>(c.upper);
        const double values[4] = {lower[low], lower[high], upper[low], upper[high]};
        const double weights[4] = {r.weight[0] * c.weight[0], r.weight[0] * c.weight[1], r.weight[1] * c.weight[0],
                                   r.weight[1] * c.weight[1]};
        // Every weight is positive and every cell in bounds: the share in
        // bounds, the total over itself, is exactly 1.
        out_of_bounds = false;
        if (values[0] != N && values[1] != N && values[2] != N && values[3] != N) {
            // All four with data, as nearly everywhere: the valid weight is
            // the total, summed alike, and its share exactly 1.
            double total = 0, sum = 0;
            const double products[4] = {weights[0] * values[0], weights[1] * values[1], weights[2] * values[2],
                                        weights[3] * values[3]};
            for (int k = 0; k < 2; ++k)
                for (int i = 0; i < 4; ++i) {
                    total += weights[i];
                    sum += products[i];
                }
            if (closest) *closest = 0.5;
            return sum / total;
        }
        // A cell without data adds +0 instead of nothing, which changes no
        // sum: the sums start at +0, so none ever holds -0, the one value
        // adding +0 would change.
        double valid_weights[4], products[4];
        for (int i = 0; i < 4; ++i) {
            const bool with_data = values[i] != N;
            valid_weights[i] = with_data ? weights[i] : 0.0;
            products[i] = with_data ? weights[i] * values[i] : 0.0;
        }
        double total = 0, valid = 0, sum = 0;
        for (int k = 0; k < 2; ++k)
            for (int i = 0; i < 4; ++i) {
                total += weights[i];
                valid += valid_weights[i];
                sum += products[i];
            }
        if (closest) {
            *closest = 0.5;
            if (valid != 0) *closest = std::min(*closest, std::abs(valid / total - 0.5));
        }
        if (valid == 0 || valid / total < 0.5) return N;
        return sum / valid;
    }

    double bilinear_at(double time, double row, double column, bool& out_of_bounds, double* closest)
    {
        // In the first time step, four cells of two cached rows inside the
        // raster: read through the rows' own pointers, weighed as below.
        if (time == 0 && first_time_indexed()) {
            Axis r{}, c{};
            const Cell* lower = nullptr;
            const Cell* upper = nullptr;
            if (cached_cells(row, column, r, c, lower, upper))
                return combine_first_time(r, c, lower, upper, out_of_bounds, closest);
        }
        // The weight indices reach one beyond the position on each side.
        if (!fits_index(time - 1) || !fits_index(time + 1) || !fits_index(row - 1) || !fits_index(row + 1) ||
            !fits_index(column - 1) || !fits_index(column + 1)) {
            out_of_bounds = true;
            return no_data_value;
        }
        // All four cells outside the raster, as for much of an output grid
        // around it: no data, out of bounds, and a share of cells within
        // bounds of 0, half a share from the test.
        if (time == 0 && (row <= -1 || row >= number_of_rows || column <= -1 || column >= number_of_columns)) {
            out_of_bounds = true;
            if (closest) *closest = 0.5;
            return no_data_value;
        }
        const Axis t = axis(time), r = axis(row), c = axis(column);
        if (no_read_needed(t.lower, r.lower) && no_read_needed(t.lower, r.upper) &&
            no_read_needed(t.upper, r.lower) && no_read_needed(t.upper, r.upper))
            return bilinear(t, r, c, out_of_bounds, closest);
        return Common::traced("Buffered_row::get_bilinear_pixel",
                              [&] { return bilinear(t, r, c, out_of_bounds, closest); });
    }

    // Interpolation over the up to eight cells around a position, those
    // without data left out.
    // closest, when asked, receives the distance of the shares tested from
    // one half.
    double bilinear(const Axis& t, const Axis& r, const Axis& c, bool& out_of_bounds, double* closest = nullptr)
    {
        double values[2][2][2];
        bool outside[2][2][2];
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                values[0][i][j] = get_pixel(t.lower, i ? r.upper : r.lower, j ? c.upper : c.lower, outside[0][i][j]);
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                values[1][i][j] = t.upper != t.lower
                                      ? get_pixel(t.upper, i ? r.upper : r.lower, j ? c.upper : c.lower,
                                                  outside[1][i][j])
                                      : (outside[1][i][j] = outside[0][i][j], values[0][i][j]);
        return combine(t, r, c, values, outside, out_of_bounds, closest);
    }

    // The weighing of the cells read by bilinear, with one time step's
    // cells counted twice as bilinear reads them.
    [[gnu::always_inline]] double combine(const Axis& t, const Axis& r, const Axis& c, const double (&values)[2][2][2],
                   const bool (&outside)[2][2][2], bool& out_of_bounds, double* closest) const
    {
        const double N = no_data_value;
        double total = 0, in_bounds = 0, valid = 0, sum = 0;
        for (int k = 0; k < 2; ++k)
            for (int i = 0; i < 2; ++i)
                for (int j = 0; j < 2; ++j) {
                    const double weight = t.weight[k] * r.weight[i] * c.weight[j];
                    total += weight;
                    if (!outside[k][i][j]) in_bounds += weight;
                    if (values[k][i][j] != N) {
                        valid += weight;
                        sum += weight * values[k][i][j];
                    }
                }
        out_of_bounds = in_bounds / total < 0.5;
        if (closest) {
            *closest = std::abs(in_bounds / total - 0.5);
            if (valid != 0) *closest = std::min(*closest, std::abs(valid / total - 0.5));
        }
        if (valid == 0 || valid / total < 0.5) return N;
        return sum / valid;
    }

    // True when get_pixel answers for this row without reading the file.
    bool no_read_needed(int time, int row) const
    {
        return row < 0 || row >= number_of_rows || time < 0 || time >= number_of_times ||
               (time == indexed_time && by_row[static_cast<std::size_t>(row)] != nullptr);
    }

    static bool fits_index(double value) { return value >= -2147483648.0 && value <= 2147483647.0; }

    bool cached(int time, int row) const { return rows.count(Key(time, row)) != 0; }

    // by_row holds the rows of the first time step, which the raster has.
    bool first_time_indexed() const { return indexed_time == 0 && number_of_times > 0; }

    // Points by_row at the cached rows of this time.
    void index_time(int time)
    {
        if (time == indexed_time) return;
        std::fill(by_row.begin(), by_row.end(), nullptr);
        for (auto at = rows.lower_bound(Key(time, 0)); at != rows.end() && at->first.first == time; ++at)
            by_row[static_cast<std::size_t>(at->first.second)] = at->second.data();
        indexed_time = time;
    }

    Source& file;
    unsigned int capacity = 0;
    unsigned int chunk_rows = 0;
    std::deque<Key> order;
    std::map<Key, std::vector<Cell>> rows;
    std::map<Key, int> dropped;
    Key last_request{0, 0};
    const std::vector<Cell>* last_row = nullptr;  // set while last_request holds a hit
    std::vector<std::vector<Cell>> block;
    std::vector<std::vector<Cell>> spare;  // storage of evicted rows
    // The cells nearest_row takes, and how far ahead it fetches them.
    std::vector<const Cell*> cell_pointers;
    static constexpr std::size_t prefetch_distance = 16;
    int indexed_time = 0;
    std::vector<const Cell*> by_row;  // the cached rows of indexed_time
    int number_of_rows = 0;
    int number_of_columns = 0;
    double last_row_index = -1;  // number_of_rows - 1, as the sampling rules compare it
    double last_column_index = -1;
    int number_of_times = 0;
    double no_data_value = 0;
    bool north_to_south = false;
};

using Buffered_row = Basic_buffered_row<Netcdf_raster_file>;
// For an input of unpacked floats: the rows kept as the floats they are,
// half the memory to fill and to sample from, the values the same.
using Float_buffered_row = Basic_buffered_row<Netcdf_raster_file, float>;
