#include "programs/gaugepick/station_extraction.h"

#include "foundation/allocation_failure.h"
#include "foundation/station_index.h"
#include "streamflow/call_netcdf.h"

#include <netcdf.h>
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <string>

namespace {

// The input's ids are read this many at a time.
constexpr size_t id_piece_length = size_t{1} << 20;

// Where no chunking says how to cut the variable, slabs of about this many
// values keep the buffer small without many small reads.
constexpr size_t contiguous_slab_values = size_t{16} << 20;

std::string dimension_name(int ncid, int dimension)
{
    char name[NC_MAX_NAME + 1] = {};
    call_netcdf<Netcdf_error_text::library_text>(nc_inq_dimname, ncid, dimension, name);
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

}  // namespace

Series_layout inspect_series(int ncid, int varid, const std::string& variable, const std::string& path,
                             size_t stations, size_t steps)
{
    int dimension_count = 0;
    call_netcdf<Netcdf_error_text::library_text>(nc_inq_varndims, ncid, varid, &dimension_count);
    std::vector<int> dimensions(static_cast<size_t>(std::max(dimension_count, 0)));
    call_netcdf<Netcdf_error_text::library_text>(nc_inq_vardimid, ncid, varid, dimensions.data());
    std::vector<std::string> names;
    for (const int dimension : dimensions) names.push_back(dimension_name(ncid, dimension));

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

    const size_t outer = layout.station_major ? stations : steps;
    const size_t inner = layout.station_major ? steps : stations;
    int storage = NC_CONTIGUOUS;
    std::vector<size_t> chunks(2, 0);
    call_netcdf<Netcdf_error_text::library_text>(nc_inq_var_chunking, ncid, varid, &storage, chunks.data());
    if (storage == NC_CHUNKED && chunks[0] > 0) {
        layout.slab_rows = chunks[0];
        // Room for a couple of chunks, so each one read is decompressed
        // into the cache once and copied out, whatever the default.
        const size_t chunk_bytes = chunks[0] * std::max<size_t>(chunks[1], 1) * sizeof(float);
        size_t cache = 0, slots = 0;
        float preemption = 0;
        call_netcdf<Netcdf_error_text::library_text>(nc_get_var_chunk_cache, ncid, varid, &cache, &slots,
                                                     &preemption);
        if (cache < 2 * chunk_bytes)
            call_netcdf<Netcdf_error_text::library_text>(nc_set_var_chunk_cache, ncid, varid, 2 * chunk_bytes,
                                                         slots, preemption);
    } else
        layout.slab_rows = std::max<size_t>(1, contiguous_slab_values / std::max<size_t>(inner, 1));
    layout.slab_rows = std::min(layout.slab_rows, std::max<size_t>(outer, 1));
    return layout;
}

std::vector<size_t> locate_stations(int ncid, int id_varid, size_t stations, const std::vector<int32_t>& list)
{
    // The list is indexed, not the input, so memory follows the list. Equal
    // listed ids share the entry of the first of them, which takes the
    // position of the first equal input id.
    const Station_index index(list);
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

std::vector<float> extract_stations(int ncid, int varid, const Series_layout& layout,
                                    const std::vector<size_t>& position, const std::vector<int32_t>& list,
                                    User_message_output& notices)
{
    const size_t n = list.size();
    const size_t steps = layout.steps;
    const size_t stations = layout.stations;
    if (position.size() != n)
        throw Error_message("The look-up gave " + std::to_string(position.size()) + " positions for " +
                            std::to_string(n) + " listed ids");
    if (n != 0 && steps > std::numeric_limits<size_t>::max() / sizeof(float) / n)
        throw Error_message("The extract of " + std::to_string(n) + " stations is too large");

    std::vector<float> output = Common::name_allocation_failure(
        layout.variable, layout.path, [&] { return std::vector<float>(n * steps); });
    const size_t outer = layout.station_major ? stations : steps;
    const size_t inner = layout.station_major ? steps : stations;
    const size_t slab_count = outer == 0 ? 0 : (outer + layout.slab_rows - 1) / layout.slab_rows;
    std::vector<char> slab_needed(slab_count, 0);
    // Filled by each read before it is used, so it is left uninitialised:
    // zeroing the slab of a national file would touch some 260 MB for
    // nothing.
    std::unique_ptr<float[]> slab;
    First_error error;

    const long long list_length = static_cast<long long>(n);
#pragma omp parallel
    {
#pragma omp for schedule(static)
        for (long long i = 0; i < list_length; ++i) {
            if (error.failed()) continue;
            try {
                const size_t row = static_cast<size_t>(i);
                if (position[row] != station_not_found) continue;
                std::fill_n(output.begin() + static_cast<std::ptrdiff_t>(row * steps), steps,
                            missing_station_value);
                notices.output(Notification_message(
                    "Requested feature with id " + std::to_string(list[row]) +
                    " was not found in the timeseries file. Please check the list of requested ids."));
            } catch (...) {
                error.keep();
            }
        }

#pragma omp single
        {
            try {
                for (size_t row = 0; row < n; ++row) {
                    if (position[row] == station_not_found) continue;
                    if (layout.station_major)
                        slab_needed[position[row] / layout.slab_rows] = 1;
                    else
                        std::fill(slab_needed.begin(), slab_needed.end(), 1);
                }
                if (std::find(slab_needed.begin(), slab_needed.end(), 1) != slab_needed.end())
                    Common::name_allocation_failure(layout.variable, layout.path, [&] {
                        slab.reset(new float[layout.slab_rows * inner]);
                    });
            } catch (...) {
                error.keep();
            }
        }

        for (size_t s = 0; s < slab_count; ++s) {
            const size_t first = s * layout.slab_rows;
            const size_t rows = std::min(layout.slab_rows, outer - first);
#pragma omp single
            {
                if (!error.failed() && slab_needed[s]) {
                    try {
                        const size_t start[2] = {first, 0};
                        const size_t count[2] = {rows, inner};
                        call_netcdf<Netcdf_error_text::library_text>(nc_get_vara_float, ncid, varid, start,
                                                                     count, slab.get());
                    } catch (...) {
                        error.keep();
                    }
                }
            }
#pragma omp for schedule(static)
            for (long long i = 0; i < list_length; ++i) {
                const size_t row = static_cast<size_t>(i);
                const size_t k = position[row];
                if (error.failed() || !slab_needed[s] || k == station_not_found) continue;
                float* target = output.data() + row * steps;
                if (layout.station_major) {
                    if (k < first || k >= first + rows) continue;
                    const float* source = slab.get() + (k - first) * steps;
                    std::copy(source, source + steps, target);
                } else {
                    for (size_t t = 0; t < rows; ++t) target[first + t] = slab[t * stations + k];
                }
            }
        }
    }
    error.rethrow();
    return output;
}
