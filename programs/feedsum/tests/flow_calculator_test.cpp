/*
 * Tests how Flow_calculator sorts a file path into a file kind and takes a region code from it.
 * The fixture points a test environment at a scratch directory holding a properties file that sets
 * FEEDSUM_VAR_NAME, and each test builds a fresh calculator from them. The region test also
 * captures messages, to check that only a path without channel_rt is reported.
 */
#include "programs/feedsum/flow_calculator.h"

#include "test_support/program_test_support.h"

#include <gtest/gtest.h>

namespace {

class Flow_calculator_paths : public testing::Test {
protected:
    Flow_calculator_paths() : environment(EnvironDesc::TEST)
    {
        environment.setprefix(directory.path());
        test_support::write_file(directory / "feedsum.config", "Setting/FEEDSUM_VAR_NAME upstream_flow\n");
    }

    Flow_calculator calculator()
    {
        return Flow_calculator("to.nc", "from.nc", std::make_shared<Log_manager>("feedsum", "feedsum.log", environment),
                               std::make_shared<Configuration_properties>(directory / "feedsum.config"),
                               environment);
    }

    // Declared before environment, so it is built first and outlives it; the constructor reads its
    // path for setprefix.
    test_support::Scratch_directory directory;
    Environment_interface environment;
};

}  // namespace

TEST_F(Flow_calculator_paths, FileKindByTheTextsOfThePath)
{
    const struct {
        const char* path;
        Filetypes::ENUM kind;
    } cases[] = {
        {"/data/model.t06z.channel_rt.f003.abrfc.nc", Filetypes::RFC},
        {"/data/model.t06z.analysis_assim.channel_rt.tm00.abrfc.nc", Filetypes::RFC_ASSIM},
        {"/data/model.t06z.channel_rt.f003.conus.nc", Filetypes::CONUS},
        {"/data/model.t06z.analysis_assim.channel_rt.tm00.conus.nc", Filetypes::CONUS_ASSIM},
        {"/data/model.t06z.channel_rt.f003.hawaii.nc", Filetypes::CONUS},
        // National texts are tested first, anywhere in the path.
        {"/data/conus/model.t06z.channel_rt.f003.abrfc.nc", Filetypes::CONUS},
        {"/data/hawaii/model.analysis_assim.abrfc.nc", Filetypes::CONUS_ASSIM},
        {"/data/model.t06z.channel_rt.f003.nc", Filetypes::UNKNOWN},
        {"/data/CONUS.RFC.nc", Filetypes::UNKNOWN},
    };
    auto flow = calculator();
    // Matching goes by lowercase texts: "/data/CONUS.RFC.nc" matches no kind, while hawaii counts
    // as national like conus.
    for (const auto& item : cases) EXPECT_EQ(flow.get_channel_type(item.path), item.kind) << item.path;
}

TEST_F(Flow_calculator_paths, RegionCodeFromTheNextToLastPart)
{
    // The code is the next-to-last dot part without its "rfc" ending: "abrfc.nc" gives "ab",
    // "x.nc" gives "x", and "channel_rt", with one part, gives "".
    const struct {
        const char* path;
        const char* code;
    } cases[] = {
        {"/data/rfc/model.t06z.channel_rt.f003.abrfc.nc", "ab"},
        {"model.t06z.channel_rt.f003.wgrfc.nc", "wg"},
        {"/data/channel_rt/x.nc", "x"},
        {"/data/channel_rt/2026.f.nc", "f"},
        {"channel_rt", ""},
        // Directories the tokeniser cannot read past do not choose the code.
        {"/tmp/tolva-test-30ETRD/input/model.t06z.channel_rt.f003.abrfc.nc", "ab"},
        {"/srv/run-1e/model.t06z.channel_rt.f003.cbrfc.nc", "cb"},
    };
    auto flow = calculator();
    test_support::Message_capture capture;
    for (const auto& item : cases) EXPECT_EQ(flow.get_rfc_abbrevation(item.path), item.code) << item.path;
    // Each path above holds channel_rt somewhere, even only as a directory, so none is reported.
    EXPECT_TRUE(capture.messages().empty());

    // A path that names no channel file is reported; its code is still taken.
    EXPECT_EQ(flow.get_rfc_abbrevation("/data/model.t06z.land.f003.abrfc.nc"), "ab");
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(capture.messages()[0].body, "Not a channel_rt file /data/model.t06z.land.f003.abrfc.nc");
    EXPECT_EQ(capture.messages()[0].trace, std::vector<std::string>{"Flow_calculator::get_rfc_abbrevation"});
}
