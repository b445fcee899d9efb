/*
 * Tests splitting a rows-by-columns block into reads of at most a given number of values. The
 * first test lists the pieces that Details::for_each_bounded_piece yields. The second writes a
 * station file larger than Details::values_per_read and reads it back through Netcdf_station_file.
 * The helper pieces_of turns each callback into a (row, column, row count, column count) tuple, so
 * whole piece lists compare with one EXPECT_EQ. The expected lists also fix the order: row by row,
 * and left to right within a split row, which is the order the values sit in storage.
 */
#include "gridded_netcdf/bounded_reads.h"
#include "gridded_netcdf/netcdf_station_file.h"

#include "netcdf_test_support.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <tuple>
#include <vector>

using namespace test_support;

namespace {

using Piece = std::tuple<std::size_t, std::size_t, std::size_t, std::size_t>;

// Records every piece in the order the callback delivers it, so the comparison checks order as
// well as coverage; a block with no rows or no columns gives an empty vector.
std::vector<Piece> pieces_of(std::size_t rows, std::size_t columns, std::size_t limit)
{
    std::vector<Piece> pieces;
    Details::for_each_bounded_piece(
        rows, columns, limit, [&](std::size_t row, std::size_t column, std::size_t row_count, std::size_t column_count) {
            pieces.emplace_back(row, column, row_count, column_count);
        });
    return pieces;
}

// ASSERT_EQ inside a void helper returns only from check itself, so a failing call marks the test
// failed while the caller keeps running; nc_strerror adds the library's text to the failure.
void check(int status)
{
    ASSERT_EQ(status, NC_NOERR) << nc_strerror(status);
}

}  // namespace

TEST(BoundedReads, PiecesCoverTheBlockOnceInStorageOrderWithinTheLimit)
{
    struct Case {
        std::size_t rows, columns, limit;
        std::vector<Piece> pieces;
    };
    // Whole rows are grouped while they fit: for 5 x 3 by 7, two rows hold 6 values and a third
    // would make 9, so the pieces are rows 0-1, rows 2-3 and then row 4 alone; for 2 x 3 by 3, one
    // row exactly fills a request.
    const Case cases[] = {
        {10, 1, 4, {{0, 0, 4, 1}, {4, 0, 4, 1}, {8, 0, 2, 1}}},
        {5, 3, 7, {{0, 0, 2, 3}, {2, 0, 2, 3}, {4, 0, 1, 3}}},
        {4, 3, 12, {{0, 0, 4, 3}}},
        {2, 3, 3, {{0, 0, 1, 3}, {1, 0, 1, 3}}},
        // Rows longer than a request are read a piece of a row at a time.
        {2, 5, 2, {{0, 0, 1, 2}, {0, 2, 1, 2}, {0, 4, 1, 1}, {1, 0, 1, 2}, {1, 2, 1, 2}, {1, 4, 1, 1}}},
        {0, 3, 4, {}},
        {3, 0, 4, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " x " + std::to_string(c.columns) + " by " + std::to_string(c.limit));
        EXPECT_EQ(pieces_of(c.rows, c.columns, c.limit), c.pieces);
    }
}

// A file of more values than one request holds reads back whole: identifiers,
// the whole variable and one time step.
TEST(BoundedReads, StationFilesLargerThanOneRequestReadBackWhole)
{
    Scratch_directory directory;
    const std::string path = directory / "large.nc";
    // Two requests for the identifiers and one time step, three for the
    // whole variable.
    const std::size_t stations = Details::values_per_read + 3;
    const std::size_t times = 2;
    {
        int ncid = 0;
        check(nc_create(path.c_str(), NC_NETCDF4 | NC_CLASSIC_MODEL, &ncid));
        int station_dimension = 0, time_dimension = 0;
        check(nc_def_dim(ncid, "feature_id", stations, &station_dimension));
        check(nc_def_dim(ncid, "time", times, &time_dimension));
        int time_variable = 0, id_variable = 0, flow_variable = 0;
        check(nc_def_var(ncid, "time", NC_INT, 1, &time_dimension, &time_variable));
        const std::string units = "hours since 2015-06-01 00:00:00 UTC";
        check(nc_put_att_text(ncid, time_variable, "units", units.size(), units.data()));
        check(nc_def_var(ncid, "station_id", NC_INT, 1, &station_dimension, &id_variable));
        const int flow_dimensions[2] = {station_dimension, time_dimension};
        check(nc_def_var(ncid, "flow", NC_FLOAT, 2, flow_dimensions, &flow_variable));
        // Level-1 deflate without shuffle is put on both the identifier and flow variables, so the
        // reads go through compressed netCDF-4 storage.
        check(nc_def_var_deflate(ncid, id_variable, 0, 1, 1));
        check(nc_def_var_deflate(ncid, flow_variable, 0, 1, 1));
        // No written flow value equals this fill, because every value s + 0.5t is non-negative, so
        // each should come back exactly as written.
        const float fill = -9999.0f;
        check(nc_put_att_float(ncid, flow_variable, "_FillValue", NC_FLOAT, 1, &fill));
        check(nc_enddef(ncid));
        const int hours[2] = {0, 1};
        check(nc_put_var_int(ncid, time_variable, hours));
        std::vector<int> id_values(stations);
        // Identifiers are seven times the station index, so a piece placed at the wrong offset
        // shows up as a mismatch.
        for (std::size_t s = 0; s < stations; ++s) id_values[s] = static_cast<int>(7 * s);
        check(nc_put_var_int(ncid, id_variable, id_values.data()));
        std::vector<float> flow_values(stations * times);
        for (std::size_t s = 0; s < stations; ++s)
            for (std::size_t t = 0; t < times; ++t) flow_values[s * times + t] = static_cast<float>(s) + 0.5f * t;
        check(nc_put_var_float(ncid, flow_variable, flow_values.data()));
        check(nc_close(ncid));
    }

    Netcdf_station_file file(path);
    const std::vector<int> ids = file.read_stations("station_id");
    ASSERT_EQ(ids.size(), stations);
    // Mismatches are counted rather than asserted one by one, so a broken read gives one failure,
    // not thousands; the counter carries across all three checks, so a later EXPECT also fails
    // after an earlier one found errors.
    std::size_t wrong = 0;
    for (std::size_t s = 0; s < stations; ++s) wrong += ids[s] != static_cast<int>(7 * s);
    EXPECT_EQ(wrong, 0u);

    // Reading the whole variable returns the station-major layout written above, converted to
    // double.
    const std::vector<double> whole = file.read_variable("flow");
    ASSERT_EQ(whole.size(), stations * times);
    for (std::size_t s = 0; s < stations; ++s)
        for (std::size_t t = 0; t < times; ++t) wrong += whole[s * times + t] != static_cast<double>(s) + 0.5 * t;
    EXPECT_EQ(wrong, 0u);

    // With a time index, read_variable yields one value per station for that step, here s + 0.5.
    const std::vector<double> step = file.read_variable("flow", 1);
    ASSERT_EQ(step.size(), stations);
    for (std::size_t s = 0; s < stations; ++s) wrong += step[s] != static_cast<double>(s) + 0.5;
    EXPECT_EQ(wrong, 0u);
}
