// Inputs packed by varsqueeze, read by the programs that take values for
// what they mean: a packed copy gives what its source gives, within half a
// packing step, and the packed fill value is missing in both.
#include "programs/flowranks/tests/lookup_fixture.h"
#include "test_support/program_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using test_support::quote;

namespace {

constexpr float missing = -9999.0f;

// The CDL of a channel file with float flows, fill value -9999, over the
// dimensions given; `flows` are its data in storage order.
std::string channel_cdl(const std::string& flow_dimensions, std::size_t features, std::size_t steps,
                        const std::vector<int>& ids, const std::vector<double>& flows)
{
    std::string text = "netcdf channel {\ndimensions:\n  feature_id = " + std::to_string(features) +
                       " ;\n  time = " + std::to_string(steps) +
                       " ;\n  reference_time = 1 ;\nvariables:\n"
                       "  int time(time) ;\n    time:units = \"minutes since 1970-01-01 00:00:00 UTC\" ;\n"
                       "  int reference_time(reference_time) ;\n"
                       "    reference_time:units = \"minutes since 1970-01-01 00:00:00 UTC\" ;\n"
                       "  int crs ;\n  int feature_id(feature_id) ;\n"
                       "  float streamflow(" + flow_dimensions + ") ;\n    streamflow:_FillValue = -9999.f ;\n"
                       "    streamflow:units = \"m3 s-1\" ;\n"
                       "\n// global attributes:\n    :model_initialization_time = \"2026-01-02_06:00:00\" ;\n"
                       "data:\n  time = ";
    for (std::size_t t = 0; t < steps; ++t) text += (t ? ", " : "") + std::to_string(29446560 + 60 * t);
    text += " ;\n  reference_time = 29446500 ;\n  crs = 0 ;\n  feature_id = ";
    for (std::size_t i = 0; i < ids.size(); ++i) text += (i ? ", " : "") + std::to_string(ids[i]);
    text += " ;\n  streamflow = ";
    for (std::size_t i = 0; i < flows.size(); ++i) {
        char value[32];
        std::snprintf(value, sizeof value, "%.9g", flows[i]);
        text += (i ? ", " : "") + std::string(value);
    }
    return text + " ;\n}\n";
}

class Packed_inputs : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(root / "scratch");
        fs::create_directories(root / "logs");
        test_support::write_file(root / "pack.conf", "streamflow_scale_factor = 0.01\nstreamflow_add_offset = 0\n");
    }

    // Writes the CDL as channel.nc and packs its flows into packed.nc with
    // varsqueeze.
    void write_and_pack(const std::string& cdl)
    {
        test_support::write_file(root / "channel.cdl", cdl);
        test_support::ncgen(root / "channel.cdl", root / "channel.nc");
        test_support::Run_settings settings;
        settings.environment = {{"PP_SCRATCH", root / "scratch"}};
        const auto packed = test_support::run_program(
            VARSQUEEZE_EXE, "-c " + quote(root / "pack.conf") + " streamflow " + quote(root / "channel.nc") + " " +
                                quote(root / "packed.nc"),
            settings);
        ASSERT_EQ(packed.status, 0) << packed.output;
        const test_support::Netcdf_variable flows =
            test_support::read_netcdf(root / "packed.nc").variable("streamflow");
        ASSERT_EQ(flows.type, NC_INT);
        ASSERT_EQ(flows.attribute("_FillValue").number(), -999900);
    }

    test_support::Scratch_directory root;
};

}  // namespace

TEST_F(Packed_inputs, GaugepickExtractsThePackedCopyAsItsSource)
{
    const std::size_t features = 40, steps = 6;
    std::vector<int> ids;
    for (std::size_t i = 0; i < features; ++i) ids.push_back(static_cast<int>(1000 + 7 * i));
    // Flows of every size up to a few thousand, in hundredths at even
    // positions and off the packing grid at odd ones, and some missing.
    std::vector<double> flows;
    for (std::size_t i = 0; i < features * steps; ++i) {
        const double flow = static_cast<double>((i * 7919) % 400000);
        flows.push_back(i % 11 == 5 ? -9999.0 : i % 2 == 0 ? flow / 100.0 : flow / 97.0 + 0.0037);
    }
    write_and_pack(channel_cdl("feature_id, time", features, steps, ids, flows));

    std::string list;
    for (std::size_t i = 0; i < features; i += 3) list += std::to_string(ids[i]) + "\n";
    test_support::write_file(root / "list.csv", list);
    std::vector<std::vector<float>> extracts;
    for (const char* input : {"channel.nc", "packed.nc"}) {
        const std::string extract = root / (std::string("extract_") + input);
        const auto result = test_support::run_program(
            GAUGEPICK_EXE, "streamflow " + quote(root / input) + " " + quote(root / "list.csv") + " " + quote(extract));
        ASSERT_EQ(result.status, 0) << input << "\n" << result.output;
        extracts.push_back(test_support::read_netcdf(extract).variable("streamflow").as<float>());
    }
    const std::vector<float>& source = extracts[0];
    const std::vector<float>& packed = extracts[1];
    ASSERT_EQ(source.size(), (features + 2) / 3 * steps);
    ASSERT_EQ(packed.size(), source.size());
    // Within half a packing step, and half a float's step at the value; the
    // floats of flows in hundredths exactly.
    std::size_t missing_count = 0;
    for (std::size_t k = 0; k < source.size(); ++k) {
        // Row r is the station 3 r.
        const std::size_t position = k / steps * 3 * steps + k % steps;
        EXPECT_EQ(source[k], static_cast<float>(flows[position])) << k;
        if (source[k] == missing) ++missing_count;
        if (source[k] == missing || position % 2 == 0) EXPECT_EQ(packed[k], source[k]) << k;
        else EXPECT_NEAR(packed[k], source[k], 0.005 + std::fabs(source[k]) * 6e-8) << k;
    }
    EXPECT_GT(missing_count, 0u);
}

TEST_F(Packed_inputs, FlowranksGivesThePackedCopyTheCategoriesOfItsSource)
{
    // Percentiles of feature j: (j + 1) x 2^file, packed with 0.01, so
    // (j + 1) x 2^file x 0.01 m3/s in cubic feet. Each flow lies halfway
    // between two of them (or below the first, or above the last), far from
    // either compared with half a packing step.
    const std::size_t features = 300;
    lookup_fixture::Lookup lookup;
    for (std::size_t j = 0; j < features; ++j) lookup.ids.push_back(static_cast<int>(500 + j));
    lookup.packed = [](std::size_t file, std::size_t, std::size_t column) {
        return static_cast<int>((column + 1) << file);
    };
    lookup_fixture::write(lookup, root / "lookup");
    test_support::write_file(root / "support/channels_hbq_v12_oconus_web_mask.csv", "");

    const double cubic_feet = 35.314667;
    const float categories[] = {-5.0f, -3.0f, -1.25f, 0.0f, 0.5f, 1.5f, 3.0f};
    std::vector<double> flows;
    std::vector<float> expected;
    for (std::size_t j = 0; j < features; ++j) {
        const std::size_t k = j % 8;
        const auto percentile = [&](std::size_t file) { return (j + 1) * (1 << file) * 0.01 * cubic_feet; };
        if (k == 7) {
            flows.push_back(-9999.0);
            expected.push_back(missing);
        } else {
            flows.push_back(k == 0   ? percentile(0) / 2
                            : k == 6 ? percentile(5) * 2
                                     : (percentile(k - 1) + percentile(k)) / 2);
            expected.push_back(categories[k]);
        }
    }
    write_and_pack(channel_cdl("feature_id", features, 1, lookup.ids, flows));

    test_support::Run_settings settings;
    settings.environment = {{"PP_LOGS", root / "logs"}, {"PP_SUPPORT", root / "support"}};
    for (const char* input : {"channel.nc", "packed.nc"}) {
        const std::string output = root / (std::string("anomalies_") + input);
        const auto result = test_support::run_program(
            FLOWRANKS_EXE, quote(root / input) + " " + quote(root / "lookup") + " " + quote(output), settings);
        ASSERT_EQ(result.status, 0) << input << "\n" << result.output;
        EXPECT_EQ(test_support::read_netcdf(output).variable("streamflow_anomaly").as<float>(), expected) << input;
    }
}
