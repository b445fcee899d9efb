// The look-up of listed ids and the threaded extraction on their own: an
// error on a thread reaches the caller.
#include "programs/gaugepick/station_extraction.h"

#include "test_support/program_test_support.h"

#include <gtest/gtest.h>
#include <netcdf.h>
#include <omp.h>

namespace {

// The CDL fixture, which SetUp turns into input.nc with ncgen.
const std::string fixture = std::string(TOLVA_SOURCE_DIR) + "/programs/gaugepick/tests/testdata/input.cdl";

// Throws from every notice, so a missing id's notice fails on whichever OpenMP thread handles that
// part of the list.
class Failing_output : public User_message_output {
public:
    void output_to_destination(const User_message&) override { throw Error_message("notice sink failed"); }
};

class Counting_output : public User_message_output {
public:
    void output_to_destination(const User_message& message) override
    {
#pragma omp critical
        bodies.push_back(message.get_message_body());
    }
    std::vector<std::string> bodies;
};

class Extraction : public testing::Test {
protected:
    void SetUp() override
    {
        // Two threads, so each list is shared out between them.
        omp_set_num_threads(2);
        test_support::ncgen(fixture, directory / "input.nc");
        ASSERT_EQ(nc_open((directory / "input.nc").c_str(), NC_NOWRITE, &ncid), NC_NOERR);
        ASSERT_EQ(nc_inq_varid(ncid, "streamflow", &varid), NC_NOERR);
    }
    void TearDown() override { nc_close(ncid); }

    test_support::Scratch_directory directory;
    int ncid = -1, varid = -1;
    // Members are initialised in declaration order, so directory exists before path is built from
    // it.
    std::string path = directory / "input.nc";
};

}  // namespace

TEST_F(Extraction, ErrorOnAThreadReachesTheCaller)
{
    // 5 and 3 are the fixture's station and time-step counts.
    const Series_layout layout = inspect_series(ncid, varid, "streamflow", path, 5, 3);
    Failing_output failing;
    // Missing ids on both threads' halves: each notice fails.
    const std::vector<int32_t> list = {98, 11, 12, 99};
    // Positions are given by hand rather than located, so the missing entries are fixed; the
    // failure thrown inside the parallel region must reach the caller as this exception.
    const std::vector<size_t> positions = {station_not_found, 0, 1, station_not_found};
    test_support::expect_failure([&] { extract_stations(ncid, varid, layout, positions, list, failing); },
                                 "notice sink failed");
}

TEST_F(Extraction, ListedIdsTakeTheFirstInputPosition)
{
    int id_varid = -1;
    ASSERT_EQ(nc_inq_varid(ncid, "feature_id", &id_varid), NC_NOERR);
    // The input's ids are 11, 12, 13, 12, 15.
    const size_t none = station_not_found;
    // 15 is at position 4; 12 is at 1 and 3, and 1 is given for both listings; 77 is absent; a
    // repeated id repeats its position.
    EXPECT_EQ(locate_stations(ncid, id_varid, 5, {15, 12, 77, 11, 12, 15}),
              (std::vector<size_t>{4, 1, none, 0, 1, 4}));
    EXPECT_EQ(locate_stations(ncid, id_varid, 5, {}), std::vector<size_t>{});
    // Only the first stations values are looked at.
    EXPECT_EQ(locate_stations(ncid, id_varid, 3, {15, 13}), (std::vector<size_t>{none, 2}));
}

TEST(Locating, IdsAreFoundAcrossThePiecesTheyAreReadIn)
{
    // More ids than one piece holds, all fill values but three, one on each
    // side of the first boundary between pieces and one in the last piece.
    test_support::Scratch_directory directory;
    const std::string path = directory / "ids.nc";
    // 2^20 + 5 = 1048581 entries; with no _FillValue defined, any entry not written below reads
    // back as the library default NC_FILL_INT.
    const size_t stations = (size_t{1} << 20) + 5;
    int ncid = -1, dimension = -1, varid = -1;
    // Chunking needs the netCDF-4 format; NC_CLASSIC_MODEL keeps the classic data model within it.
    ASSERT_EQ(nc_create(path.c_str(), NC_NETCDF4 | NC_CLASSIC_MODEL, &ncid), NC_NOERR);
    ASSERT_EQ(nc_def_dim(ncid, "feature_id", stations, &dimension), NC_NOERR);
    ASSERT_EQ(nc_def_var(ncid, "feature_id", NC_INT, 1, &dimension, &varid), NC_NOERR);
    const size_t chunk = 4096;
    ASSERT_EQ(nc_def_var_chunking(ncid, varid, NC_CHUNKED, &chunk), NC_NOERR);
    ASSERT_EQ(nc_enddef(ncid), NC_NOERR);
    // 8 is written at 2^20 and again at stations - 2, so the lookup must keep the earlier position
    // across pieces.
    for (const auto& [position, id] : std::vector<std::pair<size_t, int>>{
             {(size_t{1} << 20) - 1, 7}, {size_t{1} << 20, 8}, {stations - 1, 9}, {stations - 2, 8}})
        ASSERT_EQ(nc_put_var1_int(ncid, varid, &position, &id), NC_NOERR);
    // Listed NC_FILL_INT matches unwritten entry 0, the first of its many copies; 6 is nowhere.
    EXPECT_EQ(locate_stations(ncid, varid, stations, {9, 8, 7, NC_FILL_INT, 6}),
              (std::vector<size_t>{stations - 1, size_t{1} << 20, (size_t{1} << 20) - 1, 0, station_not_found}));
    nc_close(ncid);
}

TEST_F(Extraction, RowsFollowTheListForEveryLength)
{
    const Series_layout layout = inspect_series(ncid, varid, "streamflow", path, 5, 3);
    EXPECT_EQ(layout.slab_rows, 2u);
    int id_varid = -1;
    ASSERT_EQ(nc_inq_varid(ncid, "feature_id", &id_varid), NC_NOERR);
    // series[k] is the fixture's row at input position k; row 3, the second 12, is never expected
    // because the first 12 is the one used.
    const std::vector<float> series[] = {{1.5f, 1.25f, 1.125f}, {2.5f, 2.25f, 2.125f}, {3.5f, 3.25f, 3.125f},
                                         {4.5f, 4.25f, 4.125f}, {5.5f, 5.25f, 5.125f}};
    // Lists of every length up to nine: odd and even splits between the threads.
    const std::vector<int32_t> pool = {15, 12, 77, 11, 13, 15, 11, 77, 12};
    // n runs from 0, the empty list, to all nine ids.
    for (size_t n = 0; n <= pool.size(); ++n) {
        const std::vector<int32_t> list(pool.begin(), pool.begin() + static_cast<std::ptrdiff_t>(n));
        Counting_output notices;
        const std::vector<float> values =
            extract_stations(ncid, varid, layout, locate_stations(ncid, id_varid, 5, list), list, notices);
        ASSERT_EQ(values.size(), n * 3);
        size_t missing = 0;
        for (size_t i = 0; i < n; ++i) {
            // k is the first input position of each id (15 to 4, 12 to 1, 11 to 0, 13 to 2); 99
            // marks 77, which the input lacks.
            const size_t k = list[i] == 15 ? 4 : list[i] == 12 ? 1 : list[i] == 11 ? 0 : list[i] == 13 ? 2 : 99;
            const std::vector<float> row(values.begin() + static_cast<std::ptrdiff_t>(i * 3),
                                         values.begin() + static_cast<std::ptrdiff_t>(i * 3 + 3));
            if (k == 99) {
                ++missing;
                EXPECT_EQ(row, std::vector<float>(3, -9999.0f)) << n << " " << i;
            } else {
                EXPECT_EQ(row, series[k]) << n << " " << i;
            }
        }
        // Each listed 77 gives the same notice, so their order across threads does not matter; for
        // n = 9 there are two.
        EXPECT_EQ(notices.bodies,
                  std::vector<std::string>(missing, "Requested feature with id 77 was not found in the timeseries "
                                                    "file. Please check the list of requested ids."))
            << n;
    }
}

TEST_F(Extraction, RefusesVariablesOfAnotherShape)
{
    // The message lists the variable's dimension names in its own order, comma separated.
    const std::pair<const char*, const char*> cases[] = {{"flat", "feature_id"}, {"other", "extra, time"}};
    for (const auto& [name, dimensions] : cases) {
        int other = -1;
        ASSERT_EQ(nc_inq_varid(ncid, name, &other), NC_NOERR);
        test_support::expect_failure([&] { inspect_series(ncid, other, name, path, 5, 3); },
                                     "Variable \"" + std::string(name) + "\" lies over (" + dimensions +
                                         "); expected (feature_id, time) or (time, feature_id)");
    }
}

// The blocks read cover whole chunks, each chunk once, and only chunks that
// hold a listed station: no chunk is decompressed twice or for nothing.
TEST(Blocks, WholeChunksHoldingListedStationsEachOnce)
{
    const size_t none = station_not_found;
    const size_t huge = size_t{1} << 62;
    // Sets the six fields these cases vary; any other field of Series_layout keeps its default.
    const auto layout = [](bool station_major, size_t stations, size_t steps, size_t rows, size_t columns,
                           size_t block_chunks) {
        Series_layout result;
        result.station_major = station_major;
        result.stations = stations;
        result.steps = steps;
        result.slab_rows = rows;
        result.chunk_columns = columns;
        result.block_chunks = block_chunks;
        return result;
    };
    // Second case traced: stations 18, 6, 0, 9 fall in chunks 3, 1, 0, 1 of five columns; chunks 0
    // and 1 join into columns 0 to 9, and chunk 3 covers 15 to 18, four columns because only 19
    // stations exist.
    const struct {
        const char* what;
        Series_layout layout;
        std::vector<size_t> positions;
        std::vector<Series_block> blocks;  // first row, rows, first column, columns
    } cases[] = {
        {"(time, feature_id): every row of chunks, the chunks across that hold a station",
         layout(false, 20, 10, 4, 5, 1),
         {12, 0, none, 13},
         {{0, 4, 0, 5}, {0, 4, 10, 5}, {4, 4, 0, 5}, {4, 4, 10, 5}, {8, 2, 0, 5}, {8, 2, 10, 5}}},
        {"(time, feature_id): neighbouring chunks read together, up to block_chunks, the last one short",
         layout(false, 19, 3, 3, 5, 2),
         {18, 6, 0, 9},
         {{0, 3, 0, 10}, {0, 3, 15, 4}}},
        {"(time, feature_id): a run of needed chunks longer than block_chunks", layout(false, 30, 2, 2, 5, 2),
         {0, 7, 12, 29},
         {{0, 2, 0, 10}, {0, 2, 10, 5}, {0, 2, 25, 5}}},
        {"(feature_id, time): the rows of chunks that hold a station, every chunk across",
         layout(true, 10, 7, 3, 3, 1),
         {9, 4, 4},
         {{3, 3, 0, 3}, {3, 3, 3, 3}, {3, 3, 6, 1}, {9, 1, 0, 3}, {9, 1, 3, 3}, {9, 1, 6, 1}}},
        {"(feature_id, time): a row of chunks in one read",
         layout(true, 10, 7, 3, 3, 10),
         {4, 9},
         {{3, 3, 0, 7}, {9, 1, 0, 7}}},
        {"not chunked: slabs of whole rows", layout(true, 10, 4, 5, 4, 1), {7}, {{5, 5, 0, 4}}},
        // Chunks one station wide along a "feature_id" that declares more
        // chunks than memory could mark: the blocks follow the list.
        {"(time, feature_id): 2^62 chunks across, needed ones read together",
         layout(false, huge, 3, 2, 1, 4),
         {huge - 1, 5, none, 6, 5},
         {{0, 2, 5, 2}, {0, 2, huge - 1, 1}, {2, 1, 5, 2}, {2, 1, huge - 1, 1}}},
        {"(feature_id, time): 2^62 rows of chunks", layout(true, huge, 3, 1, 2, 1), {huge - 1},
         {{huge - 1, 1, 0, 2}, {huge - 1, 1, 2, 1}}},
        {"no station located", layout(false, 20, 10, 4, 5, 1), {none, none}, {}},
        {"no station listed", layout(true, 10, 7, 3, 3, 1), {}, {}},
    };
    // First case traced: positions 12, 0, 13 need chunks 0 and 2 (columns 0 and 10, five wide),
    // and none is skipped; they are read for each slab of four rows, the last two rows long as
    // there are ten steps, slab by slab with columns ascending.
    for (const auto& c : cases) {
        // Station-major case: 9 and the repeated 4 give chunk rows from 3 and 9, the latter one
        // row long; seven steps in chunks of three give columns 0, 3 and 6.
        const std::vector<Series_block> blocks = needed_blocks(c.layout, c.positions);
        ASSERT_EQ(blocks.size(), c.blocks.size()) << c.what;
        for (size_t b = 0; b < blocks.size(); ++b) {
            const Series_block& got = blocks[b];
            // Prints the received block's four fields beside the case name, so a failing case
            // shows what came out.
            EXPECT_EQ(got, c.blocks[b]) << c.what << ": block " << b << " is " << got.first_row << ", " << got.rows
                                        << ", " << got.first_column << ", " << got.columns;
        }
    }
}

TEST_F(Extraction, TimeMajorValuesCopiedFromEveryBlock)
{
    // velocity(time, feature_id) holds 10 + 10 k + t for feature k at step t.
    int velocity = -1, id_varid = -1;
    ASSERT_EQ(nc_inq_varid(ncid, "velocity", &velocity), NC_NOERR);
    ASSERT_EQ(nc_inq_varid(ncid, "feature_id", &id_varid), NC_NOERR);
    // velocity lies over (time, feature_id), so its layout is time-major.
    Series_layout layout = inspect_series(ncid, velocity, "velocity", path, 5, 3);
    EXPECT_FALSE(layout.station_major);
    const std::vector<int32_t> list = {15, 77, 11, 12, 13, 15};
    // Traced from 10 + 10 k + t: 15 is at position 4, giving 50, 51, 52; 77 is absent and reads
    // -9999.
    const std::vector<float> expected = {50, 51, 52, -9999, -9999, -9999, 10, 11, 12,
                                         20, 21, 22, 30, 31, 32, 50, 51, 52};
    // As chunked in the file (two rows of chunks of one chunk across), and
    // cut finer: blocks of two and one columns.
    for (const size_t columns : {layout.chunk_columns, size_t{2}}) {
        layout.chunk_columns = columns;
        // block_chunks = 1 keeps each chunk its own block, so no neighbouring chunks are joined.
        layout.block_chunks = 1;
        Counting_output notices;
        EXPECT_EQ(extract_stations(ncid, velocity, layout, locate_stations(ncid, id_varid, 5, list), list, notices),
                  expected)
            << columns;
        // The single 77 gives one notice in each pass.
        EXPECT_EQ(notices.bodies.size(), 1u);
    }
}
