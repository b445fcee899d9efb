// The threaded extraction on its own: an error on a thread reaches the caller.
#include "programs/gaugepick/station_extraction.h"

#include "test_support/program_test_support.h"

#include <gtest/gtest.h>
#include <netcdf.h>
#include <omp.h>

namespace {

const std::string fixture = std::string(TOLVA_SOURCE_DIR) + "/programs/gaugepick/tests/testdata/input.cdl";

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
        omp_set_num_threads(2);
        test_support::ncgen(fixture, directory / "input.nc");
        ASSERT_EQ(nc_open((directory / "input.nc").c_str(), NC_NOWRITE, &ncid), NC_NOERR);
        ASSERT_EQ(nc_inq_varid(ncid, "streamflow", &varid), NC_NOERR);
    }
    void TearDown() override { nc_close(ncid); }

    test_support::Scratch_directory directory;
    int ncid = -1, varid = -1;
    const std::vector<int32_t> ids = {11, 12, 13, 12, 15};
};

}  // namespace

TEST_F(Extraction, ErrorOnAThreadReachesTheCaller)
{
    const Series_layout layout = inspect_series(ncid, varid, "streamflow", 5, 3);
    Failing_output failing;
    // Missing ids on both threads' halves: each notice fails.
    test_support::expect_failure([&] { extract_stations(ncid, varid, layout, ids, {98, 11, 12, 99}, failing); },
                                 "notice sink failed", {"main::extract_stations"});
}

TEST_F(Extraction, RowsFollowTheListForEveryLength)
{
    const Series_layout layout = inspect_series(ncid, varid, "streamflow", 5, 3);
    EXPECT_EQ(layout.slab_rows, 2u);
    const std::vector<float> series[] = {{1.5f, 1.25f, 1.125f}, {2.5f, 2.25f, 2.125f}, {3.5f, 3.25f, 3.125f},
                                         {4.5f, 4.25f, 4.125f}, {5.5f, 5.25f, 5.125f}};
    // Lists of every length up to nine: odd and even splits between the threads.
    const std::vector<int32_t> pool = {15, 12, 77, 11, 13, 15, 11, 77, 12};
    for (size_t n = 0; n <= pool.size(); ++n) {
        const std::vector<int32_t> list(pool.begin(), pool.begin() + static_cast<std::ptrdiff_t>(n));
        Counting_output notices;
        const std::vector<float> values = extract_stations(ncid, varid, layout, ids, list, notices);
        ASSERT_EQ(values.size(), n * 3);
        size_t missing = 0;
        for (size_t i = 0; i < n; ++i) {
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
        EXPECT_EQ(notices.bodies,
                  std::vector<std::string>(missing, "Requested feature with id 77 was not found in the timeseries "
                                                    "file. Please check the list of requested ids."))
            << n;
    }
}

TEST_F(Extraction, RefusesVariablesOfAnotherShape)
{
    const std::pair<const char*, const char*> cases[] = {{"flat", "feature_id"}, {"other", "extra, time"}};
    for (const auto& [name, dimensions] : cases) {
        int other = -1;
        ASSERT_EQ(nc_inq_varid(ncid, name, &other), NC_NOERR);
        test_support::expect_failure([&] { inspect_series(ncid, other, name, 5, 3); },
                                     "Variable \"" + std::string(name) + "\" lies over (" + dimensions +
                                         "); expected (feature_id, time) or (time, feature_id)",
                                     {"main::inspect_series"});
    }
}
