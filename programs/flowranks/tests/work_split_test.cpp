// The work split: chunks of the features, each classified in a deferred
// task, gathered in feature order.
#include "programs/flowranks/anomaly_support.h"
#include "programs/flowranks/asyn_task.h"

#include "lookup_fixture.h"

#include <gtest/gtest.h>

namespace {

// Tests how the classification work is split. feature_chunks cuts n features into inclusive index
// ranges: one range below five features, otherwise five, with the first range taking the
// remainder. Anomaly_support returns one category per id, in the order of the ids given.
// AsynTask::get_anomaly_values classifies one chunk against a shared Anomaly_map. The fixture
// roots a test environment in a scratch directory, masks feature 7 and writes lookup files for
// features 1 to 12.
class Flowranks_work_split : public testing::Test {
protected:
    Flowranks_work_split() : environment(EnvironDesc::TEST)
    {
        environment.setprefix(root.path());
        environment.setvalue(EnvironVar::PP_SUPPORT, "support");
        environment.setvalue(EnvironVar::PP_LOGS, "logs");
        std::filesystem::create_directories(root / "logs");
        log_manager = std::make_shared<Log_manager>("FLOWRANK", "flowrank.log", environment);
        test_support::write_file(root / "support/channels_hbq_v12_oconus_web_mask.csv", "7\n");
        // Features 1 to 12, each with its own thresholds 1 to 6 m3/s
        // times the feature's number.
        lookup_fixture::Lookup lookup;
        for (int id = 1; id <= 12; ++id) lookup.ids.push_back(id);
        // For file 2 and column 4 (id 5), this packs 3 * 100 * 5 = 1500, the third threshold of
        // feature 5.
        lookup.packed = [](std::size_t file, std::size_t, std::size_t column) {
            return static_cast<int>((file + 1) * 100 * (column + 1));
        };
        lookup_fixture::write(lookup, root / "lookup");
    }

    test_support::Scratch_directory root;
    Environment_interface environment;
    std::shared_ptr<Log_manager> log_manager;
};

}  // namespace

TEST(Flowranks_feature_chunks, TheFirstChunkTakesTheRemainder)
{
    using Chunks = std::vector<Feature_chunk>;
    EXPECT_EQ(feature_chunks(0), Chunks{});
    EXPECT_EQ(feature_chunks(1), (Chunks{{0, 0}}));
    EXPECT_EQ(feature_chunks(3), (Chunks{{0, 2}}));
    EXPECT_EQ(feature_chunks(4), (Chunks{{0, 3}}));
    EXPECT_EQ(feature_chunks(5), (Chunks{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}));
    EXPECT_EQ(feature_chunks(7), (Chunks{{0, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}}));
    // 9 = 5 * 1 + 4, so the first chunk holds 1 + 4 = 5 features, indices 0 to 4.
    EXPECT_EQ(feature_chunks(9), (Chunks{{0, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}}));
    EXPECT_EQ(feature_chunks(10), (Chunks{{0, 1}, {2, 3}, {4, 5}, {6, 7}, {8, 9}}));
    EXPECT_EQ(feature_chunks(11), (Chunks{{0, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}}));
    EXPECT_EQ(feature_chunks(12), (Chunks{{0, 3}, {4, 5}, {6, 7}, {8, 9}, {10, 11}}));
}

TEST_F(Flowranks_work_split, CategoriesComeBackInTheOrderOfTheIds)
{
    // Flow f of feature id lies in bin f - 1 of its thresholds (35.31 cubic
    // feet per m3/s): f = 0 below the first, f = 6 above the last.
    const float bins[] = {-5.0f, -3.0f, -1.25f, 0.0f, 0.5f, 1.5f, 3.0f};
    // The sizes cover a single chunk, exactly five chunks, and uneven remainders. Only 14 reaches
    // i = 13 and its unknown id 99.
    for (const std::size_t n : {1, 3, 5, 9, 10, 11, 12, 14}) {
        std::vector<int> ids;
        std::vector<float> flows;
        std::vector<float> expected;
        for (std::size_t i = 0; i < n; ++i) {
            // Some ids in the lookup files' order, some not, one unknown,
            // one masked.
            const int id = i == 13 ? 99 : static_cast<int>(i < 6 ? i + 1 : 18 - i);
            // Since 5 and 7 share no factor, seven successive i visit every bin. For example, i =
            // 3 gives 15 % 7 = 1.
            const std::size_t bin = (i * 5) % 7;
            ids.push_back(id);
            // Each flow sits halfway into its bin, away from both thresholds. For example, id 2 in
            // bin 1 gets 1.5 * 2 m3/s, between its thresholds of 2 and 4.
            flows.push_back(35.314667f * static_cast<float>(id) * (static_cast<float>(bin) + 0.5f));
            // Masked id 7 and unknown id 99 both come back as the missing value.
            expected.push_back(id == 7 || id == 99 ? -9999.0f : bins[bin]);
        }
        Anomaly_support support(log_manager, environment);
        EXPECT_EQ(support.get_anomaly_categories(root / "lookup", "2026-01-02_00", ids, flows), expected) << n;
    }
}

TEST_F(Flowranks_work_split, NoFeaturesStillBuildsTheMap)
{
    Anomaly_support support(log_manager, environment);
    // An empty id list still loads the lookup map. The two failures below show that its date and
    // files are checked even with nothing to classify.
    EXPECT_EQ(support.get_anomaly_categories(root / "lookup", "2026-01-02_00", {}, {}), std::vector<float>{});
    EXPECT_EQ(test_support::expect_failure([&] {
                  support.get_anomaly_categories(root / "lookup", "2026-02-30_00", {}, {});
              }).body,
              "Bad date: Day of month is not valid for year");
    EXPECT_EQ(test_support::expect_failure([&] {
                  support.get_anomaly_categories(root / "nowhere", "2026-01-02_00", {}, {});
              }).body,
              "No such file or directory\nFile \"" + root / "nowhere/p05.nc" + "\"");
}

TEST_F(Flowranks_work_split, ChunkChecks)
{
    const auto map = std::make_shared<Anomaly_map>(root / "lookup", "2026-01-02_00", log_manager, environment);
    // start and stop are inclusive, so 4..5 covers the two values. 1.0 lies below the first
    // threshold (-5), and 1e9 lies above the last (3).
    const AsynTask::Result result = AsynTask::get_anomaly_values(map, 4, 5, {5, 6}, {1.0f, 1.0e9f});
    EXPECT_EQ(result.values, (std::vector<float>{-5.0f, 3.0f}));
    EXPECT_EQ(result.start, 4u);
    EXPECT_EQ(result.stop, 5u);
    EXPECT_EQ(test_support::expect_failure([&] { AsynTask::get_anomaly_values(map, 0, 1, {1, 2}, {1.0f}); }).body,
              "Number of forecast ids and streamflow values should be the same");
    // Here the lengths agree, but 0..2 spans three entries against two values.
    EXPECT_EQ(
        test_support::expect_failure([&] { AsynTask::get_anomaly_values(map, 0, 2, {1, 2}, {1.0f, 2.0f}); }).body,
        "Mismatch between the give start/stop indices and the size of the data vectors");
}
