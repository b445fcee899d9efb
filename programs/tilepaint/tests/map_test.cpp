/*
 * Exercises Map's input checks and the attributes it stamps on an image. set_channel_data refuses
 * a valid-time bounds list of three dates. add_image_attributes takes start and stop times from a
 * two-date bounds list, or from the valid time when the list is empty, and also writes the grid's
 * resolution and size. write refuses an image with no pixels before creating any file, and a
 * second unset of the same attribute fails. Each failure is checked by its message body and by the
 * trace of method names.
 */
#include "programs/tilepaint/map.h"

#include "programs/tilepaint/tests/layer_test_support.h"
#include "test_support/failure.h"

#include <gtest/gtest.h>

namespace {

using namespace tilepaint_test;

// The minutes and seconds are zero on one fixed day. The hour is cast to signed char for the
// constructor, and every call here passes a value from 0 to 9.
Time::Date_time at_hour(int hour) { return Time::Date_time(2015, 6, 1, static_cast<signed char>(hour), 0, 0); }

TEST(Map, ValidTimeBoundsAreEmptyOrOnePairAndGiveTheStartAndStopTimes)
{
    Map map;
    const auto raised = test_support::thrown_by([&] {
        // Three bounding dates are given, which is neither of the accepted shapes (none, or
        // exactly two), so the call must throw.
        map.set_channel_data({{1, 1.0f}}, Classification(), "flow.nc", "reaches", "STATION", "ORDER", "", 1,
                             at_hour(0), at_hour(6), {at_hour(0), at_hour(3), at_hour(6)});
    });
    EXPECT_EQ(raised.body, "Input valid datetime bounding array is neither empty nor containing just two dates");
    EXPECT_EQ(raised.trace, std::vector<std::string>{"Map::set_channel_data"});

    PNG_image image;
    make_white_palette_image(image, 2, 3);
    // A grid of 1/120 degree cells: reals are written with 12 digits.
    Geometry::Grid grid = image_grid(-100, -99, 40, 41, 2, 3);
    // As a worked number, 1/120 is 0.0083333…; kept to 12 significant digits it prints as
    // 0.00833333333333.
    grid.set_x_axis_resolution(1.0 / 120);
    // The bounds 03:00 and 09:00 become start and stop. The 06:00 argument appears as valid_time.
    map.add_image_attributes(image, grid, at_hour(0), at_hour(6), {at_hour(3), at_hour(9)});
    EXPECT_EQ(image.get_attribute("start_time"), "2015-06-01 03:00:00 UTC");
    EXPECT_EQ(image.get_attribute("stop_time"), "2015-06-01 09:00:00 UTC");
    EXPECT_EQ(image.get_attribute("valid_time"), "2015-06-01 06:00:00 UTC");
    EXPECT_EQ(image.get_attribute("x_axis_resolution"), "0.00833333333333");
    // These counts come from the grid's 2 rows and 3 columns.
    EXPECT_EQ(image.get_attribute("number_columns"), "3");
    EXPECT_EQ(image.get_attribute("number_rows"), "2");
    // With empty bounds, start and stop both fall back to the valid time of 06:00. They overwrite
    // the values from the previous call on the same image.
    map.add_image_attributes(image, grid, at_hour(0), at_hour(6), {});
    EXPECT_EQ(image.get_attribute("start_time"), "2015-06-01 06:00:00 UTC");
    EXPECT_EQ(image.get_attribute("stop_time"), "2015-06-01 06:00:00 UTC");
}

TEST(Map, AnImageWithoutPixelsIsRefusedBeforeAnythingIsWritten)
{
    test_support::Scratch_directory scratch;
    Map map;
    map.set_pathname(scratch / "map.png");
    // Zero rows times 4 columns gives no pixels at all.
    map.set_dimensions(0, 4);
    test_support::expect_failure([&] { map.write(true); }, "Map image of 0 rows and 4 columns has no pixels",
                                 {"Map::write"});
    // The check runs before the output file is opened, so no file is left behind.
    EXPECT_FALSE(test_support::exists(scratch / "map.png"));
}

TEST(Map, UnsettingAnAbsentAttributeFails)
{
    Map map;
    map.set_text_attribute("source", "model");
    map.unset_text_attribute("source");
    // The first unset already removed the key, so this repeat finds nothing to remove.
    const auto raised = test_support::thrown_by([&] { map.unset_text_attribute("source"); });
    EXPECT_EQ(raised.body, "Attribute key \"source\" does not exist");
    EXPECT_EQ(raised.trace, std::vector<std::string>{"Map::unset_text_attribute"});
}

}  // namespace
