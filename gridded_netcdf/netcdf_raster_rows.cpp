// Reading raster rows in unpacked units through the row cache, and writing
// rows packed and rounded while the running extremes are tracked.
//
// The row cache holds one block of whole rows of one time step, aligned to
// the row extent of the variable's chunks (or to a height the reader
// chooses), read with one hyperslab call. Blocks of one height never overlap,
// so a block is replaced only when a row of another block is asked for.
// Only the library calls hold the file's data mutex.
#include "foundation/string_utilities.h"
#include "gridded_netcdf/netcdf_raster_file.h"

#include "gridded_netcdf/data_type.h"
#include "gridded_netcdf/running_extremes.h"

#include <netcdf_filter.h>

#include <algorithm>
#include <cstddef>
#include <cmath>
#include <limits>
#include <mutex>
#include <type_traits>

namespace {

// Maps a C++ element type to its netCDF external type code at compile time. read_stored_rows and
// write_stored_rows compare that code with the variable's stored type. Signed char maps to NC_BYTE
// and unsigned char to NC_UBYTE, matching how the library's typed calls pair them.
template <typename T>
constexpr int netcdf_type_of()
{
    if constexpr (std::is_same_v<T, signed char>) return NC_BYTE;
    if constexpr (std::is_same_v<T, short>) return NC_SHORT;
    if constexpr (std::is_same_v<T, int>) return NC_INT;
    if constexpr (std::is_same_v<T, unsigned char>) return NC_UBYTE;
    if constexpr (std::is_same_v<T, unsigned short>) return NC_USHORT;
    if constexpr (std::is_same_v<T, unsigned int>) return NC_UINT;
    if constexpr (std::is_same_v<T, float>) return NC_FLOAT;
    if constexpr (std::is_same_v<T, double>) return NC_DOUBLE;
}

}  // namespace

// Queries the variable's storage layout and sets whether read_row goes through the row cache.
// Buffering starts on for chunked storage and is dropped when a chunk holds a single row. For
// example, chunk sizes {1, 64, 64} keep buffering on, while {1, 1, 500} turn it off.
void Netcdf_raster_file::determine_chunking_behavior()
{
    Common::traced("Netcdf_raster_file::determine_chunking_behavior", [&] {
        // nc_inq_var_chunking writes one extent per dimension, so the vector must already hold
        // number_of_dimensions entries before the call.
        chunk_sizes.assign(static_cast<std::size_t>(number_of_dimensions), 0);
        int storage = 0;
        call_netcdf_function(nc_inq_var_chunking, variable_id, &storage, chunk_sizes.data());
        chunked = storage == NC_CHUNKED;
        buffered_reading = chunked;
        if (!chunked) return;
        // This check runs only after the early return for contiguous storage, so a contiguous
        // variable may keep zeros here without being rejected.
        if (std::find(chunk_sizes.begin(), chunk_sizes.end(), std::size_t{0}) != chunk_sizes.end())
            throw Error_message("Corrupted chunk information found for variable \"" + variable_name + "\" in " +
                                Common::readable_path(data_file_pathname));
        // A block of a single row saves nothing over reading the row itself.
        const bool single_row = number_of_dimensions == 3 ? chunk_sizes[0] == 1 && chunk_sizes[1] == 1
                                                          : chunk_sizes[0] == 1;
        if (single_row) buffered_reading = false;
    });
}

// Works out the new cache height and shape, then commits them only if nothing changes or nothing
// is cached yet. For a chunked variable, a height below twice the chunk height is ignored: with
// chunk height 64, rows 100 keeps 64, while rows 128 becomes 128. A request of 0 also changes
// nothing when the variable is chunked. For an unchunked variable, 0 turns the cache off, and any
// other height builds a one-step, full-width block shape.
void Netcdf_raster_file::set_read_buffer_rows(unsigned long rows)
{
    Common::traced("Netcdf_raster_file::set_read_buffer_rows", [&] {
        bool new_buffered_reading = buffered_reading;
        std::vector<std::size_t> new_chunk_sizes = chunk_sizes;
        // This indexes the row dimension in chunk_sizes, and read_row uses the same index for
        // buffered_start.
        const auto y = static_cast<std::size_t>(y_chunk_index());
        if (chunked && chunk_sizes.size() > y) {
            // Only a height spanning at least two chunks saves reads.
            if (rows >= 2 * chunk_sizes[y]) {
                new_chunk_sizes[y] = rows;
                new_buffered_reading = true;
            }
        } else if (rows == 0) {
            new_buffered_reading = false;
            new_chunk_sizes.clear();
        } else {
            const auto columns = static_cast<std::size_t>(get_number_of_columns());
            new_chunk_sizes = number_of_dimensions == 3 ? std::vector<std::size_t>{1, rows, columns}
                                                        : std::vector<std::size_t>{rows, columns};
            new_buffered_reading = true;
        }
        // Comparing whole vectors lets a repeated request with the same height pass even while
        // rows are cached.
        const bool changes = new_buffered_reading != buffered_reading || new_chunk_sizes != chunk_sizes;
        // A cached block cut to the old height would be served by position
        // under the new one.
        if (changes && !buffered_rows.empty())
            throw Error_message("The row cache height of netcdf file " + Common::quoted_path(data_file_pathname) +
                                " cannot change after rows have been cached");
        // Nothing is assigned before the check, so a call that throws leaves the previous height
        // and mode in place.
        buffered_reading = new_buffered_reading;
        chunk_sizes = std::move(new_chunk_sizes);
    });
}

// Aligns the requested row down to the start of its block and clips the block at the grid's last
// row. With height 64 and row 150, first is 128 and last is 191. On a grid of 170 rows, last
// becomes 169. In every fallback case, first and last both stay equal to row, which makes the
// block a single row.
void Netcdf_raster_file::calculate_chunk_row_limits(int row, int& first, int& last)
{
    first = row;
    last = row;
    if (!buffered_reading || chunk_sizes.empty() || (number_of_dimensions != 2 && number_of_dimensions != 3)) return;
    const auto y = static_cast<std::size_t>(y_chunk_index());
    if (chunk_sizes.size() <= y) return;
    const int height = static_cast<int>(chunk_sizes[y]);
    if (height <= 0) return;
    first = height * (row / height);
    last = std::min(first + height - 1, get_number_of_rows() - 1);
}

// Reports a hit only when the cached block covers the time step, the row, and the grid's full
// column range. Ranges are inclusive: a start of 128 with a count of 64 covers rows 128 to 191.
bool Netcdf_raster_file::row_in_cache(int time, int row)
{
    if (!buffered_reading || buffered_start.empty() || buffered_count.empty()) return false;
    const auto within = [&](std::size_t index, long long value) {
        const auto start = static_cast<long long>(buffered_start[index]);
        return value >= start && value <= start + static_cast<long long>(buffered_count[index]) - 1;
    };
    // The rank of the cached block, not number_of_dimensions, decides the layout here. A two-entry
    // block holds time step 0 only.
    const bool three = buffered_start.size() == 3;
    const bool time_held = three ? within(0, time) : time == 0;
    const std::size_t y = three ? 1 : 0;
    const std::size_t x = y + 1;
    const long long first_column = static_cast<long long>(buffered_start[x]);
    const long long last_column = first_column + static_cast<long long>(buffered_count[x]) - 1;
    return time_held && within(y, row) && first_column <= 0 && last_column >= get_number_of_columns() - 1;
}

// Empty start and count vectors make row_in_cache miss. An empty buffered_rows lets
// set_read_buffer_rows change the height again.
void Netcdf_raster_file::clear_buffered_rows()
{
    buffered_rows.clear();
    buffered_start.clear();
    buffered_count.clear();
}

// When number_of_times is zero or negative, only the lower bound is checked, so any non-negative
// time passes.
void Netcdf_raster_file::check_time_index(int time) const
{
    if (time < 0 || (number_of_times > 0 && time >= number_of_times))
        throw Error_message("Invalid hour \"" + std::to_string(time) + "\" requested from netcdf file " +
                            Common::quoted_path(data_file_pathname));
}

void Netcdf_raster_file::check_row_index(int row) const
{
    if (row < 0 || row >= get_number_of_rows())
        throw Error_message("Invalid row \"" + std::to_string(row) + "\" requested from netcdf file " +
                            Common::quoted_path(data_file_pathname));
}

// Both ends are validated before their order is checked. first equal to last is accepted as a band
// of one row.
void Netcdf_raster_file::check_row_range(int time, int first, int last) const
{
    check_is_open();
    check_time_index(time);
    check_row_index(first);
    check_row_index(last);
    if (last < first)
        throw Error_message("Stop row \"" + std::to_string(last) + "\" must be greater then start row \"" +
                            std::to_string(first) + "\" requested for netcdf file " +
                            Common::quoted_path(data_file_pathname));
}

// Throws unless the variable's stored type code equals netcdf_type. On a mismatch, both type names
// are looked up only to build the message. NC_MAX_NAME + 1 leaves room for the longest name plus
// its terminator.
void Netcdf_raster_file::check_stored_type(int netcdf_type) const
{
    int type = 0;
    call_netcdf_function(nc_inq_vartype, variable_id, &type);
    if (type == netcdf_type) return;
    const auto name_of = [&](int code) {
        char name[NC_MAX_NAME + 1] = "";
        call_netcdf_function(nc_inq_type, code, &name[0], static_cast<std::size_t*>(nullptr));
        return std::string(name);
    };
    throw Error_message("Values of type " + name_of(netcdf_type) + " cannot hold variable \"" + variable_name +
                        "\" of type " + name_of(type) + " in netcdf file " + Common::quoted_path(data_file_pathname));
}

// Fills values with one row in unpacked units, replacing its contents on both paths. Without
// buffering, the row is read directly as doubles and then unpacked. With buffering, the row's
// aligned block is loaded on a miss, and the row is copied out of the cache.
void Netcdf_raster_file::read_row(int time, int row, std::vector<double>& values)
{
    Common::traced("Netcdf_raster_file::read_row", [&] {
        check_is_open();
        check_time_index(time);
        check_row_index(row);
        const auto columns = static_cast<std::size_t>(get_number_of_columns());
        if (!buffered_reading) {
            values.resize(columns);
            // start and count are laid out as (time, y, x). Passing a pointer to element 1 drops
            // the time entry for a two-dimensional variable.
            const std::size_t start[3] = {static_cast<std::size_t>(time), static_cast<std::size_t>(row), 0};
            const std::size_t count[3] = {1, 1, columns};
            // A (y, x) variable is addressed without the time index.
            const std::size_t offset = number_of_dimensions == 3 ? 0 : 1;
            {
                // The lock covers only the library read; unpacking runs after the mutex is
                // released.
                std::lock_guard<std::mutex> lock(data_mutex);
                call_netcdf_function(nc_get_vara_double, variable_id, &start[offset], &count[offset], values.data());
            }
            unpack_data(scale_factor, add_offset, no_data_value, values);
            return;
        }
        int first = 0;
        int last = 0;
        calculate_chunk_row_limits(row, first, last);
        // read_rows resizes buffered_rows only after a successful read. start and count are
        // updated after it returns, so a failed read leaves the old block and its bounds
        // consistent.
        if (!row_in_cache(time, row)) {
            read_rows(time, first, last, buffered_rows);
            const auto block = static_cast<std::size_t>(last - first + 1);
            if (number_of_dimensions == 3) {
                buffered_start = {static_cast<std::size_t>(time), static_cast<std::size_t>(first), 0};
                buffered_count = {1, block, columns};
            } else {
                buffered_start = {static_cast<std::size_t>(first), 0};
                buffered_count = {block, columns};
            }
        }
        // The row is located by its offset from the block's first row: row 150 in a block starting
        // at 128 is element 22.
        const std::size_t first_cached = buffered_start[static_cast<std::size_t>(y_chunk_index())];
        values = buffered_rows[static_cast<std::size_t>(row) - first_cached];
    });
}

std::vector<double> Netcdf_raster_file::read_row(int time, int row)
{
    std::vector<double> values;
    read_row(time, row, values);
    return values;
}

// Reads rows first through last of one time step as a single hyperslab into a flat row-major band,
// then splits the band into rows. For example, 3 rows of 4 columns give row k elements 4k through
// 4k+3. Float variables go through float_band and are unpacked row by row after widening. Other
// types are read as doubles into read_band and unpacked as a whole band.
void Netcdf_raster_file::read_rows(int time, int first, int last, std::vector<std::vector<double>>& rows)
{
    Common::traced("Netcdf_raster_file::read_rows", [&] {
        check_row_range(time, first, last);
        // check_row_range has already guaranteed last >= first, so this count is at least 1.
        const auto count_rows = static_cast<std::size_t>(last - first + 1);
        const auto columns = static_cast<std::size_t>(get_number_of_columns());
        int type = 0;
        call_netcdf_function(nc_inq_vartype, variable_id, &type);
        // Floats are read as they are stored and widened here, as exactly as
        // the library widens them, but without the buffer of a band's size
        // it would allocate for that on every read.
        const bool floats = type == NC_FLOAT;
        if (floats) {
            read_float_band(time, first, count_rows);
        } else {
            read_band.resize(count_rows * columns);
            const std::size_t start[3] = {static_cast<std::size_t>(time), static_cast<std::size_t>(first), 0};
            const std::size_t count[3] = {1, count_rows, columns};
            const std::size_t offset = number_of_dimensions == 3 ? 0 : 1;
            {
                std::lock_guard<std::mutex> lock(data_mutex);
                call_netcdf_function(nc_get_vara_double, variable_id, &start[offset], &count[offset], read_band.data());
            }
            unpack_data(scale_factor, add_offset, no_data_value, read_band);
        }
        // Only a successful read replaces what the caller (or the cache)
        // holds; rows it passes in keep their storage.
        rows.resize(count_rows);
        for (std::size_t k = 0; k < count_rows; ++k) {
            const auto from = static_cast<std::ptrdiff_t>(k * columns),
                       to = from + static_cast<std::ptrdiff_t>(columns);
            if (floats) {
                rows[k].assign(float_band.begin() + from, float_band.begin() + to);
                unpack_data(scale_factor, add_offset, no_data_value, rows[k]);
            } else {
                rows[k].assign(read_band.begin() + from, read_band.begin() + to);
            }
        }
    });
}

// Returns rows exactly as stored, without unpacking. This is why the variable must be unpacked
// 32-bit floats, both by its recorded data type and by the type stored in the file.
void Netcdf_raster_file::read_rows(int time, int first, int last, std::vector<std::vector<float>>& rows)
{
    Common::traced("Netcdf_raster_file::read_rows", [&] {
        check_row_range(time, first, last);
        require_unpacked_floats();
        check_stored_type(NC_FLOAT);
        const auto count_rows = static_cast<std::size_t>(last - first + 1);
        const auto columns = static_cast<std::size_t>(get_number_of_columns());
        read_float_band(time, first, count_rows);
        rows.resize(count_rows);
        for (std::size_t k = 0; k < count_rows; ++k) {
            const auto from = static_cast<std::ptrdiff_t>(k * columns),
                       to = from + static_cast<std::ptrdiff_t>(columns);
            rows[k].assign(float_band.begin() + from, float_band.begin() + to);
        }
    });
}

// Reads a band into float_band, a member reused across calls so its capacity persists. The caller
// must have validated the time and row range. The mutex is held until the library call returns.
void Netcdf_raster_file::read_float_band(int time, int first, std::size_t count_rows)
{
    const auto columns = static_cast<std::size_t>(get_number_of_columns());
    float_band.resize(count_rows * columns);
    const std::size_t start[3] = {static_cast<std::size_t>(time), static_cast<std::size_t>(first), 0};
    const std::size_t count[3] = {1, count_rows, columns};
    const std::size_t offset = number_of_dimensions == 3 ? 0 : 1;
    std::lock_guard<std::mutex> lock(data_mutex);
    call_netcdf_function(nc_get_vara_float, variable_id, &start[offset], &count[offset], float_band.data());
}

bool Netcdf_raster_file::holds_unpacked_floats() const { return data_type == Data_type::float32 && !packed(); }

void Netcdf_raster_file::require_unpacked_floats() const
{
    if (!holds_unpacked_floats())
        throw Error_message("Variable \"" + variable_name + "\" of netcdf file " +
                            Common::quoted_path(data_file_pathname) + " does not hold unpacked 32-bit floats");
}

// Returns the band flat and row-major in caller storage. read_stored_rows<float> checks the range
// and the stored type.
void Netcdf_raster_file::read_float_rows(int time, int first, int last, std::vector<float>& values)
{
    Common::traced("Netcdf_raster_file::read_float_rows", [&] {
        check_is_open();
        require_unpacked_floats();
        read_stored_rows(time, first, last, values);
    });
}

std::vector<std::vector<double>> Netcdf_raster_file::read_rows(int time, int first, int last)
{
    std::vector<std::vector<double>> rows;
    read_rows(time, first, last, rows);
    return rows;
}

// Reads raw stored values into a buffer of T with the untyped nc_get_vara. T must therefore equal
// the stored type, which check_stored_type enforces. Packed values come back packed.
template <typename T>
void Netcdf_raster_file::read_stored_rows(int time, int first, int last, std::vector<T>& values)
{
    Common::traced("Netcdf_raster_file::read_stored_rows", [&] {
        check_row_range(time, first, last);
        check_stored_type(netcdf_type_of<T>());
        const auto count_rows = static_cast<std::size_t>(last - first + 1);
        const auto columns = static_cast<std::size_t>(get_number_of_columns());
        values.resize(count_rows * columns);
        const std::size_t start[3] = {static_cast<std::size_t>(time), static_cast<std::size_t>(first), 0};
        const std::size_t count[3] = {1, count_rows, columns};
        const std::size_t offset = number_of_dimensions == 3 ? 0 : 1;
        std::lock_guard<std::mutex> lock(data_mutex);
        // Read in the variable's own type, the library converts nothing and
        // needs no buffer of its own.
        call_netcdf_function(nc_get_vara, variable_id, &start[offset], &count[offset], static_cast<void*>(values.data()));
    });
}

// Converts map coordinates to a cell and reads its value through read_row, so the row cache is
// used. Outside the grid, value becomes the no-data value, while row and column still report the
// computed, out-of-range indices. The time step is validated only on the in-grid path, inside
// read_row.
void determine_raster_data_from_coordinates(Netcdf_raster_file& raster, double x, double y, int time, int& column,
                                            int& row, double& value)
{
    Common::traced("determine_raster_data_from_coordinates", [&] {
        row = raster.y_axis_coordinate_to_raster_row(y);
        column = raster.x_axis_coordinate_to_raster_column(x);
        if (row < 0 || row >= raster.get_number_of_rows() || column < 0 || column >= raster.get_number_of_columns()) {
            value = raster.get_no_data_value();
            return;
        }
        value = raster.read_row(time, row)[static_cast<std::size_t>(column)];
    });
}

// Writes a single full-width row through write_band, which packs, rounds and tracks the running
// extremes.
void Netcdf_raster_file::write_row(int time, int row, const std::vector<double>& values)
{
    Common::traced("Netcdf_raster_file::write_row", [&] {
        check_is_open();
        check_time_index(time);
        check_row_index(row);
        const auto columns = static_cast<std::size_t>(get_number_of_columns());
        // The write always covers the grid's whole width.
        if (values.size() != columns)
            throw Error_message("Row of " + std::to_string(values.size()) + " values does not match the " +
                                std::to_string(columns) + " columns of netcdf file " +
                                Common::quoted_path(data_file_pathname));
        write_band(time, row, 1, values);
    });
}

void Netcdf_raster_file::write_rows(int time, int first, const std::vector<double>& values)
{
    Common::traced("Netcdf_raster_file::write_rows", [&] {
        // band_rows validates the band and derives its row count from the flat size before
        // anything is written.
        write_band(time, first, band_rows(time, first, values.size()), values);
    });
}

// Validates a flat band and returns its row count. With 4 columns, a size of 12 gives 3 rows,
// while a size of 10 throws because 2 rows hold 8 values. A size of 0, or a grid of 0 columns,
// gives a count of 0 and throws. With 10 rows, a band of 3 rows from row 8 throws because only 2
// rows remain.
std::size_t Netcdf_raster_file::band_rows(int time, int first, std::size_t size) const
{
    check_is_open();
    check_time_index(time);
    check_row_index(first);
    const auto columns = static_cast<std::size_t>(get_number_of_columns());
    const std::size_t count_rows = columns == 0 ? 0 : size / columns;
    if (count_rows == 0 || size != count_rows * columns)
        throw Error_message("Band of " + std::to_string(size) + " values is no whole number of the " +
                            std::to_string(columns) + " columns of netcdf file " +
                            Common::quoted_path(data_file_pathname));
    if (count_rows > static_cast<std::size_t>(get_number_of_rows() - first))
        throw Error_message("Band of " + std::to_string(count_rows) + " rows from row " + std::to_string(first) +
                            " runs past the " + std::to_string(get_number_of_rows()) + " rows of netcdf file " +
                            Common::quoted_path(data_file_pathname));
    return count_rows;
}

// Writes values in their stored type with the untyped nc_put_vara, so no conversion or packing
// happens. The running extremes are updated from the raw values by Details::take_running_extremes.
// The no-data value is rounded to the type first, so it still matches the cells that hold it.
template <typename T>
void Netcdf_raster_file::write_stored_rows(int time, int first, const std::vector<T>& values)
{
    Common::traced("Netcdf_raster_file::write_stored_rows", [&] {
        const std::size_t count_rows = band_rows(time, first, values.size());
        check_stored_type(netcdf_type_of<T>());
        const int type = netcdf_type_of<T>();
        Details::take_running_extremes(values.data(), values.size(), Details::round_to_type(no_data_value, type),
                                       packed(), scale_factor, add_offset, minimum_data_value, maximum_data_value);
        put_rows(time, first, count_rows, [&](const std::size_t* start, const std::size_t* count) {
            call_netcdf_function(nc_put_vara, variable_id, start, count, static_cast<const void*>(values.data()));
        });
    });
}

// Chooses how a band of unpacked doubles reaches the file. An NC_FLOAT variable whose packed
// values all fit the float range is written from write_floats, where stored_as_floats has also
// updated the extremes. Any other band is packed and rounded here into write_buffer. Its extremes
// are taken from the value a read would return: with scale 0.1, offset 0 and an integer type,
// 12.34 is stored as 123 and counted as 12.3.
void Netcdf_raster_file::write_band(int time, int first, std::size_t count_rows, const std::vector<double>& values)
{
    int type = 0;
    call_netcdf_function(nc_inq_vartype, variable_id, &type);
    if (type == NC_FLOAT && stored_as_floats(values)) {
        put_rows(time, first, count_rows, [&](const std::size_t* start, const std::size_t* count) {
            call_netcdf_function(nc_put_vara_float, variable_id, start, count, write_floats.data());
        });
        return;
    }
    const bool is_packed = packed();
    // As Details::round_to_type rounds, with the type looked up once a
    // write rather than once a value: this loop runs for every cell.
    const bool integer_type = Details::is_integer_type(type);
    const auto round_to_type = [integer_type](double value) { return integer_type ? std::rint(value) : value; };
    // write_buffer is a member, so its capacity is kept across writes.
    std::vector<double>& stored = write_buffer;
    stored.clear();
    stored.reserve(values.size());
    for (double value : values) {
        const bool no_data = value == no_data_value;
        double unpacked = 0;
        // No-data cells bypass packing, so the no-data value is stored as it stands, only rounded
        // for integer types.
        if (is_packed && !no_data) {
            const double packed_value = round_to_type((value - add_offset) / scale_factor);
            stored.push_back(packed_value);
            unpacked = scale_factor * packed_value + add_offset;
        } else {
            stored.push_back(round_to_type(value));
            unpacked = stored.back();
        }
        if (no_data) continue;
        // Written so that a NaN replaces both extremes and is replaced by
        // the next ordinary value.
        if (!(minimum_data_value < unpacked)) minimum_data_value = unpacked;
        if (!(maximum_data_value > unpacked)) maximum_data_value = unpacked;
    }
    put_rows(time, first, count_rows, [&](const std::size_t* start, const std::size_t* count) {
        call_netcdf_function(nc_put_vara_double, variable_id, start, count, stored.data());
    });
}

// Fills write_floats with the values to store and tracks the extremes on local copies. It commits
// those copies only once every value fits the float range. Any value beyond the largest float
// returns false with the extremes untouched, and write_band then falls back to the double path,
// which tracks them itself. The extremes use the double before narrowing to float.
bool Netcdf_raster_file::stored_as_floats(const std::vector<double>& values)
{
    const bool is_packed = packed();
    constexpr double largest = std::numeric_limits<float>::max();
    double minimum = minimum_data_value;
    double maximum = maximum_data_value;
    write_floats.resize(values.size());
    float* const stored_floats = write_floats.data();
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double value = values[i];
        const bool no_data = value == no_data_value;
        const double stored = is_packed && !no_data ? (value - add_offset) / scale_factor : value;
        if (std::abs(stored) > largest) return false;
        stored_floats[i] = static_cast<float>(stored);
        if (no_data) continue;
        const double unpacked = is_packed ? scale_factor * stored + add_offset : stored;
        if (!(minimum < unpacked)) minimum = unpacked;
        if (!(maximum > unpacked)) maximum = unpacked;
    }
    minimum_data_value = minimum;
    maximum_data_value = maximum;
    return true;
}

// Runs a write of count_rows full-width rows under the data mutex after setting the fill mode and
// calling data_mode. The put callable receives start and count arrays already trimmed to the
// variable's rank. That rank is queried from the file here rather than taken from
// number_of_dimensions.
template <typename Put>
void Netcdf_raster_file::put_rows(int time, int first, std::size_t count_rows, Put put)
{
    // The fill mode is set again before every write, but without a round
    // trip through define mode: leaving define mode flushes the whole
    // file, once per row, which multiplies the cost of writing a
    // national grid several times over.
    int previous_fill_mode = 0;
    call_netcdf_function(nc_set_fill, fill_mode, &previous_fill_mode);
    int dimensions = 0;
    call_netcdf_function(nc_inq_varndims, variable_id, &dimensions);
    // Variables this library creates are (time, y, x); a (y, x) variable
    // of another writer is addressed without the time index.
    const std::size_t start[3] = {static_cast<std::size_t>(time), static_cast<std::size_t>(first), 0};
    const std::size_t count[3] = {1, count_rows, static_cast<std::size_t>(get_number_of_columns())};
    const std::size_t offset = dimensions == 3 ? 0 : 1;
    std::lock_guard<std::mutex> lock(data_mutex);
    data_mode();
    put(&start[offset], &count[offset]);
}

// Sizes the variable's chunk cache to hold every chunk a band of rows can touch. For example,
// float chunks of 1×64×64 take 16384 bytes. With 1000 columns, a band spans 16 chunks across. A
// 100-row band spans ceil(100/64)+1 = 3 chunk rows down, giving 48 chunks and a cache of 786432
// bytes. Variables that are unchunked or have fewer than two dimensions are left alone.
void Netcdf_raster_file::set_chunk_cache_rows(unsigned long rows)
{
    Common::traced("Netcdf_raster_file::set_chunk_cache_rows", [&] {
        check_is_open();
        int dimensions = 0;
        call_netcdf_function(nc_inq_varndims, variable_id, &dimensions);
        if (dimensions < 2) return;
        int storage = 0;
        std::vector<std::size_t> sizes(static_cast<std::size_t>(dimensions), 0);
        call_netcdf_function(nc_inq_var_chunking, variable_id, &storage, sizes.data());
        if (storage != NC_CHUNKED) return;
        int type = 0;
        call_netcdf_function(nc_inq_vartype, variable_id, &type);
        std::size_t type_size = 0;
        // With a null name pointer, nc_inq_type reports only the byte size of the type.
        call_netcdf_function(nc_inq_type, type, static_cast<char*>(nullptr), &type_size);
        std::size_t chunk_bytes = type_size;
        for (const std::size_t size : sizes) chunk_bytes *= size;
        // A zero request on an unfiltered variable leaves a zero-byte cache. On a filtered one, it
        // falls through and is clamped to a one-row band.
        if (rows == 0) {
            std::size_t filters = 0;
            call_netcdf_function(nc_inq_var_filter_ids, variable_id, &filters, static_cast<unsigned int*>(nullptr));
            // A filtered chunk is still inflated somewhere: a cache of one
            // band row spares the library a heap buffer per chunk.
            if (filters == 0) {
                call_netcdf_function(nc_set_var_chunk_cache, variable_id, std::size_t{0}, std::size_t{1}, 1.0f);
                return;
            }
        }
        // The last two chunk extents are taken as height and width, and max with 1 keeps the
        // divisions below defined.
        const std::size_t chunk_height = std::max<std::size_t>(sizes[sizes.size() - 2], 1);
        const std::size_t columns = static_cast<std::size_t>(get_number_of_columns());
        const std::size_t chunk_width = std::max<std::size_t>(sizes.back(), 1);
        const std::size_t across = (columns + chunk_width - 1) / chunk_width;
        // A band that does not start on a chunk boundary reaches into one
        // more chunk row.
        const std::size_t band = std::clamp<std::size_t>(rows, 1, static_cast<std::size_t>(std::max(get_number_of_rows(), 1)));
        const std::size_t down = (band + chunk_height - 1) / chunk_height + 1;
        const std::size_t chunks = across * down;
        call_netcdf_function(nc_set_var_chunk_cache, variable_id, chunks * chunk_bytes, 4 * chunks + 1, 1.0f);
    });
}

// Replaces each value with what a write followed by a read would give back. With an integer type,
// scale 0.5 and offset 0, the value 3.3 packs to 6.6, rounds to 7 and reads back as 3.5. An
// unpacked float is narrowed to float and widened again. No-data values are only converted to the
// type.
void Netcdf_raster_file::round_to_stored_precision(std::vector<double>& values) const
{
    Common::traced("Netcdf_raster_file::round_to_stored_precision", [&] {
        // The type comes from data_type here, whereas write_band queries the file.
        const int type = Details::convert_netcdf_type(data_type);
        const bool is_packed = packed();
        // As write_row rounds, and as the netCDF library converts a double
        // into the variable's type.
        const auto in_type = [type](double value) {
            if (Details::is_integer_type(type)) return std::rint(value);
            if (type == NC_FLOAT) return static_cast<double>(static_cast<float>(value));
            return value;
        };
        for (double& value : values) {
            if (value == no_data_value || !is_packed) {
                value = in_type(value);
                continue;
            }
            const double stored = in_type((value - add_offset) / scale_factor);
            // A packed result equal to the no-data value is kept raw, so it still reads as no
            // data.
            value = stored == no_data_value ? stored : stored * scale_factor + add_offset;
        }
    });
}

// The value types of Details::with_value_type.
#define TOLVA_STORED_ROWS(T)                                                                            \
    template void Netcdf_raster_file::read_stored_rows<T>(int, int, int, std::vector<T>&);            \
    template void Netcdf_raster_file::write_stored_rows<T>(int, int, const std::vector<T>&);
// Explicitly instantiates both stored-row templates for the same eight types netcdf_type_of maps,
// so callers in other translation units can link against them.
TOLVA_STORED_ROWS(signed char)
TOLVA_STORED_ROWS(short)
TOLVA_STORED_ROWS(int)
TOLVA_STORED_ROWS(unsigned char)
TOLVA_STORED_ROWS(unsigned short)
TOLVA_STORED_ROWS(unsigned int)
TOLVA_STORED_ROWS(float)
TOLVA_STORED_ROWS(double)
#undef TOLVA_STORED_ROWS
