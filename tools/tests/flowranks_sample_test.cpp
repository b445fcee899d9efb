// The flowranks sample's forecasts are one model run: each file's times, as
// numbers and as the global attributes give them, are its lead hours after
// the initialization.
#include "test_support/files.h"

#include <gtest/gtest.h>

#include <string>

using test_support::quote;

namespace {

TEST(Flowranks_sample, ForecastTimesFollowTheInitialization)
{
    test_support::Scratch_directory scratch;
    const auto generated =
        test_support::run_command(quote(std::string(TOOLS_DIR) + "/make_flowranks_sample") + " " + quote(scratch.path()));
    ASSERT_EQ(generated.status, 0) << generated.output;

    struct Lead {
        const char* file;
        const char* valid;
        const char* valid_attribute;
    };
    for (const Lead& lead : {Lead{"f001", "2026-12-14 07", "2026-12-14_07:00:00"},
                             Lead{"f002", "2026-12-14 08", "2026-12-14_08:00:00"},
                             Lead{"f003", "2026-12-14 09", "2026-12-14_09:00:00"}}) {
        SCOPED_TRACE(lead.file);
        const std::string path =
            scratch / ("flowranks/forecasts/model.t06z.short_range.channel_rt." + std::string(lead.file) + ".conus.nc");
        // ncdump -t turns the minutes since 1970 into dates by the units.
        const std::string header = test_support::ncdump("-t -v time,reference_time", path);
        EXPECT_NE(header.find(":model_initialization_time = \"2026-12-14_06:00:00\" ;"), std::string::npos) << header;
        EXPECT_NE(header.find(":model_output_valid_time = \"" + std::string(lead.valid_attribute) + "\" ;"),
                  std::string::npos)
            << header;
        EXPECT_NE(header.find(" reference_time = \"2026-12-14 06\" ;"), std::string::npos) << header;
        EXPECT_NE(header.find(" time = \"" + std::string(lead.valid) + "\" ;"), std::string::npos) << header;
    }
}

}  // namespace
