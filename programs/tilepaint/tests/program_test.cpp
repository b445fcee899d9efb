// tilepaint run as its users run it: the real executable on small fixtures,
// its images read back by an independent PNG decoder, one letter a pixel.
#include "programs/tilepaint/tests/png_chunks.h"
#include "programs/tilepaint/tests/shapefile_writer.h"
#include "test_support/program_test_support.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

namespace {

namespace fs = std::filesystem;
using test_support::quote;
using Lines = std::vector<std::string>;
using Attributes = std::vector<std::pair<std::string, std::string>>;

// String-literal concatenation, so TOLVA_SOURCE_DIR must expand to a string literal at compile
// time; every fixture path below is this directory plus a file name.
const std::string testdata = TOLVA_SOURCE_DIR "/programs/tilepaint/tests/testdata/";

// Maps an exact RGB triple to the one-letter code the expected pictures use: white '.', red 'r',
// green 'g', blue 'b', black 'k'. Any other colour, even one step off such as (254, 0, 0), becomes
// '?', so a shaded or blended pixel shows up in a failed comparison rather than passing as its
// nearest colour.
char letter(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    const std::map<std::array<std::uint8_t, 3>, char> letters{
        {{255, 255, 255}, '.'}, {{255, 0, 0}, 'r'}, {{0, 255, 0}, 'g'}, {{0, 0, 255}, 'b'}, {{0, 0, 0}, 'k'}};
    // The key is the whole triple, so all three channels must match exactly; the table is rebuilt
    // on every call, which only costs time.
    const auto found = letters.find({red, green, blue});
    return found == letters.end() ? '?' : found->second;
}

// The palette image as letters, one line a row.
Lines picture(const std::string& path)
{
    // When a file has several PLTE chunks, each overwrites the palette, so the last one wins; with
    // none the palette stays empty and every pixel becomes '!'.
    const auto chunks = tilepaint_test::read_png_chunks(path);
    std::vector<std::uint8_t> palette;
    for (const auto& chunk : chunks)
        if (chunk.type == "PLTE") palette = chunk.data;
    Lines lines;
    // Each byte of a decoded row is taken as one palette index, so the picture is only right for
    // images with one byte per pixel.
    for (const auto& row : tilepaint_test::decode_png_rows(chunks, 1)) {
        std::string line;
        // Index i needs the palette bytes 3i, 3i+1 and 3i+2; the check keeps 3i+2 inside the
        // palette. With five entries (15 bytes), index 4 reads bytes 12 to 14, while index 5 would
        // need byte 17 and paints '!'. The 3u promotes the uint8_t to unsigned before multiplying.
        for (const std::uint8_t index : row)
            line += 3u * index + 2 < palette.size()
                        ? letter(palette[3u * index], palette[3u * index + 1], palette[3u * index + 2])
                        : '!';
        lines.push_back(line);
    }
    return lines;
}

// The text chunks in file order.
Attributes attributes(const std::string& path)
{
    // A tEXt chunk holds a key, a NUL byte and the value, so the text is split at its first NUL.
    // Pairs are kept in file order, which lets the tests check the order of the keys as well as
    // their values.
    Attributes result;
    for (const auto& chunk : tilepaint_test::read_png_chunks(path)) {
        if (chunk.type != "tEXt") continue;
        const std::string text(chunk.data.begin(), chunk.data.end());
        const auto nul = text.find('\0');
        result.emplace_back(text.substr(0, nul), text.substr(nul + 1));
    }
    return result;
}

std::string attribute(const std::string& path, const std::string& key)
{
    for (const auto& [k, v] : attributes(path))
        if (k == key) return v;
    return "<none>";
}

// Lists every entry in the directory, subdirectories included, by file name only. A directory that
// does not exist gives an empty list, so "no image written" can be checked before the program has
// made anything.
std::vector<std::string> images_in(const std::string& directory)
{
    std::vector<std::string> names;
    if (!fs::exists(directory)) return names;
    for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
    // directory_iterator gives no fixed order, so sorting is what makes comparisons with the
    // expected vectors stable.
    std::sort(names.begin(), names.end());
    return names;
}

// Sets the access and modification times of the path to the same absolute second count. The tests
// use values one second apart to fix which of two files counts as newer.
void set_modification_time(const std::string& path, time_t seconds)
{
    const utimbuf times{seconds, seconds};
    // A fatal assertion in a void helper only returns from the helper; the calling test carries on
    // and is marked failed.
    ASSERT_EQ(utime(path.c_str(), &times), 0) << path;
}

// Each test gets a fresh scratch root holding generated netCDF inputs, two shapefiles and empty
// maps, cache and scratch directories. It then writes one config file and runs the real executable
// against it.
class Tilepaint : public testing::Test {
protected:
    void SetUp() override
    {
        // ncgen turns each CDL text fixture into a binary netCDF file under the root's input
        // directory.
        test_support::ncgen(testdata + "program_stations.cdl", root / "input/stations.nc");
        test_support::ncgen(testdata + "program_flow.cdl", root / "input/flow.nc");
        test_support::ncgen(testdata + "program_mask.cdl", root / "input/mask.nc");
        test_support::ncgen(testdata + "program_raster.cdl", root / "input/soil.nc");
        shapefile_test::Shapefile reaches;
        // Column 0 holds the station id and column 1 the stream order, matching
        // shape_file_station_id and shape_file_stream_order in the config. The character column
        // NAME exists so a test can point the station id at text values.
        reaches.columns = {{"STATION", 'N', 10}, {"ORDER", 'N', 4}, {"NAME", 'C', 8}};
        // On the 0..4 by 0..4 map, reach 101 runs east to west along y = 2.5. That is the pixel
        // row spanning 2 to 3 degrees, the second row from the top, so it crosses all four
        // columns. Reaches 102 and 103 run north to south along the centres of columns 1 and 3.
        reaches.add(shapefile_test::polyline({{{0.5, 2.5}, {3.5, 2.5}}}), {"101", "2", "Fiji"});
        reaches.add(shapefile_test::polyline({{{1.5, 3.5}, {1.5, 0.5}}}), {"102", "1", "Tonga"});
        reaches.add(shapefile_test::polyline({{{3.5, 3.5}, {3.5, 0.5}}}), {"103", "1", "Samoa"});
        // The shapes directory must exist before the first shapefile is written into it.
        fs::create_directories(root / "shapes");
        shapefile_test::write_shapefile(root / "shapes/reaches", reaches);
        shapefile_test::Shapefile outline;
        // Shape type 5 is a polygon in the ESRI shapefile format, so this outline can be drawn as
        // a filled background layer.
        outline.shape_type = 5;
        outline.add(shapefile_test::polygon({shapefile_test::square(0.5, 0.5, 3)}), {"1"});
        shapefile_test::write_shapefile(root / "shapes/outline", outline);
        for (const char* directory : {"maps", "cache", "scratch"}) fs::create_directories(root / directory);
    }

    // The channel map of the fixtures; later lines replace earlier ones.
    std::string channel_config(const std::string& overrides = "") const
    {
        // Paths that start with '/' go through env_directory_prefix, and run() sets
        // TILEPAINT_TEST_ROOT to the scratch root, so /cache/reaches.nc ends up as
        // root/cache/reaches.nc in the tests' checks. There are three data classes: 1 to 1.5 red,
        // 2 to 2.5 green, 3 to 3.5 blue. The mask paints 1 white and 0 blue. Limits of 0 4 0 4 on
        // a 4 x 4 image give one-degree pixels. The overrides come last, so they replace any
        // earlier key.
        return "env_directory_prefix = TILEPAINT_TEST_ROOT\n"
               "data_mins = 1 2 3\n"
               "data_maxs = 1.5 2.5 3.5\n"
               "data_reds = 255 0 0\n"
               "data_greens = 0 255 0\n"
               "data_blues = 0 0 255\n"
               "land_water_mins = 1 0\n"
               "land_water_maxs = 1 0\n"
               "land_water_reds = 255 0\n"
               "land_water_greens = 255 0\n"
               "land_water_blues = 255 255\n"
               "input_variable = streamflow\n"
               "data_type = channel\n"
               "station_file = /input/stations.nc\n"
               "station_variable = station_id\n"
               "shape_file = /shapes/reaches\n"
               "shape_file_station_id = STATION\n"
               "shape_file_stream_order = ORDER\n"
               "land_water_mask = /input/mask.nc\n"
               "output_directory = /maps\n"
               "output_suffix = _flow\n"
               "limits = 0 4 0 4\n"
               "height = 4\n"
               "width = 4\n"
               "force_write = true\n"
               "input_file = " +
               root / "input/flow.nc" + "\ninput_time_index = 0\n" + overrides;
    }

    // The raster map: six by four one-degree pixels under a square outline.
    std::string raster_config(const std::string& overrides = "") const
    {
        // The channel-only keys are set to "" instead of being dropped, so the base text still
        // parses and every key is present. Because the raster overrides are passed as
        // channel_config's overrides, a caller's own overrides are appended after them and win
        // again.
        return channel_config("data_type = raster\n"
                              "input_variable = SOIL_SAT\n"
                              "station_file = \"\"\n"
                              "station_variable = \"\"\n"
                              "shape_file = \"\"\n"
                              "shape_file_station_id = \"\"\n"
                              "shape_file_stream_order = \"\"\n"
                              "land_water_mask = \"\"\n"
                              "background_shapes = /shapes/outline\n"
                              "output_suffix = _soil\n"
                              "limits = 0 6 0 4\n"
                              "width = 6\n"
                              "input_file = " +
                              root / "input/soil.nc" + "\n" + overrides);
    }

    // Every call overwrites root/run.conf, so each run sees only the config it was given.
    // TOLVA_SCRATCH_PATH points the program's scratch work at root/scratch, where the tests can
    // look for leftovers.
    test_support::Command_result run(const std::string& config, const std::string& options = "-v")
    {
        test_support::write_file(root / "run.conf", config);
        return test_support::run_command("env TILEPAINT_TEST_ROOT=" + quote(root.path()) +
                                         " TOLVA_SCRATCH_PATH=" + quote(root / "scratch") + " " + TILEPAINT_EXE +
                                         " " + options + " -c " + quote(root / "run.conf"));
    }

    // Every path helper goes through this member, and the tests build paths both with root / "..."
    // and with root.path().
    test_support::Scratch_directory root;
};

TEST_F(Tilepaint, ChannelMapPaintsReachesByValueOverTheLandWaterMask)
{
    // Time index 0 of flow.nc gives reach 101 a value in the red class and reach 102 a value in
    // the green class. Reach 103 holds -9999, which matches no class.
    const auto result = run(channel_config());
    ASSERT_EQ(result.status, 0) << result.output;
    // The image name is the input's base name, ".i", the time index and output_suffix: flow + .i0
    // + _flow + .png.
    const std::string image = root / "maps/flow.i0_flow.png";
    // The western column is water (the background takes the mask's colour
    // of 0). Station 101 (order 2) lies over 102 and 103; 103's no-data
    // value fits no class and is painted with the first class's colour.
    EXPECT_EQ(picture(image), (Lines{"bg.r", "rrrr", "bg.r", "bg.r"}));
    EXPECT_NE(result.output.find("Unable to classify value -9999\n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Encountered unclassifiable value \"-9999\" 1 times in " + root / "input/flow.nc"),
              std::string::npos);
    EXPECT_NE(result.output.find("Finished " + image), std::string::npos);
    EXPECT_EQ(attribute(image, "valid_time"), "2015-06-01 00:00:00 UTC");
    EXPECT_EQ(attribute(image, "start_time"), "2015-06-01 00:00:00 UTC");
    EXPECT_EQ(attribute(image, "initialization_time"), "2015-05-31 18:00:00 UTC");
}

TEST_F(Tilepaint, ThePixelCacheGivesTheSameImageAndIsRebuiltWhenStale)
{
    // Index 1 recolours the reaches: 101 green, 102 blue, 103 red. This picture, drawn without a
    // cache, is the reference for the cached runs.
    const std::string image = root / "maps/flow.i1_flow.png";
    ASSERT_EQ(run(channel_config("input_time_index = 1\n")).status, 0);
    const Lines without_cache = picture(image);
    EXPECT_EQ(without_cache, (Lines{"bb.r", "gggg", "bb.r", "bb.r"}));

    const std::string cached = channel_config("cached_channel_file = /cache/reaches.nc\n");
    // The building run uses time index 0 and the reusing run uses index 1, yet the reused image
    // matches the uncached index-1 picture. So the cache can only hold where each station is
    // drawn, not the values; the header check below shows plotted_station_id.
    const auto building = run(cached);
    ASSERT_EQ(building.status, 0) << building.output;
    EXPECT_NE(building.output.find("Creating cached data file " + root / "cache/reaches.nc"), std::string::npos);
    const auto reusing = run(cached + "input_time_index = 1\n");
    ASSERT_EQ(reusing.status, 0) << reusing.output;
    EXPECT_NE(reusing.output.find("Drawing cached reaches in " + root / "cache/reaches.nc"), std::string::npos);
    // "Looping through" appears only when the reaches are walked again, so its absence shows the
    // second run painted only from the cache.
    EXPECT_EQ(reusing.output.find("Looping through"), std::string::npos);
    EXPECT_EQ(picture(image), without_cache);

    // A station file newer than the cache: the cache is removed and rebuilt.
    set_modification_time(root / "cache/reaches.nc", 1000000);
    set_modification_time(root / "input/stations.nc", 1000001);
    const auto stale = run(cached);
    ASSERT_EQ(stale.status, 0) << stale.output;
    EXPECT_NE(stale.output.find("Removing old cached channel file due to newer station file"), std::string::npos);
    EXPECT_NE(stale.output.find("Creating cached data file"), std::string::npos);

    // Another image size no longer aligns: rebuilt under force_write, a
    // failed run without it.
    const auto resized = run(cached + "height = 2\nwidth = 2\n");
    ASSERT_EQ(resized.status, 0) << resized.output;
    EXPECT_NE(resized.output.find("Cached channels in " + root / "cache/reaches.nc" + " do not align"),
              std::string::npos);
    // The rebuilt cache is made from scratch, with nothing of the old
    // header carried over.
    const std::string header = test_support::ncdump("-h", root / "cache/reaches.nc");
    // These header lines show a cache made only for the 2 x 2 image, with station ids filled with
    // -1 where no reach is drawn.
    for (const char* line : {"time = 1 ;", "y = 2 ;", "x = 2 ;", "int plotted_station_id(time, y, x) ;",
                             "plotted_station_id:_FillValue = -1 ;"})
        EXPECT_NE(header.find(line), std::string::npos) << line << "\n" << header;
    // This run is back at the base 4 x 4 size, so the 2 x 2 cache no longer aligns, and without
    // force_write the run fails with status 1.
    const auto refused = run(cached + "force_write = false\n");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.output.find("already exists"), std::string::npos) << refused.output;
}

// A run killed between a cache's rename and the removal of its run
// directory leaves that directory, empty, beside the cache (or in the
// scratch directory). A run that only paints from the cache clears it once
// its owner is provably gone, and leaves a live run's directory alone.
TEST_F(Tilepaint, ARunPaintingFromTheCacheClearsWhatKilledBuildsLeft)
{
    const std::string cached = channel_config("cached_channel_file = /cache/reaches.nc\n");
    ASSERT_EQ(run(cached).status, 0);
    // test_support supplies one directory name whose owning process is gone and one whose owner is
    // still running. They are placed where a killed build would leave them, before the painting
    // run.
    const std::string gone = test_support::gone_run_directory_name("tilepaint");
    const std::string live = test_support::live_run_directory_name("tilepaint");
    for (const std::string& path : {root / ("cache/" + gone), root / ("scratch/" + gone), root / ("cache/" + live)})
        fs::create_directories(path);

    const auto reading = run(cached);
    ASSERT_EQ(reading.status, 0) << reading.output;
    EXPECT_NE(reading.output.find("Drawing cached reaches in"), std::string::npos) << reading.output;
    EXPECT_EQ(reading.output.find("Creating cached data file"), std::string::npos) << reading.output;
    // The gone run's directory has been removed from the cache directory while the live one stays.
    // The order of the expected vector relies on the sorted listing.
    EXPECT_EQ(images_in(root / "cache"), (std::vector<std::string>{live, "reaches.nc"}));
    EXPECT_TRUE(images_in(root / "scratch").empty());
}

TEST_F(Tilepaint, AnEmptyCachePathNeverTouchesTheRootDirectory)
{
    // An empty path once became the bare root prefix: the root directory
    // itself, which a newer station file then had removed.
    set_modification_time(root.path(), 1000);
    const auto result = run(channel_config("cached_channel_file = \"\"\n"));
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_TRUE(fs::exists(root / "input/stations.nc"));
    // No message containing "cached" means no cache was made, checked or removed; the empty cache
    // directory confirms it.
    EXPECT_EQ(result.output.find("cached"), std::string::npos) << result.output;
    EXPECT_TRUE(fs::is_empty(root / "cache"));
}

TEST_F(Tilepaint, RasterMapTakesTimesFromTheRasterUnderTheOutlines)
{
    // Outline pixels are drawn black ('k'). The other letters are the soil values classed by the
    // same three data classes and the mask colours.
    const auto result = run(raster_config());
    ASSERT_EQ(result.status, 0) << result.output;
    const std::string image = root / "maps/soil.i0_soil.png";
    EXPECT_EQ(picture(image), (Lines{"kkkkgb", "krgkrg", "kbrkb.", "kkkkgg"}));
    // One valid time with bounds: the bounds give the start and stop times.
    EXPECT_EQ(attribute(image, "valid_time"), "2015-06-01 06:00:00 UTC");
    EXPECT_EQ(attribute(image, "start_time"), "2015-06-01 00:00:00 UTC");
    EXPECT_EQ(attribute(image, "stop_time"), "2015-06-01 06:00:00 UTC");
    EXPECT_EQ(attribute(image, "initialization_time"), "2015-06-01 00:00:00 UTC");
}

TEST_F(Tilepaint, TextAttributesAreInKeyOrderAndConfiguredKeysReplaceComputedOnes)
{
    // A 1 x 1 degree area on a 3 x 3 image gives steps of 1/3 degree. The configured keys add zzz
    // and aaa and replace the computed valid_time.
    const auto result = run(raster_config("limits = 0 1 0 1\nheight = 3\nwidth = 3\n"
                                          "attribute_keys = zzz valid_time aaa\n"
                                          "attribute_values = last configured first\n"));
    ASSERT_EQ(result.status, 0) << result.output;
    Attributes written = attributes(root / "maps/soil.i0_soil.png");
    // The southern edge is the grid's, 1 less three thirds: zero give or
    // take the last bit, written to 12 digits.
    ASSERT_EQ(written.at(5).first, "min_y");
    EXPECT_NEAR(std::stod(written.at(5).second), 0.0, 1e-15);
    written.at(5).second = "0";
    // All keys come out in lexical order, the configured ones included. The resolution 1/3 is
    // written to 12 significant digits: 0.333333333333.
    EXPECT_EQ(written,
              (Attributes{{"aaa", "first"},
                          {"initialization_time", "2015-06-01 00:00:00 UTC"},
                          {"max_x", "1"},
                          {"max_y", "1"},
                          {"min_x", "0"},
                          {"min_y", "0"},
                          {"number_columns", "3"},
                          {"number_rows", "3"},
                          {"start_time", "2015-06-01 00:00:00 UTC"},
                          {"stop_time", "2015-06-01 06:00:00 UTC"},
                          {"valid_time", "configured"},
                          {"x_axis_resolution", "0.333333333333"},
                          {"y_axis_resolution", "0.333333333333"},
                          {"zzz", "last"}}));
}

TEST_F(Tilepaint, TiledRunNamesTilesFromTheSouthWestWithACacheEach)
{
    // A 4 x 4 image cut into 2 x 2 tiles gives four 2 x 2 images, each with its own cache file,
    // named with the tile's row and column.
    const std::string tiled = channel_config("number_tile_rows = 2\nnumber_tile_columns = 2\n"
                                             "cached_channel_file = /cache/reaches.nc\n");
    const auto result = run(tiled);
    ASSERT_EQ(result.status, 0) << result.output;
    // The names carry three-digit R and C numbers, so the sorted listing runs south-west,
    // south-east, north-west, north-east.
    EXPECT_EQ(images_in(root / "maps"), (std::vector<std::string>{"flow.i0_flow_R000C000.png", "flow.i0_flow_R000C001.png",
                                                                  "flow.i0_flow_R001C000.png", "flow.i0_flow_R001C001.png"}));
    // The whole map is {"bg.r", "rrrr", "bg.r", "bg.r"}: row 0 of the tiles
    // is its southern half.
    EXPECT_EQ(picture(root / "maps/flow.i0_flow_R000C000.png"), (Lines{"bg", "bg"}));
    EXPECT_EQ(picture(root / "maps/flow.i0_flow_R000C001.png"), (Lines{".r", ".r"}));
    EXPECT_EQ(picture(root / "maps/flow.i0_flow_R001C000.png"), (Lines{"bg", "rr"}));
    EXPECT_EQ(picture(root / "maps/flow.i0_flow_R001C001.png"), (Lines{".r", "rr"}));
    EXPECT_EQ(attribute(root / "maps/flow.i0_flow_R001C000.png", "tile_row"), "1");
    EXPECT_EQ(attribute(root / "maps/flow.i0_flow_R001C000.png", "tile_column"), "0");
    // Row 1 is the northern half, so its southern edge is at latitude 2 of the 0 to 4 limits.
    EXPECT_EQ(attribute(root / "maps/flow.i0_flow_R001C000.png", "min_y"), "2");
    EXPECT_EQ(images_in(root / "cache"), (std::vector<std::string>{"reaches_R000C000.nc", "reaches_R000C001.nc",
                                                                   "reaches_R001C000.nc", "reaches_R001C001.nc"}));

    // Each tile's cache is checked against the station file as the whole
    // map's is: a newer station file replaces all four.
    for (const auto& name : images_in(root / "cache")) set_modification_time(root / ("cache/" + name), 1000000);
    set_modification_time(root / "input/stations.nc", 1000001);
    const auto stale = run(tiled);
    ASSERT_EQ(stale.status, 0) << stale.output;
    // Each search starts one character past the last match, so every occurrence is counted; four
    // removals means each tile's cache was compared with the station file.
    int removals = 0;
    for (auto at = stale.output.find("Removing old cached channel file"); at != std::string::npos;
         at = stale.output.find("Removing old cached channel file", at + 1))
        ++removals;
    EXPECT_EQ(removals, 4) << stale.output;
    EXPECT_EQ(picture(root / "maps/flow.i0_flow_R001C001.png"), (Lines{".r", "rr"}));
}

// The edges of a world map's cells are sums of rounded steps: at 900 x 450
// the southern one came out at -90.00000000000001, and the reach and outline
// layers refused it as a latitude. A world map draws at every size, with
// and without outlines, whole and in tiles.
TEST_F(Tilepaint, AWorldMapDrawsAtAnySize)
{
    // A ring inside the globe, and one along its southern part as Natural
    // Earth writes Antarctica, a rounding beyond the edges.
    shapefile_test::Shapefile world;
    // Both rings are polygons (type 5). The second ring has edges rounded just past -180, 180 and
    // -90, as some world datasets have them.
    world.shape_type = 5;
    world.add(shapefile_test::polygon({{{-170, -80}, {-170, 80}, {170, 80}, {170, -80}, {-170, -80}}}), {"1"});
    const double west = -180.00000000000006, east = 180.00000000000006, south = -90.00000000000001;
    world.add(shapefile_test::polygon({{{west, south}, {west, -60}, {east, -60}, {east, south}, {west, south}}}),
              {"2"});
    shapefile_test::write_shapefile(root / "shapes/world", world);
    // Only an outline layer paints black here, so any 'k' pixel shows the world polygons were
    // drawn.
    const auto outlined_anywhere = [](const Lines& painted) {
        return std::any_of(painted.begin(), painted.end(),
                           [](const std::string& row) { return row.find('k') != std::string::npos; });
    };
    // Every size is exactly twice as wide as high. Any other ratio widens the limits past the
    // globe, which the error tests show as a failure.
    const std::pair<unsigned, unsigned> sizes[] = {{450, 900}, {500, 1000}, {720, 1440}, {1800, 3600},
                                                   {1, 2},     {499, 998},  {901, 1802}, {333, 666}};
    // The same paths are reused, so each run replaces flow.i0_flow.png, and each iteration checks
    // the image its own run just wrote.
    for (const auto& [height, width] : sizes) {
        for (const bool outlined : {false, true}) {
            SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height) +
                         (outlined ? " with outlines" : " without outlines"));
            const auto result = run(
                channel_config("limits = -180 180 -90 90\nheight = " + std::to_string(height) + "\nwidth = " +
                               std::to_string(width) + "\n" + (outlined ? "background_shapes = /shapes/world\n" : "")),
                "-o");
            ASSERT_EQ(result.status, 0) << result.output;
            const std::string image = root / "maps/flow.i0_flow.png";
            // The edges are written as exact whole degrees even where the summed steps land a last
            // bit past them.
            EXPECT_EQ(attribute(image, "min_x"), "-180");
            EXPECT_EQ(attribute(image, "max_x"), "180");
            EXPECT_EQ(attribute(image, "min_y"), "-90");
            EXPECT_EQ(attribute(image, "max_y"), "90");
            const Lines painted = picture(image);
            ASSERT_EQ(painted.size(), height);
            EXPECT_EQ(painted.front().size(), width);
            EXPECT_EQ(outlined_anywhere(painted), outlined);
        }
    }
    // Tiles' edges are computed too: 25 rows of 7.2 degrees put the northern
    // edge of the last at 90.00000000000001. The tile below it holds the
    // inner ring's northern side.
    const auto tiled = run(channel_config("limits = -180 180 -90 90\nheight = 450\nwidth = 900\n"
                                          "number_tile_rows = 25\nnumber_tile_columns = 2\n"
                                          "background_shapes = /shapes/world\n"),
                           "-o");
    ASSERT_EQ(tiled.status, 0) << tiled.output;
    // 50 tiles plus the untiled flow.i0_flow.png left by the last run of the size loop.
    EXPECT_EQ(images_in(root / "maps").size(), 1u + 50u);
    EXPECT_EQ(attribute(root / "maps/flow.i0_flow_R024C001.png", "max_y"), "90");
    // Tile row 23 spans -90 + 23 x 7.2 = 75.6 to 82.8 degrees, so it holds the inner ring's
    // northern side at latitude 80, which in column 1 runs from 0 to 170 degrees.
    EXPECT_TRUE(outlined_anywhere(picture(root / "maps/flow.i0_flow_R023C001.png")));
}

TEST_F(Tilepaint, ErrorsEndTheRunWithStatusOneAndNoImage)
{
    struct Case {
        std::string overrides;
        std::string message;
    };
    // Each override is appended to the full channel config, so only the key it names is wrong.
    // Each entry pairs it with a fragment of the expected message.
    const Case cases[] = {
        {"limits = 0 4 0\n", "Limits must be in the format: min_lon max_lon min_lat max_lat"},
        {"limits = 0 4 0 4 5\n", "Limits must be in the format: min_lon max_lon min_lat max_lat"},
        {"height = 0\n", "Image height must be at least 1 pixel"},
        {"width = 0\n", "Image width must be at least 1 pixel"},
        {"width = 2000000\n", "Image width 2000000 exceeds the largest image side of 1000000 pixels"},
        {"height = -1\n", "Image height 4294967295 exceeds the largest image side of 1000000 pixels"},
        {"limits = 1 1 2 2\n", "Limits must enclose an area: the longitudes and the latitudes are both equal"},
        {"limits = 0 200 0 4\n", "Longitudes must be between -180.0 and 180.0 degrees, but the input longitude"},
        {"limits = 4 0 0 4\n", "Minimum longitude 4 exceeds maximum longitude 0"},
        {"limits = 0 4 nan 4\n", "Unable to cast \"nan\""},
        {"env_directory_prefix = TILEPAINT_UNSET_VARIABLE\noutput_directory = \"\"\n",
         "The output directory must not be empty: images would be written to the root directory"},
        {"cached_channel_file = /cache/reaches\n", "Cached channel file \"" + root / "cache/reaches" +
                                                       "\" must end in \".nc\""},
        {"first_color_ndv = true\ndata_mins =\ndata_maxs =\ndata_reds =\ndata_greens =\ndata_blues =\n",
         "first_color_ndv needs at least one data class to give the no-data value"},
        {"data_blues = 0 0\n", "Configured classification arrays are not the same size"},
        {"number_tile_rows = 3\nnumber_tile_columns = 1\n", "Number of tiles does not fit evenly into full dimensions"},
        {"attribute_keys = a b\nattribute_values = 1\n", "Configured attribute keys and values are not the same size"},
        {"data_type = Channel\n", "Unknown data type \"Channel\". Must be channel or raster."},
        {"input_time_index = 2\n", "Time index 2 is out of range for variable \"streamflow\" in " +
                                       root / "input/flow.nc" + ", which has 2 valid times"},
        {"data_type = raster\ninput_variable = SOIL_SAT\ninput_file = " + root / "input/soil.nc" +
             "\ninput_time_index = 1\n",
         "Time index 1 is out of range for " + root / "input/soil.nc" + ", which has 1 valid times"},
        {"data_type = raster\ninput_variable = Data\ninput_file = " + root / "input/mask.nc" + "\n",
         "Time index 0 is out of range for " + root / "input/mask.nc" + ", which has 0 valid times"},
        {"shape_file_station_id = GAUGE\n", "Attribute GAUGE not found"},
    };
    // Since every case fails, the maps directory stays empty for the whole loop; one case that
    // wrote an image would make the empty-directory check fail for every later case too.
    for (const Case& c : cases) {
        const auto result = run(channel_config(c.overrides), "-o");
        const std::string context = c.overrides + result.output;
        EXPECT_EQ(result.status, 1) << context;
        EXPECT_NE(result.output.find(c.message), std::string::npos) << context;
        EXPECT_NE(result.output.find("Function: main"), std::string::npos) << context;
        EXPECT_TRUE(images_in(root / "maps").empty()) << context;
    }

    // A directory where the image would go is never replaced.
    fs::create_directories(root / "maps/flow.i0_flow.png/keep");
    const auto directory = run(channel_config(), "-o");
    EXPECT_EQ(directory.status, 1);
    EXPECT_NE(directory.output.find("Output path \"" + root / "maps/flow.i0_flow.png" +
                                    "\" is not a regular file and is never replaced"),
              std::string::npos)
        << directory.output;
    EXPECT_TRUE(fs::exists(root / "maps/flow.i0_flow.png/keep"));
}

// The run's own steps add no name of their own to a failure's trace: the
// block names main, then the operations the failure passed through.
TEST_F(Tilepaint, ErrorBlocksNameMainAndTheOperationsPassedThrough)
{
    // Each block is compared with the whole output, so the operation lines, their ten-space indent
    // and the lines of context after the message must all match exactly.
    const std::pair<std::string, std::string> cases[] = {
        {"limits = 0 4 0\n", "Function: main\nLimits must be in the format: min_lon max_lon min_lat max_lat\n"},
        {"data_type = Channel\n", "Function: main\nUnknown data type \"Channel\". Must be channel or raster.\n"},
        {"attribute_keys = a b\nattribute_values = 1\n",
         "Function: main\nConfigured attribute keys and values are not the same size\n"},
        {"limits = 0 200 0 4\n",
         "Function: main\n"
         "          Geometry::Longitude::Longitude\n"
         "Longitudes must be between -180.0 and 180.0 degrees, but the input longitude \"200\" is out of range\n"},
        {"height = x\n",
         "Function: main\n"
         "          Config_file::argument_value\n"
         "          Common::lexical_cast\n"
         "          Details::Common::Lexical_cast::cast\n"
         "Unable to cast \"x\"\n"
         "Key \"height\" of file \"" + root / "run.conf" + "\"\n"},
        // A configured value is an input's text: its control bytes are
        // shown escaped.
        {"height = 4\x03\n",
         "Function: main\n"
         "          Config_file::argument_value\n"
         "          Common::lexical_cast\n"
         "          Details::Common::Lexical_cast::cast\n"
         "Unable to cast \"4\\x03\"\n"
         "Key \"height\" of file \"" + root / "run.conf" + "\"\n"},
        {"data_type = chan\x1bnel\n",
         "Function: main\nUnknown data type \"chan\\x1bnel\". Must be channel or raster.\n"},
        {"input_time_index = 2\n",
         "Function: main\n          get_channel_data\nTime index 2 is out of range for variable \"streamflow\" in " +
             root / "input/flow.nc" + ", which has 2 valid times\n"},
        // A world map whose image is not twice as wide as high is widened
        // past the globe; the block says so, and to what.
        {"limits = -180 180 -90 90\nwidth = 1001\nheight = 500\n",
         "Function: main\n"
         "          realign_limits\n"
         "          Geometry::Longitude::Longitude\n"
         "Longitudes must be between -180.0 and 180.0 degrees, but the input longitude \"180.36\" is out of range\n"
         "The limits were widened to \"-180 180.36 -90 90\" to square the pixels of the 1001 x 500 image; change the "
         "image size or the limits\n"},
        {"limits = -180 180 -90 90\nwidth = 720\nheight = 361\n",
         "Function: main\n"
         "          realign_limits\n"
         "          Geometry::Latitude::Latitude\n"
         "Latitudes must be between -90.0 and 90.0 degrees, but the input latitude \"90.5\" is out of range\n"
         "The limits were widened to \"-180 180 -90 90.5\" to square the pixels of the 720 x 361 image; change the "
         "image size or the limits\n"},
        {"number_tile_rows = 2\nnumber_tile_columns = 3\n",
         "Function: main\n"
         "          calculate_tile_limits\n"
         "Number of tiles does not fit evenly into full dimensions\n"
         "The image width of 4 pixels is not a multiple of number_tile_columns = 3\n"},
        {"number_tile_rows = -1\nnumber_tile_columns = 2\n",
         "Function: main\n"
         "          calculate_tile_limits\n"
         "Number of tiles does not fit evenly into full dimensions\n"
         "The image height of 4 pixels is not a multiple of number_tile_rows = -1\n"},
        // The shapefile refusals name the file, as a map may draw several.
        {"shape_file_station_id = GAUGE\n",
         "Function: main\n"
         "          Map::write\n"
         "          draw_tilepaint\n"
         "          Attributes_parser::get_column_index\n"
         "Attribute GAUGE not found\n"
         "File \"" + root / "shapes/reaches.dbf" + "\"\n"},
        // A column of names configured for the station ids.
        {"shape_file_station_id = NAME\n",
         "Function: main\n"
         "          Map::write\n"
         "          draw_tilepaint\n"
         "          Common::lexical_cast\n"
         "          Details::Common::Lexical_cast::cast\n"
         "Unable to cast \"Fiji\"\n"
         "Column \"NAME\" of file \"" + root / "shapes/reaches.dbf" + "\"\n"},
        {"background_shapes = /shapes/outline /shapes/reaches\n",
         "Function: main\n"
         "          Map::write\n"
         "          draw_polygon_overlay\n"
         "Shape file must be filled with closed polygons\n"
         "File \"" + root / "shapes/reaches.shp" + "\"\n"},
    };
    // "-o" is passed in place of the default "-v", and the expected output holds nothing but the
    // error block.
    for (const auto& [overrides, block] : cases) {
        const auto result = run(channel_config(overrides), "-o");
        EXPECT_EQ(result.status, 1) << overrides;
        EXPECT_EQ(result.output, "Module:   tilepaint\n" + block + "\n") << overrides;
    }
}

// A classification group with one key missing or misspelt would leave the
// map without those classes, a raster map without its data, and end as if
// painted; the missing key is named instead.
TEST_F(Tilepaint, AClassificationGroupWithAKeyMissingNamesTheKey)
{
    // Each line is removed whole from an otherwise valid config; the same three removals are tried
    // on both the channel and the raster config.
    const std::pair<std::string, std::string> cases[] = {
        {"data_reds = 255 0 0\n", "data_reds"},
        {"data_mins = 1 2 3\n", "data_mins"},
        {"land_water_blues = 255 255\n", "land_water_blues"},
    };
    for (const bool raster : {false, true}) {
        for (const auto& [line, key] : cases) {
            // raster_config contains the whole channel config text, so every line below is present
            // in both.
            std::string config = raster ? raster_config() : channel_config();
            // find takes the first occurrence, and each of these lines appears only once in either
            // config.
            const std::size_t at = config.find(line);
            ASSERT_NE(at, std::string::npos) << line;
            config.erase(at, line.size());
            const auto result = run(config, "-o");
            EXPECT_EQ(result.status, 1) << key;
            EXPECT_EQ(result.output, "Module:   tilepaint\nFunction: main\n          Config_file::argument_values\n"
                                     "          Config_file::argument_tokens\n"
                                     "No argument named \"" + key + "\" was parsed from the config file\n\n")
                << key;
            EXPECT_TRUE(images_in(root / "maps").empty()) << key;
        }
    }
}

// A small sparse file may declare a billion stations. Held to a gigabyte of
// address space, the run cannot hold them, and says which file and variable
// asked for that much.
TEST_F(Tilepaint, StationsBeyondTheMemoryAreRefusedNamingTheFileAndVariable)
{
#if defined(__SANITIZE_ADDRESS__)
    // GTEST_SKIP ends the test here at run time, so the cases below never run under
    // AddressSanitizer.
    GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves, and it ends a run on a "
                    "failed allocation instead of throwing";
#endif
    test_support::ncgen(testdata + "program_huge_stations.cdl", root / "input/huge_stations.nc");
    test_support::ncgen(testdata + "program_huge_flow.cdl", root / "input/huge_flow.nc");
    test_support::ncgen(testdata + "program_huge_times.cdl", root / "input/huge_times.nc");
    // Each fixture declares a huge size for one variable, so the failure must name the file and
    // the variable: station_id, streamflow or time.
    const std::pair<std::string, std::string> cases[] = {
        {"station_file = /input/huge_stations.nc\n",
         "Not enough memory for variable \"station_id\" of file \"" + root / "input/huge_stations.nc" + "\""},
        {"input_file = " + root / "input/huge_flow.nc" + "\n",
         "Not enough memory for variable \"streamflow\" of file \"" + root / "input/huge_flow.nc" + "\""},
        {"input_file = " + root / "input/huge_times.nc" + "\n",
         "Not enough memory for variable \"time\" of file \"" + root / "input/huge_times.nc" + "\""},
    };
    for (const auto& [overrides, message] : cases) {
        // run() cannot put ulimit before the command, so the config is written and the command
        // built here. TOLVA_SCRATCH_PATH is not set for these runs.
        test_support::write_file(root / "run.conf", channel_config(overrides));
        const auto result = test_support::run_command(
            "ulimit -v 1000000 && env TILEPAINT_TEST_ROOT=" + quote(root.path()) + " " + TILEPAINT_EXE + " -o -c " +
            quote(root / "run.conf"));
        EXPECT_EQ(result.status, 1) << result.output;
        EXPECT_NE(result.output.find("\n" + message + "\n"), std::string::npos) << result.output;
        EXPECT_NE(result.output.find("Function: main\n          get_channel_data\n"), std::string::npos)
            << result.output;
        EXPECT_TRUE(images_in(root / "maps").empty());
    }
}

TEST_F(Tilepaint, TheManualInputSplitsAtTheLastBlank)
{
    // Only the last blank separates the path from the time index, and the
    // input keys are then not needed.
    fs::create_directories(root / "input/with blank");
    fs::copy_file(root / "input/flow.nc", root / "input/with blank/flow.nc");
    std::string config = channel_config();
    // Cuts the config at input_file, dropping that key and input_time_index, which the base config
    // writes as its last lines; the -m argument has to supply both.
    config = config.substr(0, config.find("input_file"));
    // The whole -m value is one quoted argument, "…/with blank/flow.nc 1". Split at its last
    // blank, it gives the path with the space kept and time index 1, so the image is
    // flow.i1_flow.png.
    const auto manual = run(config, "-o -m " + quote(root / "input/with blank/flow.nc 1"));
    ASSERT_EQ(manual.status, 0) << manual.output;
    EXPECT_EQ(picture(root / "maps/flow.i1_flow.png"), (Lines{"bb.r", "gggg", "bb.r", "bb.r"}));

    // After the last blank comes "one", which fails to cast as a time index, so the run ends with
    // status 1.
    const auto bad_index = run(config, "-o -m " + quote(root / "input/flow.nc one"));
    EXPECT_EQ(bad_index.status, 1);
    EXPECT_NE(bad_index.output.find("Unable to cast \"one\""), std::string::npos) << bad_index.output;
}

}  // namespace
