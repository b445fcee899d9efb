/*
 * Works out how a variable is cut into pieces of whole rows along its first dimension and sizes a
 * chunk cache to match. The constructor fixes two numbers, the values in one row (all dimensions
 * after the first) and the rows in a piece; pieces() cuts the first dimension by them.
 * variable_slabs reads the dimension lengths and, for netCDF-4 files only, the chunking from an
 * open file, then builds the Slabs. cache_one_chunk is separate and is meant for the same
 * variable, so that the chunks a piece covers pass through a cache that holds one chunk.
 */
#include "programs/varsqueeze/slabs.h"

#include "foundation/user_message.h"
#include "netcdf_access/call_netcdf.h"

#include <netcdf.h>

#include <algorithm>
#include <limits>

namespace {

// 2^19 = 524288 values: the piece size aimed for before rounding to whole chunks.
constexpr size_t slab_elements = size_t(1) << 19;

}  // namespace

Slabs::Slabs(std::vector<size_t> lengths, int storage, const std::vector<size_t>& chunk_sizes)
    : m_lengths(std::move(lengths))
{
    if (m_lengths.empty()) {
        m_rows = 1;
        return;
    }
    // elements is only the overflow check; a length of 0 skips the division and leaves the product
    // 0.
    size_t elements = m_lengths[0];
    for (size_t d = 1; d < m_lengths.size(); ++d) {
        const size_t length = m_lengths[d];
        if (length != 0 && elements > std::numeric_limits<size_t>::max() / length)
            throw Error_message("A variable has more elements than can be counted");
        elements *= length;
        m_row_elements *= length;
    }
    // A 0 anywhere leaves m_rows at 0: largest() gives 0 and pieces() gives none.
    if (m_row_elements == 0 || m_lengths[0] == 0) return;
    // Only the chunk depth along the first dimension counts; a contiguous or compact variable, or
    // a chunk size of 0, counts as depth 1.
    const size_t depth =
        storage == NC_CHUNKED && !chunk_sizes.empty() && chunk_sizes[0] > 0 ? chunk_sizes[0] : size_t(1);
    const size_t rows_wanted = std::max<size_t>(1, slab_elements / m_row_elements);
    // Rows are rounded down to whole chunks, but never below one chunk, then capped at the length.
    // Example: 700001 rows of 3 values in chunks 70000 deep: 524288 / 3 = 174762 rows wanted,
    // 174762 / 70000 = 2 chunks, so 140000 rows per piece.
    m_rows = std::min(m_lengths[0], std::max<size_t>(1, rows_wanted / depth) * depth);
}

std::vector<Slab> Slabs::pieces() const
{
    std::vector<Slab> result;
    if (m_lengths.empty()) {
        // A scalar is one piece with empty start and count, read as one value.
        result.push_back(Slab{{}, {}, 1});
        return result;
    }
    if (m_rows == 0) return result;
    for (size_t row = 0; row < m_lengths[0]; row += m_rows) {
        Slab slab;
        slab.start.assign(m_lengths.size(), 0);
        slab.count = m_lengths;
        slab.start[0] = row;
        // The last piece takes what remains: in the example above, five pieces of 140000 rows and
        // one of a single row.
        slab.count[0] = std::min(m_rows, m_lengths[0] - row);
        slab.elements = slab.count[0] * m_row_elements;
        result.push_back(std::move(slab));
    }
    return result;
}

Slabs variable_slabs(int ncid, int varid)
{
    int dimension_count = 0;
    call_netcdf(nc_inq_varndims, ncid, varid, &dimension_count);
    std::vector<int> dimensions(static_cast<size_t>(dimension_count));
    call_netcdf(nc_inq_vardimid, ncid, varid, dimensions.data());
    std::vector<size_t> lengths;
    for (const int dimension : dimensions) {
        size_t length = 0;
        call_netcdf(nc_inq_dimlen, ncid, dimension, &length);
        lengths.push_back(length);
    }
    // Classic, 64-bit-offset and 64-bit-data files have no chunking to ask about, so they stay
    // contiguous and get depth 1; a scalar is not asked either.
    int storage = NC_CONTIGUOUS;
    std::vector<size_t> chunk_sizes(lengths.size());
    int format = 0;
    call_netcdf(nc_inq_format, ncid, &format);
    if (!lengths.empty() && (format == NC_FORMAT_NETCDF4 || format == NC_FORMAT_NETCDF4_CLASSIC))
        call_netcdf(nc_inq_var_chunking, ncid, varid, &storage, chunk_sizes.data());
    return Slabs(std::move(lengths), storage, chunk_sizes);
}

void cache_one_chunk(int ncid, int varid)
{
    int format = 0;
    call_netcdf(nc_inq_format, ncid, &format);
    if (format != NC_FORMAT_NETCDF4 && format != NC_FORMAT_NETCDF4_CLASSIC) return;
    int dimension_count = 0;
    call_netcdf(nc_inq_varndims, ncid, varid, &dimension_count);
    if (dimension_count == 0) return;
    int storage = NC_CONTIGUOUS;
    std::vector<size_t> chunk_sizes(static_cast<size_t>(dimension_count));
    call_netcdf(nc_inq_var_chunking, ncid, varid, &storage, chunk_sizes.data());
    if (storage != NC_CHUNKED) return;
    nc_type type = NC_NAT;
    call_netcdf(nc_inq_vartype, ncid, varid, &type);
    size_t bytes = 0;
    // The null name asks only for the size in bytes of the element type.
    call_netcdf(nc_inq_type, ncid, type, static_cast<char*>(nullptr), &bytes);
    // One chunk's bytes: for example, 4-byte ints in chunks of 70000 by 2 take 560000 bytes.
    for (const size_t length : chunk_sizes) bytes *= length;
    size_t size = 0, slots = 0;
    float preemption = 0;
    call_netcdf(nc_get_var_chunk_cache, ncid, varid, &size, &slots, &preemption);
    // Only the size changes; the slot count and preemption are put back as read.
    call_netcdf(nc_set_var_chunk_cache, ncid, varid, bytes, slots, preemption);
}
