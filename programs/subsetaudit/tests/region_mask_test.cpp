/*
 * Tests RFC_mask, which turns a region's netCDF mask into the cells (row, col, time) where the
 * mask value is positive, and keeps them in a <REGION>_mask.cache text file in the masks
 * directory. A cache is used in place of the mask only when it is newer than the mask, whole and
 * inside the mask's grid. Otherwise the cells come from the mask, and the cache is written anew
 * when the RFC_mask object is destroyed. Damaged caches are collected for take_damaged_caches, and
 * a cache that cannot be written is reported from the destructor through the message sink rather
 * than thrown.
 */
#include "programs/subsetaudit/rfc_mask.h"

#include "audit_fixture.h"
#include "test_support/messages.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <filesystem>

namespace {

using Cells = std::vector<mask_idx>;

// dimensions is the whole dimensions block, and shape is the variable's dimension list in file
// order.
std::string mask_cdl(const std::string& dimensions, const std::string& shape, const std::string& values,
                     const std::string& type = "byte")
{
    return "netcdf mask {\ndimensions:\n" + dimensions + "variables:\n " + type + " mask(" + shape +
           ") ;\ndata:\n mask = " + values + " ;\n}\n";
}

// Sets access and modification times to the same whole second, so cases can place a cache before,
// at or after its mask.
void set_modified(const std::string& path, std::time_t when)
{
    const utimbuf times{when, when};
    ASSERT_EQ(utime(path.c_str(), &times), 0) << path;
}

class Region_masks : public testing::Test {
protected:
    // By declaration order, capture and tree exist before log is built from tree.environment.
    // Anything the log manager reports while starting is then cleared.
    Region_masks() : log(std::make_shared<Log_manager>("SUBSETAUDIT", "subauditing.log", tree.environment))
    {
        capture.clear();
    }

    std::string mask(const std::string& cdl, const std::string& name = "ABRFC_mask.nc")
    {
        return tree.netcdf("config/masks/" + name, cdl);
    }

    // Each call builds and drops its own RFC_mask, so the destructor has written the cache by the
    // time cells returns.
    Cells cells(RfcAbbrev::ENUM region = RfcAbbrev::AB)
    {
        RFC_mask masks(log, tree.environment);
        return masks.get_valid_mask_indices(region, directory, true);
    }

    test_support::Message_capture capture;
    Audit_testing::Audit_tree tree;
    std::shared_ptr<Log_manager> log;
    const std::string directory = tree.path("config/masks");
    const std::string cache = tree.path("config/masks/ABRFC_mask.cache");
};

}  // namespace

// With y, x and time dimensions of 2 each, the value index is (y*2+x)*2+t. The ones at indices 0,
// 3, 4 and 5 give time 0 cells (0,0) and (1,0), then time 1 cells (0,1) and (1,0). In the first
// case, positives 1, 127 and 2 sit at indices 1, 3 and 5 of a 2 by 3 grid, while -1 and 0 are
// skipped.
TEST_F(Region_masks, CellsOfOneTwoAndThreeDimensionsInTimeRowColumnOrder)
{
    const struct {
        std::string cdl;
        Cells expected;
    } cases[] = {
        {mask_cdl(" y = 2 ;\n x = 3 ;\n", "y, x", "0, 1, -1, 127, 0, 2"), {{0, 1, 0}, {1, 0, 0}, {1, 2, 0}}},
        {mask_cdl(" time = 1 ;\n y = 2 ;\n x = 3 ;\n", "time, y, x", "0, 1, -1, 127, 0, 2"),
         {{0, 1, 0}, {1, 0, 0}, {1, 2, 0}}},
        // Time outermost, whatever the order of the dimensions in the file.
        {mask_cdl(" y = 2 ;\n x = 2 ;\n time = 2 ;\n", "y, x, time", "1, 0, 0, 1, 1, 1, 0, 0"),
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 1}, {1, 0, 1}}},
        {mask_cdl(" y = 4 ;\n", "y", "1, 0, -127, 3"), {{0, 0, 0}, {3, 0, 0}}},
        // Other names are taken by position: rows, then columns.
        {mask_cdl(" lat = 2 ;\n lon = 3 ;\n", "lat, lon", "0, 0, 1, 1, 0, 0"), {{0, 2, 0}, {1, 0, 0}}},
        // Unsigned bytes are read as signed ones: 200 is -56.
        {mask_cdl(" y = 1 ;\n x = 2 ;\n", "y, x", "200, 1", "ubyte"), {{0, 1, 0}}},
    };
    for (const auto& c : cases) {
        // The cache is removed each round, so every case reads its own mask and not the last
        // case's cache.
        std::filesystem::remove(cache);
        mask(c.cdl);
        EXPECT_EQ(cells(), c.expected) << c.cdl;
        // The cache, written when the object went, holds the same cells.
        std::string expected_cache;
        for (const auto& cell : c.expected)
            expected_cache +=
                std::to_string(cell.row) + " " + std::to_string(cell.col) + " " + std::to_string(cell.time) + "\n";
        EXPECT_EQ(test_support::read_file(cache), expected_cache);
    }
    EXPECT_TRUE(capture.messages().empty());
}

TEST_F(Region_masks, MasksThatCannotBeReadSafelyAreRefused)
{
    const struct {
        std::string cdl;
        std::string text;
    } cases[] = {
        {mask_cdl(" a = 1 ;\n b = 1 ;\n c = 1 ;\n d = 2 ;\n", "a, b, c, d", "1, 1"),
         "Invalid number of dimensions for variable mask\nin file{mask}\nexpected number of dimensions to be \n "
         "between 1 and 3 inclusive "},
        // Four bytes a cell would overrun a buffer of one byte a cell.
        {mask_cdl(" y = 2 ;\n x = 2 ;\n", "y, x", "1, 1, 1, 1", "int"),
         "Variable mask in file {mask} has values of 4 bytes where 1 were expected"},
    };
    for (const auto& c : cases) {
        const std::string path = mask(c.cdl);
        std::string expected = c.text;
        // 6 is the length of "{mask}".
        expected.replace(expected.find("{mask}"), 6, path);
        try {
            cells();
            ADD_FAILURE() << "read " << c.cdl;
        } catch (const Error_message& error) {
            EXPECT_EQ(error.get_message_body(), expected);
        }
        // A refused mask leaves no cache behind.
        EXPECT_FALSE(std::filesystem::exists(cache));
    }
}

// The value index is (y*8+x)*6+t, so value 0 is cell (0,0,0) and value 12 is (0,2,0). In the
// first, trusted case, a two-number line takes time 0, "+1" reads as 1, and the text and empty
// lines are skipped. A cache from the same second as its mask is not trusted. An empty cache is
// trusted as a region with no cells. Any cell outside rows 0-5, columns 0-7 or time steps 0-5
// marks the cache as damaged.
TEST_F(Region_masks, ACacheIsTrustedOnlyWhenNewerThanItsMaskWholeAndInsideItsGrid)
{
    // 6 rows by 8 columns of six time steps; the region's cells are (0, 0)
    // and (0, 2) of the first time step.
    std::string values;
    for (int value = 0; value < 6 * 8 * 6; ++value)
        values += std::string(value == 0 ? "" : ", ") + (value == 0 || value == 2 * 6 ? "1" : "0");
    const std::string mask_path = mask(mask_cdl(" y = 6 ;\n x = 8 ;\n time = 6 ;\n", "y, x, time", values));
    const Cells from_mask{{0, 0, 0}, {0, 2, 0}};
    const std::time_t base = 1700000000;
    set_modified(mask_path, base);
    const std::string grid = ", outside the grid of its mask (rows 0 to 5, columns 0 to 7, time steps 0 to 5)";
    const struct {
        std::string cache_text;
        std::time_t cache_time;
        Cells expected;
        std::string damage;  // empty: trusted, or rebuilt without a report
    } cases[] = {
        {"5 7\nabc\n3 4 5 6\n\n+1 2 0\n5 7 5\n", base + 1, {{5, 7, 0}, {3, 4, 5}, {1, 2, 0}, {5, 7, 5}}, ""},
        {"", base + 1, {}, ""},                  // an empty region, trusted
        {"9 9 9\n", base, from_mask, ""},        // the same second
        {"9 9 9\n", base - 5, from_mask, ""},    // older
        {"1 1 1\n1 1", base + 1, from_mask, "its last line is cut short"},
        {"0 0 0\n999999999 999999999 0\n", base + 1, from_mask,
         "line 2 holds the cell row 999999999 col 999999999 time 0" + grid},
        {"0 999999 0\n", base + 1, from_mask, "line 1 holds the cell row 0 col 999999 time 0" + grid},
        {"abc\n\n-1 2 0\n", base + 1, from_mask, "line 3 holds the cell row -1 col 2 time 0" + grid},
        {"6 0 0\n", base + 1, from_mask, "line 1 holds the cell row 6 col 0 time 0" + grid},
        {"0 8\n", base + 1, from_mask, "line 1 holds the cell row 0 col 8 time 0" + grid},
        {"0 0 6\n", base + 1, from_mask, "line 1 holds the cell row 0 col 0 time 6" + grid},
    };
    for (const auto& c : cases) {
        test_support::write_file(cache, c.cache_text);
        set_modified(cache, c.cache_time);
        std::vector<std::string> damaged;
        {
            RFC_mask masks(log, tree.environment);
            EXPECT_EQ(masks.get_valid_mask_indices(RfcAbbrev::AB, directory, true), c.expected) << c.cache_text;
            damaged = masks.take_damaged_caches();
            // take_damaged_caches hands over the collected reports and empties them, so a second
            // call returns nothing.
            EXPECT_TRUE(masks.take_damaged_caches().empty());
        }
        // A result equal to the mask's cells means the cache was rebuilt, and it then reads "0 0
        // 0\n0 2 0\n". Otherwise the cache was trusted and left as written.
        const bool rebuilt = c.expected == from_mask;
        EXPECT_EQ(test_support::read_file(cache), rebuilt ? "0 0 0\n0 2 0\n" : c.cache_text) << c.cache_text;
        // A damaged cache is named, with its region, and made anew.
        std::vector<std::string> expected_damage;
        if (!c.damage.empty())
            expected_damage.push_back("Mask cache file " + cache + " of ABRFC is damaged: " + c.damage +
                                      "\nIt is made anew from the mask file " + mask_path);
        EXPECT_EQ(damaged, expected_damage) << c.cache_text;
    }
    EXPECT_TRUE(capture.messages().empty());
}

TEST_F(Region_masks, ACacheNewerThanAMaskWithoutAMaskVariableGivesWayToTheMasksError)
{
    // Nothing can vouch for the cache's cells: the mask is read in its place.
    const std::string mask_path = mask(
        "netcdf mask {\ndimensions:\n y = 1 ;\n x = 1 ;\nvariables:\n byte other(y, x) ;\ndata:\n other = 1 ;\n}\n");
    set_modified(mask_path, 1700000000);
    test_support::write_file(cache, "0 0 0\n");
    set_modified(cache, 1700000001);
    try {
        cells();
        ADD_FAILURE() << "read a mask without its variable";
    } catch (const Error_message& error) {
        // A mask with no mask variable fails with the same dimension-count error as a
        // four-dimensional one.
        EXPECT_EQ(error.get_message_body(), "Invalid number of dimensions for variable mask\nin file" + mask_path +
                                                "\nexpected number of dimensions to be \n between 1 and 3 inclusive ");
    }
}

TEST_F(Region_masks, ACacheWithoutItsMaskIsNotTrusted)
{
    test_support::write_file(cache, "1 1 0\n");
    // Without a mask the cache is ignored and left untouched, and no cells are returned.
    EXPECT_TRUE(cells().empty());
    EXPECT_EQ(test_support::read_file(cache), "1 1 0\n");
    EXPECT_TRUE(cells(RfcAbbrev::CB).empty());  // neither mask nor cache
    EXPECT_FALSE(std::filesystem::exists(tree.path("config/masks/CBRFC_mask.cache")));
}

TEST_F(Region_masks, TwoCachesForOneRegionAreRefused)
{
    mask(mask_cdl(" y = 1 ;\n x = 1 ;\n", "y, x", "1"));
    test_support::write_file(cache, "0 0 0\n");
    // Any name holding ABRFC and ending in .cache counts as that region's cache, so two such files
    // make the lookup throw Duplicate_mask_cache.
    test_support::write_file(tree.path("config/masks/ABRFC_old_mask.cache"), "0 0 0\n");
    RFC_mask masks(log, tree.environment);
    try {
        masks.get_random_subset_mask_indices(RfcAbbrev::AB, directory, 1.0);
        ADD_FAILURE() << "two caches accepted";
    } catch (const Duplicate_mask_cache& error) {
        EXPECT_STREQ(error.what(), ("More than one mask file was found in " + directory + " for ABRFC.").c_str());
    }
}

TEST_F(Region_masks, OnlyTheFilesOwnNameIsSearched)
{
    // A masks directory named after a region matched every file in it.
    tree.netcdf("ABRFC/masks/CBRFC_mask.nc", mask_cdl(" y = 1 ;\n x = 1 ;\n", "y, x", "1"));
    RFC_mask masks(log, tree.environment);
    // find_mask_nc and find_mask_cache return "UNKNOWN" when no file in the directory matches the
    // region, whatever the directory's own path holds.
    EXPECT_EQ(masks.find_mask_nc(RfcAbbrev::AB, tree.path("ABRFC/masks")), "UNKNOWN");
    EXPECT_EQ(masks.find_mask_nc(RfcAbbrev::CB, tree.path("ABRFC/masks")), tree.path("ABRFC/masks/CBRFC_mask.nc"));
    EXPECT_EQ(masks.find_mask_cache(RfcAbbrev::CB, tree.path("ABRFC/masks")), "UNKNOWN");
}

TEST_F(Region_masks, ACacheThatCannotBeWrittenIsReportedNotThrown)
{
    mask(mask_cdl(" y = 1 ;\n x = 1 ;\n", "y, x", "1"));
    mask(mask_cdl(" y = 1 ;\n x = 2 ;\n", "y, x", "0, 1"), "CBRFC_mask.nc");
    // A directory where the cache belongs: not listed as a cache, and no
    // file can be renamed over it.
    std::filesystem::create_directories(cache);
    // The cells still come from the mask when the cache cannot be written.
    EXPECT_EQ(cells(), (Cells{{0, 0, 0}}));
    {
        RFC_mask masks(log, tree.environment);
        masks.get_valid_mask_indices(RfcAbbrev::AB, directory, true);
        masks.get_valid_mask_indices(RfcAbbrev::CB, directory, true);
        // Clearing here drops the report from the cells call above, so only the messages from this
        // object's destructor remain.
        capture.clear();
    }
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(capture.messages()[0].trace.front(), "RFC_mask::~RFC_mask");
    EXPECT_NE(capture.messages()[0].body.find("Couldn't replace file " + cache), std::string::npos)
        << capture.messages()[0].body;
    // The other region's cache is still written, and no temporary is left.
    EXPECT_EQ(test_support::read_file(tree.path("config/masks/CBRFC_mask.cache")), "0 1 0\n");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory))
        ++entries;
    // Expected: the two masks, the directory at the cache path and the CBRFC cache; any temporary
    // left behind would raise the count.
    EXPECT_EQ(entries, 4u);
}

// All ten cells are positive. A fraction of 1.0 returns all 10, 0.25 of 10 is 2.5 and rounds to 3,
// and 0.0 is refused with the same message the program prints for a bad -q.
TEST_F(Region_masks, ASampleIsTheRoundedShareOfTheCells)
{
    mask(mask_cdl(" y = 2 ;\n x = 5 ;\n", "y, x", "1, 1, 1, 1, 1, 1, 1, 1, 1, 1"));
    RFC_mask masks(log, tree.environment);
    EXPECT_EQ(masks.get_random_subset_mask_indices(RfcAbbrev::AB, directory, 1.0).size(), 10u);
    EXPECT_EQ(masks.get_random_subset_mask_indices(RfcAbbrev::AB, directory, 0.25).size(), 3u);
    test_support::expect_failure([&] { masks.get_random_subset_mask_indices(RfcAbbrev::AB, directory, 0.0); },
                                 "invalid value for fraction  0.00 must be between 0 and 1");
}
