/*
 * Tests the row reader of Netcdf_raster_file and its row cache on small files built from CDL text.
 * Each file lays out the same values in contiguous storage or in one of several chunk shapes.
 * build_raster stores t * 1000 + r * 10 + c in each cell, so expected_row can check any read
 * without opening the file. calculate_chunk_row_limits reports the first and last row of the block
 * that would be cached around a row. set_read_buffer_rows picks the block height, and row_in_cache
 * shows which rows a read brought in.
 */
#include "gridded_netcdf/netcdf_raster_file.h"

#include "netcdf_test_support.h"
#include "raster_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace test_support;

namespace {

// These counts must match the literal sizes "time = 2", "y = 11" and "x = 5" in the CDL text of
// build_raster.
const int times = 2;
const int rows = 11;
const int columns = 5;

// A (time, y, x) or (y, x) raster of 11 rows and 5 columns whose cell
// (t, r, c) holds t * 1000 + r * 10 + c, stored with the given storage
// attributes.
std::string build_raster(const Scratch_directory& directory, const std::string& name, bool with_time,
                         const std::string& storage)
{
    std::string cdl = "netcdf " + name + " { dimensions: " + std::string(with_time ? "time = 2 ; " : "") +
                      "y = 11 ; x = 5 ; variables: char crs ;"
                      " crs:grid_mapping_name = \"latitude_longitude\" ; int v(" +
                      std::string(with_time ? "time, " : "") +
                      "y, x) ; v:units = \"1\" ; v:_FillValue = -1 ; v:grid_mapping = \"crs\" ; " + storage +
                      " data: v = ";
    // Without a time dimension the outer loop runs once. Only the very first value, at time 0, row
    // 0, column 0, has no leading comma.
    for (int time = 0; time < (with_time ? times : 1); ++time)
        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < columns; ++column)
                cdl += ((time || row || column) ? ", " : "") + std::to_string(time * 1000 + row * 10 + column);
    cdl += " ; }";
    return build_cdl(cdl, name, directory);
}

// For example, expected_row(1, 3) is 1030, 1031, 1032, 1033, 1034.
std::vector<double> expected_row(int time, int row)
{
    std::vector<double> values;
    for (int column = 0; column < columns; ++column) values.push_back(time * 1000 + row * 10 + column);
    return values;
}

struct Storage {
    const char* name;
    bool with_time;
    const char* attributes;
};

// _ChunkSizes lists one size per dimension: time, y, x for the three-dimensional layouts and y, x
// for the two-dimensional ones.
const Storage storages[] = {
    {"chunked_4_rows", true, "v:_Storage = \"chunked\" ; v:_ChunkSizes = 1, 4, 5 ;"},
    {"chunked_3_by_2", true, "v:_Storage = \"chunked\" ; v:_ChunkSizes = 1, 3, 2 ;"},
    {"chunked_one_row", true, "v:_Storage = \"chunked\" ; v:_ChunkSizes = 1, 1, 5 ;"},
    {"chunked_two_times", true, "v:_Storage = \"chunked\" ; v:_ChunkSizes = 2, 1, 5 ;"},
    {"contiguous", true, "v:_Storage = \"contiguous\" ;"},
    {"two_dimensional_chunked", false, "v:_Storage = \"chunked\" ; v:_ChunkSizes = 5, 5 ;"},
    {"two_dimensional_contiguous", false, "v:_Storage = \"contiguous\" ;"},
};

}  // namespace

// Every cache height on every storage layout serves the same rows as the
// file holds, in any reading order, and no block reaches past the last row
// (the library would refuse such a read).
TEST(RasterRows, CachedRowsEqualTheStoredRowsForEveryHeight)
{
    Scratch_directory directory;
    // A fixed seed keeps the shuffled reading order the same on every run.
    std::mt19937 generator(7);
    for (const auto& storage : storages) {
        const std::string path = build_raster(directory, storage.name, storage.with_time, storage.attributes);
        // Heights run from 0 to 13, past the 11 rows, to cover off, small, exact and too-large
        // blocks.
        for (unsigned long height = 0; height <= rows + 2; ++height) {
            SCOPED_TRACE(std::string(storage.name) + " height " + std::to_string(height));
            // A new object for each height starts with an empty cache.
            Netcdf_raster_file raster(path, "v");
            raster.set_read_buffer_rows(height);
            std::vector<std::pair<int, int>> order;
            for (int time = 0; time < (storage.with_time ? times : 1); ++time)
                for (int row = 0; row < rows; ++row) order.emplace_back(time, row);
            auto shuffled = order;
            std::shuffle(shuffled.begin(), shuffled.end(), generator);
            auto descending = order;
            std::reverse(descending.begin(), descending.end());
            for (const auto* sequence : {&order, &descending, &shuffled})
                for (const auto& [time, row] : *sequence) {
                    ASSERT_EQ(raster.read_row(time, row), expected_row(time, row)) << time << " " << row;
                    int first = 0;
                    int last = 0;
                    raster.calculate_chunk_row_limits(row, first, last);
                    ASSERT_LE(first, row);
                    ASSERT_GE(last, row);
                    // The block must contain the row and stay within the 11 rows.
                    ASSERT_LT(last, rows);
                }
        }
    }
}

TEST(RasterRows, BlocksFollowTheChunksOrTheChosenHeight)
{
    Scratch_directory directory;
    const auto limits = [](Netcdf_raster_file& raster, int row) {
        int first = 0;
        int last = 0;
        raster.calculate_chunk_row_limits(row, first, last);
        return std::make_pair(first, last);
    };
    Netcdf_raster_file chunked(build_raster(directory, "four", true, storages[0].attributes), "v");
    EXPECT_EQ(limits(chunked, 5), std::make_pair(4, 7));
    // 4-row chunks give blocks 0-3, 4-7 and 8-11, and the last block is cut at row 10.
    EXPECT_EQ(limits(chunked, 10), std::make_pair(8, 10));  // cut at the last row
    chunked.set_read_buffer_rows(7);                          // less than two chunks: no change
    EXPECT_EQ(limits(chunked, 5), std::make_pair(4, 7));
    chunked.set_read_buffer_rows(0);                          // does not switch a chunked cache off
    EXPECT_EQ(limits(chunked, 5), std::make_pair(4, 7));
    chunked.set_read_buffer_rows(8);
    EXPECT_EQ(limits(chunked, 9), std::make_pair(8, 10));
    // Height 8 is two 4-row chunks, so blocks start at rows 0 and 8, and row 5 falls in 0-7.
    EXPECT_EQ(limits(chunked, 5), std::make_pair(0, 7));

    Netcdf_raster_file one_row(build_raster(directory, "one", true, storages[2].attributes), "v");
    EXPECT_EQ(limits(one_row, 5), std::make_pair(5, 5));  // single-row chunks: cache off
    one_row.set_read_buffer_rows(1);
    EXPECT_EQ(limits(one_row, 5), std::make_pair(5, 5));
    one_row.set_read_buffer_rows(3);
    // With one-row chunks, height 3 gives blocks starting at multiples of 3, so row 5 lies in 3-5.
    EXPECT_EQ(limits(one_row, 5), std::make_pair(3, 5));

    Netcdf_raster_file two_times(build_raster(directory, "two_times", true, storages[3].attributes), "v");
    EXPECT_TRUE((two_times.read_row(1, 4), two_times.row_in_cache(1, 4)));  // blocks of one row, cache on
    // The cache holds rows of one time only, so reading time 1 does not make the same row of time
    // 0 cached.
    EXPECT_FALSE(two_times.row_in_cache(0, 4));

    Netcdf_raster_file contiguous(build_raster(directory, "contiguous", true, storages[4].attributes), "v");
    EXPECT_EQ(limits(contiguous, 5), std::make_pair(5, 5));
    contiguous.set_read_buffer_rows(6);
    // Height 6 splits contiguous storage into rows 0-5 and 6-10.
    EXPECT_EQ(limits(contiguous, 5), std::make_pair(0, 5));
    contiguous.read_row(1, 7);
    // Reading row 7 at time 1 caches its whole block 6-10, which includes row 10 but not row 5 or
    // any row of time 0.
    EXPECT_TRUE(contiguous.row_in_cache(1, 11 - 1));
    EXPECT_FALSE(contiguous.row_in_cache(0, 7));
    EXPECT_FALSE(contiguous.row_in_cache(1, 5));
}

TEST(RasterRows, TheCacheHeightCannotChangeOnceRowsAreCached)
{
    Scratch_directory directory;
    const std::string path = build_raster(directory, "height", true, storages[4].attributes);
    Netcdf_raster_file raster(path, "v");
    raster.set_read_buffer_rows(4);
    raster.read_row(0, 5);
    raster.set_read_buffer_rows(4);  // the same height changes nothing
    // A different height is refused while rows are cached, and the message quotes the file path.
    const Thrown caught = expect_failure([&] { raster.set_read_buffer_rows(6); });
    EXPECT_EQ(caught.body,
              "The row cache height of netcdf file \"" + path + "\" cannot change after rows have been cached");
    // The refused change leaves the cache working at its old height.
    EXPECT_EQ(raster.read_row(0, 7), expected_row(0, 7));
    raster.clear_buffered_rows();
    // Once clear_buffered_rows has emptied the cache, the height can change again.
    raster.set_read_buffer_rows(6);
    EXPECT_EQ(raster.read_row(0, 7), expected_row(0, 7));
}

TEST(RasterRows, RowRangesAndTheirRefusals)
{
    Scratch_directory directory;
    const std::string path = build_raster(directory, "ranges", true, storages[0].attributes);
    Netcdf_raster_file raster(path, "v");
    raster.set_number_of_times(2);

    // read_rows includes the stop row, so 10 to 10 gives one row and 2 to 4 gives three.
    EXPECT_EQ(raster.read_rows(1, 10, 10), (std::vector<std::vector<double>>{expected_row(1, 10)}));
    EXPECT_EQ(raster.read_rows(0, 2, 4),
              (std::vector<std::vector<double>>{expected_row(0, 2), expected_row(0, 3), expected_row(0, 4)}));
    const std::string file = " requested from netcdf file \"" + path + "\"";
    EXPECT_EQ(expect_failure([&] { raster.read_rows(0, 10, 9); }).body,
              "Stop row \"9\" must be greater then start row \"10\" requested for netcdf file \"" + path + "\"");
    EXPECT_EQ(expect_failure([&] { raster.read_row(0, -1); }).body, "Invalid row \"-1\"" + file);
    EXPECT_EQ(expect_failure([&] { raster.read_row(0, 11); }).body, "Invalid row \"11\"" + file);
    // The stop row is checked against the row count as well as the start row.
    EXPECT_EQ(expect_failure([&] { raster.read_rows(0, 3, 11); }).body, "Invalid row \"11\"" + file);
    // A time index of 2 is past the two times and is reported as an invalid "hour". The trace
    // holds only read_row.
    const Thrown hour = expect_failure([&] { raster.read_row(2, 0); });
    EXPECT_EQ(hour.body, "Invalid hour \"2\"" + file);
    EXPECT_EQ(hour.trace, std::vector<std::string>{"Netcdf_raster_file::read_row"});

    std::vector<std::vector<double>> kept{{42}};
    EXPECT_EQ(expect_failure([&] { raster.read_rows(0, 5, 4, kept); }).body,
              "Stop row \"4\" must be greater then start row \"5\" requested for netcdf file \"" + path + "\"");
    // The failed read leaves the caller's vector unchanged.
    EXPECT_EQ(kept, (std::vector<std::vector<double>>{{42}}));
}

TEST(RasterRows, PackedValuesAreUnpackedButNoDataStaysAsStored)
{
    Scratch_directory directory;
    const std::string path = build_cdl(
        "netcdf packed { dimensions: y = 1 ; x = 3 ; variables: char crs ; crs:grid_mapping_name ="
        " \"latitude_longitude\" ; short v(y, x) ; v:units = \"m\" ; v:_FillValue = -9999s ; v:scale_factor = 0.01 ;"
        " v:add_offset = 0. ; v:grid_mapping = \"crs\" ; data: v = 123, -9999, -5 ; }",
        "packed", directory);
    Netcdf_raster_file raster(path, "v");
    const auto row = raster.read_row(0, 0);
    // Stored 123 times scale_factor 0.01 gives 1.23, and -5 gives -0.05.
    EXPECT_DOUBLE_EQ(row[0], 1.23);
    // The fill value stays -9999, not -99.99.
    EXPECT_EQ(row[1], -9999);
    EXPECT_DOUBLE_EQ(row[2], -0.05);
    // A (y, x) raster has no valid times: any time index reads its one grid.
    EXPECT_EQ(raster.read_row(5, 0), row);
}

TEST(RasterRows, ValueAtCoordinatesReadsOnlyInsideTheGrid)
{
    Scratch_directory directory;
    Netcdf_raster_file raster(build_raster(directory, "points", true, storages[0].attributes), "v");
    raster.set_benchmark_x_axis_coordinate(0);
    raster.set_benchmark_y_axis_coordinate(0);
    raster.set_x_axis_resolution(1);
    raster.set_y_axis_resolution(1);
    raster.set_north_to_south(true);
    int column = 0;
    int row = 0;
    double value = 0;
    // With benchmark (0, 0), resolution 1 and rows running north to south, x 2.2 maps to column 2
    // and y -3.4 to row 3. At time 1 the cell holds 1000 + 30 + 2 = 1032.
    determine_raster_data_from_coordinates(raster, 2.2, -3.4, 1, column, row, value);
    EXPECT_EQ(column, 2);
    EXPECT_EQ(row, 3);
    EXPECT_EQ(value, 1032);
    determine_raster_data_from_coordinates(raster, 4.5, 0, 0, column, row, value);
    EXPECT_EQ(column, 5);
    // x 4.5 maps to column 5, past the last column 4, and the value read is -1, the file's
    // _FillValue.
    EXPECT_EQ(value, -1);
}
