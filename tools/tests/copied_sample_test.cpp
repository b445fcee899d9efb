// Generates the samples whose configurations name files, copies them to
// another directory, removes the original and runs every configuration from
// the copy: a copied sample reads and writes only its own files.
#include "test_support/files.h"
#include "test_support/programs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using test_support::quote;

namespace {

size_t files_below(const std::string& directory, const std::string& extension)
{
    size_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(directory))
        if (entry.is_regular_file() && entry.path().extension() == extension) ++count;
    return count;
}

TEST(Copied_sample, RunsOnItsOwnFilesOnly)
{
    test_support::Scratch_directory scratch;
    const std::string original = scratch / "original";
    const std::string copy = scratch / "copy";
    for (const char* tool : {"make_sample_data", "make_tilepaint_sample"}) {
        const auto generated =
            test_support::run_command(quote(std::string(TOOLS_DIR) + "/" + tool) + " " + quote(original));
        ASSERT_EQ(generated.status, 0) << tool << "\n" << generated.output;
    }
    fs::copy(original, copy, fs::copy_options::recursive);
    fs::remove_all(original);

    // Nothing outside the copy may lead a run to its files: no root prefix
    // and no scratch directory from the environment.
    test_support::Run_settings settings;
    settings.directory = copy;
    settings.unset = {"TOLVA_SAMPLE_ROOT", "TOLVA_SCRATCH_PATH"};
    const std::pair<const char*, const char*> runs[] = {
        {REGIONCUT_EXE, "regioncut.conf"},          {RASTERWARP_EXE, "rasterwarp_mercator.conf"},
        {RASTERWARP_EXE, "rasterwarp_latlon.conf"}, {TILEPAINT_EXE, "tilepaint_channel.conf"},
        {TILEPAINT_EXE, "tilepaint_raster.conf"},   {TILEPAINT_EXE, "tilepaint_tiles.conf"},
    };
    for (const auto& [program, configuration] : runs) {
        const auto result = test_support::run_program(program, std::string("-c ") + configuration, settings);
        EXPECT_EQ(result.status, 0) << configuration << "\n" << result.output;
    }

    EXPECT_FALSE(test_support::exists(original));
    EXPECT_EQ(files_below(copy + "/regions", ".nc"), 24u);
    EXPECT_EQ(files_below(copy + "/reprojected", ".nc"), 2u);
    EXPECT_EQ(files_below(copy + "/templates", ".nc"), 4u);
    EXPECT_EQ(files_below(copy + "/tilepaint/maps", ".png"), 2u);
    EXPECT_EQ(files_below(copy + "/tilepaint/tiles", ".png"), 4u);
}

}  // namespace
