// Whole variables as large as a file declares: their memory, and reads in
// requests of bounded size.
//
// A small sparse NetCDF-4 file can declare a billion values it never wrote.
// The memory for them is asked for through declared_values, so that a run
// without it says which file and variable asked, not a bare std::bad_alloc.
//
// The netCDF library converts between the stored type and the type asked for
// in a buffer as large as the whole request: read at once, a billion stored
// floats asked for as doubles would need four gigabytes beside the eight of
// the result. Requests of at most a few million values keep that buffer small
// whatever a file declares, and a file of ordinary size is still read in one.
#pragma once

#include "foundation/allocation_failure.h"
#include "foundation/string_utilities.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <string>
#include <vector>

namespace Details {

// Room for count values in values; a failed allocation is the Error_message
// "Not enough memory for variable "VARIABLE" of file "PATH"".
template <typename T>
void reserve_declared(std::vector<T>& values, std::size_t count, const std::string& variable,
                      const std::string& path)
{
    Common::name_allocation_failure(variable, path, [&] { values.reserve(count); });
}

// count values of T, value-initialised, asked for as reserve_declared does.
template <typename T>
std::vector<T> declared_values(std::size_t count, const std::string& variable, const std::string& path)
{
    std::vector<T> values;
    reserve_declared(values, count, variable, path);
    values.resize(count);
    return values;
}

constexpr std::size_t values_per_read = std::size_t{1} << 22;

// Splits a block of rows x columns values, stored row by row, into requests
// of at most limit values, in storage order: whole rows while a row fits,
// otherwise pieces of one row. Calls read(row, column, row_count,
// column_count) for each; the piece's first value lies at row x columns +
// column in the block.
template <typename Read>
void for_each_bounded_piece(std::size_t rows, std::size_t columns, std::size_t limit, const Read& read)
{
    if (rows == 0 || columns == 0) return;
    limit = std::max<std::size_t>(limit, 1);
    if (columns <= limit) {
        const std::size_t rows_per_read = limit / columns;
        for (std::size_t row = 0; row < rows; row += rows_per_read)
            read(row, std::size_t{0}, std::min(rows_per_read, rows - row), columns);
        return;
    }
    for (std::size_t row = 0; row < rows; ++row)
        for (std::size_t column = 0; column < columns; column += limit)
            read(row, column, std::size_t{1}, std::min(limit, columns - column));
}

}  // namespace Details
