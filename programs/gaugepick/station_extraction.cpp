#include "programs/gaugepick/station_extraction.h"

#include "foundation/allocation_failure.h"
#include "foundation/station_index.h"
#include "netcdf_access/call_netcdf.h"

#include <malloc.h>
#include <netcdf.h>
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace {

// The input's ids are read this many at a time.
constexpr size_t id_piece_length = size_t{1} << 20;

// Where no chunking says how to cut the variable, slabs of about this many
// values keep the buffer small without many small reads.
constexpr size_t contiguous_slab_values = size_t{16} << 20;

// Neighbouring small chunks are read together up to about this many values
// (a larger chunk alone): few library calls, and a buffer of some megabytes
// rather than a whole row of chunks.
constexpr size_t block_values = size_t{4} << 20;

std::string dimension_name(int ncid, int dimension, const std::string& path, const std::string& subject)
{
    char name[NC_MAX_NAME + 1] = {};
    call_netcdf_naming(path, subject, nc_inq_dimname, ncid, dimension, name);
    return name;
}

// The first error of either thread; later ones add nothing.
class First_error {
public:
    void keep()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_error) m_error = std::current_exception();
        m_failed = true;
    }
    bool failed() const { return m_failed; }
    void rethrow() const
    {
        if (m_error) std::rethrow_exception(m_error);
    }

private:
    std::mutex m_mutex;
    std::exception_ptr m_error;
    std::atomic<bool> m_failed{false};
};

// A located list entry: where the station lies in the input, and its row
// in the extract.
struct Located {
    size_t position;
    size_t row;
};

// The list entries one of `threads` threads takes, as OpenMP's static
// schedule deals them: contiguous, the first n mod threads of them taking
// one more than the others.
struct Share {
    size_t first = 0;
    size_t count = 0;
};

Share share_of(size_t n, size_t thread, size_t threads)
{
    const size_t each = n / threads, rest = n % threads;
    return {thread * each + std::min(thread, rest), each + (thread < rest ? 1 : 0)};
}

// Rows of -9999 and a notice for the entries of the share that the input
// lacks, until either thread fails.
void report_missing_stations(Share share, const std::vector<size_t>& positions, const std::vector<int32_t>& list,
                             size_t steps, std::vector<float>& output, User_message_output& notices,
                             const First_error& error)
{
    for (size_t row = share.first; row < share.first + share.count && !error.failed(); ++row) {
        if (positions[row] != station_not_found) continue;
        std::fill_n(output.begin() + static_cast<std::ptrdiff_t>(row * steps), steps, missing_station_value);
        notices.output(Notification_message(
            "Requested feature with id " + std::to_string(list[row]) +
            " was not found in the timeseries file. Please check the list of requested ids."));
    }
}

// The located entries of the share by position, so that those in a block
// are found by two binary searches.
std::vector<Located> located_by_position(Share share, const std::vector<size_t>& positions)
{
    std::vector<Located> located;
    for (size_t row = share.first; row < share.first + share.count; ++row)
        if (positions[row] != station_not_found) located.push_back({positions[row], row});
    std::sort(located.begin(), located.end(),
              [](const Located& a, const Located& b) { return a.position < b.position; });
    return located;
}

// The library allocates and frees buffers of about a chunk's size, several
// megabytes, for every chunk it decompresses. glibc's thresholds, which
// adapt to the sizes freed, keep missing them: the top of the heap is given
// back and every chunk's buffers are mapped afresh and zeroed by the
// kernel, which cost more than a tenth of the run. Kept in the heap (glibc's
// largest threshold), with room to keep them when freed, they are reused.
void keep_chunk_buffers()
{
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

// Values are read in the variable's own type, as stored: the markers are
// compared with them exactly.
template <typename Value>
void read_block(int ncid, int varid, const Series_layout& layout, const Series_block& block, Value* buffer)
{
    const size_t start[2] = {block.first_row, block.first_column};
    const size_t count[2] = {block.rows, block.columns};
    call_netcdf_naming(layout.path, Common::variable_subject(layout.variable, layout.path), nc_get_vara, ncid, varid,
                       start, count, static_cast<void*>(buffer));
}

// Copies the values of the located stations that lie in the block from the
// block's buffer into their rows of the extract, each through convert.
template <typename Value, typename Convert>
void copy_block(const Series_layout& layout, const Series_block& block, const Value* buffer,
                const std::vector<Located>& located, float* output, Convert convert)
{
    const size_t first = layout.station_major ? block.first_row : block.first_column;
    const size_t last = first + (layout.station_major ? block.rows : block.columns);
    const auto begin = std::lower_bound(located.begin(), located.end(), first,
                                        [](const Located& entry, size_t at) { return entry.position < at; });
    const auto end = std::lower_bound(begin, located.end(), last,
                                      [](const Located& entry, size_t at) { return entry.position < at; });
    const size_t steps = layout.steps;
    if (layout.station_major) {
        for (auto entry = begin; entry != end; ++entry) {
            const Value* series = buffer + (entry->position - first) * block.columns;
            std::transform(series, series + block.columns, output + entry->row * steps + block.first_column, convert);
        }
        return;
    }
    // A step at a time: the stations' values of one step lie in one row of
    // the buffer, in the order of their positions.
    for (size_t t = 0; t < block.rows; ++t) {
        const Value* step = buffer + t * block.columns;
        float* target = output + block.first_row + t;
        for (auto entry = begin; entry != end; ++entry)
            target[entry->row * steps] = convert(step[entry->position - first]);
    }
}

// The extraction proper, with the values of the blocks read as Value and
// each extracted value converted to the float it stands for.
struct Extraction {
    int ncid;
    int varid;
    const Series_layout& layout;
    const std::vector<Series_block>& blocks;
    const std::vector<size_t>& positions;
    const std::vector<int32_t>& list;
    User_message_output& notices;
    std::vector<float>& output;

    template <typename Value, typename Convert>
    void run(Convert convert) const
    {
        const size_t n = list.size();
        const size_t steps = layout.steps;
        size_t largest = 0;
        for (const Series_block& block : blocks) largest = std::max(largest, block.rows * block.columns);
        // Filled by each read before it is used, so it is left uninitialised.
        std::unique_ptr<Value[]> buffer;
        if (largest != 0)
            Common::name_allocation_failure(layout.variable, layout.path, [&] { buffer.reset(new Value[largest]); });
        if (!blocks.empty()) keep_chunk_buffers();
        First_error error;

        // The thread that does not read waits for each read on a barrier that
        // sleeps: an OpenMP barrier spins, and a chunk takes many milliseconds
        // to read, so it would burn a tenth of the run's time.
        std::optional<std::barrier<>> handoff;
#pragma omp parallel
        {
#pragma omp single
            handoff.emplace(omp_get_num_threads());
            const Share share = share_of(n, static_cast<size_t>(omp_get_thread_num()),
                                         static_cast<size_t>(omp_get_num_threads()));
            std::vector<Located> located;
            try {
                report_missing_stations(share, positions, list, steps, output, notices, error);
                located = located_by_position(share, positions);
            } catch (...) {
                error.keep();
            }
            for (const Series_block& block : blocks) {
                // The buffer is read into only once every thread has copied out
                // of the block before. The starting thread reads every block:
                // the library's buffers then come and go in one malloc arena.
                handoff->arrive_and_wait();
                if (omp_get_thread_num() == 0 && !error.failed()) {
                    try {
                        read_block(ncid, varid, layout, block, buffer.get());
                    } catch (...) {
                        error.keep();
                    }
                }
                handoff->arrive_and_wait();
                if (error.failed()) continue;
                // A value may be refused as it is converted.
                try {
                    copy_block(layout, block, buffer.get(), located, output.data(), convert);
                } catch (...) {
                    error.keep();
                }
            }
        }
        error.rethrow();
    }
};

}  // namespace

Series_layout inspect_series(int ncid, int varid, const std::string& variable, const std::string& path,
                             size_t stations, size_t steps)
{
    const std::string subject = Common::variable_subject(variable, path);
    int dimension_count = 0;
    call_netcdf_naming(path, subject, nc_inq_varndims, ncid, varid, &dimension_count);
    std::vector<int> dimensions(static_cast<size_t>(std::max(dimension_count, 0)));
    call_netcdf_naming(path, subject, nc_inq_vardimid, ncid, varid, dimensions.data());
    std::vector<std::string> names;
    for (const int dimension : dimensions) names.push_back(dimension_name(ncid, dimension, path, subject));

    Series_layout layout;
    layout.stations = stations;
    layout.steps = steps;
    layout.variable = variable;
    layout.path = path;
    if (names == std::vector<std::string>{"feature_id", "time"})
        layout.station_major = true;
    else if (names == std::vector<std::string>{"time", "feature_id"})
        layout.station_major = false;
    else {
        std::string shown;
        for (const std::string& dimension : names) shown += (shown.empty() ? "" : ", ") + dimension;
        throw Error_message("Variable \"" + variable + "\" lies over (" + shown +
                            "); expected (feature_id, time) or (time, feature_id)");
    }
    if (stations != 0 && steps > std::numeric_limits<size_t>::max() / sizeof(float) / stations)
        throw Error_message("Variable \"" + variable + "\" is too large to be read");
    layout.packing = Variable_packing::read(ncid, varid, variable, path);
    // Values are read in their own type: as many 8-byte values as floats
    // would make a buffer twice the size.
    size_t value_share = 1;
    layout.packing.with_stored_type([&](auto zero) { value_share = std::max<size_t>(1, sizeof zero / sizeof(float)); });

    const size_t outer = layout.station_major ? stations : steps;
    const size_t inner = layout.station_major ? steps : stations;
    int storage = NC_CONTIGUOUS;
    std::vector<size_t> chunks(2, 0);
    call_netcdf_naming(path, subject, nc_inq_var_chunking, ncid, varid, &storage, chunks.data());
    if (storage == NC_CHUNKED && chunks[0] > 0 && chunks[1] > 0) {
        layout.slab_rows = chunks[0];
        layout.chunk_columns = chunks[1];
        layout.block_chunks = std::max<size_t>(1, block_values / value_share / chunks[0] / chunks[1]);
    } else {
        layout.slab_rows = std::max<size_t>(1, contiguous_slab_values / value_share / std::max<size_t>(inner, 1));
        layout.chunk_columns = inner;
    }
    layout.slab_rows = std::min(layout.slab_rows, std::max<size_t>(outer, 1));
    layout.chunk_columns = std::clamp<size_t>(layout.chunk_columns, 1, std::max<size_t>(inner, 1));
    return layout;
}

std::vector<size_t> locate_stations(int ncid, int id_varid, size_t stations, const std::vector<int32_t>& list)
{
    // The list is indexed, not the input, so memory follows the list. Equal
    // listed ids share the entry of the first of them, which takes the
    // position of the first equal input id.
    const Common::Station_index index(list);
    std::vector<size_t> first(list.size(), station_not_found);
    size_t unresolved = 0;
    for (size_t i = 0; i < list.size(); ++i)
        if (index.find(list[i]) == static_cast<std::int64_t>(i)) ++unresolved;
    std::vector<int32_t> piece(std::min(stations, id_piece_length));
    for (size_t start = 0; start < stations && unresolved > 0; start += piece.size()) {
        size_t count = std::min(piece.size(), stations - start);
        call_netcdf<Netcdf_error_text::library_text>(nc_get_vara_int, ncid, id_varid, &start, &count, piece.data());
        for (size_t j = 0; j < count; ++j) {
            const std::int64_t entry = index.find(piece[j]);
            if (entry < 0 || first[static_cast<size_t>(entry)] != station_not_found) continue;
            first[static_cast<size_t>(entry)] = start + j;
            --unresolved;
        }
    }
    std::vector<size_t> positions;
    positions.reserve(list.size());
    for (const int32_t id : list) positions.push_back(first[static_cast<size_t>(index.find(id))]);
    return positions;
}

std::vector<Series_block> needed_blocks(const Series_layout& layout, const std::vector<size_t>& positions)
{
    const size_t outer = layout.station_major ? layout.stations : layout.steps;
    const size_t inner = layout.station_major ? layout.steps : layout.stations;
    const size_t rows = layout.slab_rows, columns = layout.chunk_columns;
    // The chunks along "feature_id" that hold a located station, in order,
    // each once: no more than the list has entries, however many chunks the
    // file declares.
    std::vector<size_t> station_chunks;
    station_chunks.reserve(positions.size());
    for (const size_t position : positions)
        if (position != station_not_found)
            station_chunks.push_back(position / (layout.station_major ? rows : columns));
    std::sort(station_chunks.begin(), station_chunks.end());
    station_chunks.erase(std::unique(station_chunks.begin(), station_chunks.end()), station_chunks.end());
    if (station_chunks.empty()) return {};

    // Every step of a needed station is read: every row of chunks along
    // time, or every chunk across it. Each row is read in runs of at most
    // block_chunks neighbouring needed chunks.
    const auto chunk_count = [](size_t length, size_t per_chunk) {
        return length == 0 ? 0 : (length - 1) / per_chunk + 1;
    };
    const size_t bands = layout.station_major ? station_chunks.size() : chunk_count(outer, rows);
    const size_t across = layout.station_major ? chunk_count(inner, columns) : station_chunks.size();
    // The index of the i-th needed band, or of the i-th needed chunk across.
    const auto band_at = [&](size_t i) { return layout.station_major ? station_chunks[i] : i; };
    const auto chunk_at = [&](size_t i) { return layout.station_major ? i : station_chunks[i]; };
    std::vector<Series_block> blocks;
    for (size_t b = 0; b < bands; ++b) {
        const size_t first_row = band_at(b) * rows;
        for (size_t at = 0; at < across;) {
            size_t run = 1;
            while (run < layout.block_chunks && at + run < across && chunk_at(at + run) == chunk_at(at) + run) ++run;
            const size_t first_column = chunk_at(at) * columns;
            blocks.push_back({first_row, std::min(rows, outer - first_row), first_column,
                              std::min(run * columns, inner - first_column)});
            at += run;
        }
    }
    return blocks;
}

std::vector<float> extract_stations(int ncid, int varid, const Series_layout& layout,
                                    const std::vector<size_t>& positions, const std::vector<int32_t>& list,
                                    User_message_output& notices)
{
    const size_t n = list.size();
    const size_t steps = layout.steps;
    if (positions.size() != n)
        throw Error_message("The look-up gave " + std::to_string(positions.size()) + " positions for " +
                            std::to_string(n) + " listed ids");
    if (n != 0 && steps > std::numeric_limits<size_t>::max() / sizeof(float) / n)
        throw Error_message("The extract of " + std::to_string(n) + " stations is too large");

    std::vector<float> output = Common::name_allocation_failure(
        layout.variable, layout.path, [&] { return std::vector<float>(n * steps); });
    // The blocks are as many as the needed chunks along "feature_id" times
    // the chunks along time, and a file may cut its time very finely.
    const std::vector<Series_block> blocks = Common::name_allocation_failure(
        layout.variable, layout.path, [&] { return needed_blocks(layout, positions); });
    const Extraction work{ncid, varid, layout, blocks, positions, list, notices, output};
    // A float variable that is not packed, the usual one, costs a comparison
    // with its markers per value on top of the copy.
    const Variable_packing& packing = layout.packing;
    packing.with_stored_type([&](auto zero) {
        using Stored = decltype(zero);
        work.run<Stored>([&packing](Stored stored) { return packing.meaning(stored, missing_station_value); });
    });
    return output;
}
