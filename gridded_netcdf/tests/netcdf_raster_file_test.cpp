/*
 * Unit tests of Netcdf_raster_file apart from header reading: its defaults, the setters that
 * refuse or adjust input, the running extremes that reset_minmax starts from, flag lists, clearing
 * for reuse, moving, and writing outputs through a temporary file. Outputs are written under a
 * Scratch_directory, then read back through a new Netcdf_raster_file or inspected with ncdump.
 * Several tests also pin the state left after a refused call, because a failing setter or read may
 * keep or drop what was stored before.
 */
#include "gridded_netcdf/netcdf_raster_file.h"

#include "netcdf_test_support.h"
#include "raster_test_support.h"

#include <gtest/gtest.h>

#include <type_traits>

using namespace test_support;

using Strings = std::vector<std::string>;

// The class can be moved but not copied. A change that makes it copyable, or no longer movable,
// fails to compile here.
static_assert(!std::is_copy_constructible_v<Netcdf_raster_file>);
static_assert(!std::is_copy_assignable_v<Netcdf_raster_file>);
static_assert(std::is_move_constructible_v<Netcdf_raster_file>);

namespace {

// Midnight on 2020-01-d. The day is narrowed to int8_t, so only small day numbers fit; the tests
// use 1 to 9.
const Time::Date_time day(int d) { return Time::Date_time(2020, 1, static_cast<std::int8_t>(d), 0, 0, 0); }

}  // namespace

TEST(RasterFile, DefaultsOfABlankRaster)
{
    const Netcdf_raster_file raster;
    EXPECT_TRUE(raster.is_closed());
    EXPECT_EQ(raster.get_variable_name(), "");
    EXPECT_EQ(raster.get_grid_mapping_variable(), "");
    EXPECT_EQ(raster.get_cf_projection_name(), "");
    EXPECT_EQ(raster.get_number_of_times(), 0);
    EXPECT_EQ(raster.get_number_of_reference_times(), 0);
    // A blank raster has no-data 0, scale 1 and offset 0, and both time intervals are 1 second.
    EXPECT_EQ(raster.get_no_data_value(), 0);
    EXPECT_EQ(raster.get_scale_factor(), 1);
    EXPECT_EQ(raster.get_add_offset(), 0);
    EXPECT_EQ(raster.get_earth_radius(), 0);
    EXPECT_EQ(raster.get_time_interval_seconds(), 1);
    EXPECT_EQ(raster.get_reference_time_interval_seconds(), 1);
    // 1753-01-01 is the date both start dates report when none was set.
    EXPECT_EQ(raster.get_start_date().to_string(), "1753-01-01 00:00:00");
    EXPECT_EQ(raster.get_reference_start_date().to_string(), "1753-01-01 00:00:00");
    EXPECT_EQ(raster.get_longitude_of_central_meridian().get_degrees(), 0);
}

TEST(RasterFile, SettersThatCheckOrCount)
{
    Netcdf_raster_file raster;
    // A zero interval is not stored as zero: the getter still reports 1.
    raster.set_time_interval_seconds(0);
    EXPECT_EQ(raster.get_time_interval_seconds(), 1);
    raster.set_time_interval_seconds(86400);
    // After 86400 was accepted, 7200 is refused with the message asserted below, and the stored
    // interval stays 86400.
    const Thrown interval = expect_failure([&] { raster.set_time_interval_seconds(7200); });
    EXPECT_EQ(interval.body, "Unable to parse time variable units in ");
    EXPECT_EQ(raster.get_time_interval_seconds(), 86400);
    raster.set_reference_time_interval_seconds(60);
    EXPECT_EQ(raster.get_reference_time_interval_seconds(), 60);

    raster.set_datetimes({day(1), day(2), day(3)});
    EXPECT_EQ(raster.get_number_of_times(), 3);
    // An empty bounds list is accepted. Six entries are also accepted because six is twice the
    // three datetimes.
    raster.set_datetimes_bounds({});
    raster.set_datetimes_bounds({day(1), day(2), day(2), day(3), day(3), day(4)});
    const Thrown bounds = expect_failure([&] {
        // Five entries are neither zero nor six, so the call throws.
        raster.set_datetimes_bounds({day(1), day(2), day(3), day(4), day(5)});
    });
    EXPECT_EQ(bounds.body, "The bounding datetime array is not empty or double the size of the datetime array");
    EXPECT_EQ(raster.get_datetimes_bounds().size(), 5u);  // the refused list stays stored

    // The count of reference times follows the length of the list.
    raster.set_reference_datetimes({day(9)});
    EXPECT_EQ(raster.get_number_of_reference_times(), 1);
}

TEST(RasterFile, RunningExtremesStartFromTheTypesLargestValue)
{
    const struct {
        Data_type type;
        double minimum;
        double maximum;
    } cases[] = {
        {Data_type::int8, 127, -127},
        {Data_type::int16, 32767, -32767},
        {Data_type::int32, 2147483647, -2147483647},
        {Data_type::uint8, 255, 0},
        {Data_type::uint16, 65535, 0},
        {Data_type::uint32, 4294967295.0, 0},
        {Data_type::float32, 3.4028234663852886e38, -3.4028234663852886e38},
        {Data_type::float64, 1.7976931348623157e308, -1.7976931348623157e308},
    };
    // reset_minmax sets the minimum to the type's largest value and the maximum to that value's
    // negative, or to 0 for unsigned types, so the first value written lowers the minimum and
    // raises the maximum. For int8 the pair is 127 and -127, not -128.
    for (const auto& expected : cases) {
        Netcdf_raster_file raster;
        raster.set_data_type(expected.type);
        raster.reset_minmax();
        EXPECT_EQ(raster.get_minimum_data_value(), expected.minimum);
        EXPECT_EQ(raster.get_maximum_data_value(), expected.maximum);
    }
    Netcdf_raster_file invalid;
    // A Data_type cast from 8, which reset_minmax must refuse.
    invalid.set_data_type(static_cast<Data_type>(8));
    invalid.set_minimum_data_value(5);
    EXPECT_EQ(expect_failure([&] { invalid.reset_minmax(); }).body, "Unhandled Data_type value encountered");
    // The throw leaves the minimum set before it at 5.
    EXPECT_EQ(invalid.get_minimum_data_value(), 5);
}

TEST(RasterFile, FlagListsAreCheckedBeforeTheyAreStored)
{
    Netcdf_raster_file raster;
    raster.set_flags({1, 2}, {"land", "open_water"});
    // Each refused pair with its exact message: unequal counts, a space or a tab inside a meaning,
    // and repeated values or meanings.
    const std::pair<std::pair<std::vector<double>, Strings>, const char*> refused[] = {
        {{{1, 2}, {"land"}}, "Input flag values and meanings must have the same number of elements"},
        {{{1, 2}, {"open water", "land"}}, "Flag meaning \"open water\" is invalid"},
        {{{1, 2}, {"land", "tab\there"}}, "Flag meaning \"tab\there\" is invalid"},
        {{{1, 1}, {"land", "water"}}, "All flag values must be distinct"},
        {{{1, 2}, {"land", "land"}}, "All flag meanings must be distinct"},
    };
    for (const auto& [lists, message] : refused) {
        const Thrown caught = expect_failure([&] { raster.set_flags(lists.first, lists.second); });
        EXPECT_EQ(caught.body, message);
        // The trace holds only set_flags.
        EXPECT_EQ(caught.trace, Strings{"Netcdf_raster_file::set_flags"});
    }
    // No refused call disturbed the flags accepted first.
    EXPECT_EQ(raster.get_flag_meanings(), (Strings{"land", "open_water"}));
    // Empty lists are accepted and clear the stored flags.
    raster.set_flags({}, {});
    EXPECT_TRUE(raster.get_flag_values().empty());
}

TEST(RasterFile, FlagsWrittenAndReadBack)
{
    Scratch_directory directory;
    const std::string path = directory / "flags.nc";
    {
        Netcdf_raster_file output;
        configure_small_output(output, path, 1, 1);
        output.set_data_type(Data_type::int8);
        output.set_flags({0, 1, 2}, {"dry", "wet", "frozen"});
        output.work_on_temporary_output_file();
        output.make_temporary_output_file_permanent();
    }
    // ncdump prints int8 flag values as byte literals with a b suffix.
    EXPECT_NE(ncdump("-h", path).find("value:flag_values = 0b, 1b, 2b ;"), std::string::npos);
    Netcdf_raster_file input(path, "value");
    EXPECT_TRUE(input.get_flag_values().empty());  // a header read does not read flags
    input.get_theme_information();
    EXPECT_EQ(input.get_flag_values(), (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(input.get_flag_meanings(), (Strings{"dry", "wet", "frozen"}));

    // v has three flag values but its meanings text holds only two words. w has meanings but no
    // flag_values.
    const std::string bad = build_cdl(
        "netcdf bad { dimensions: y = 1 ; x = 1 ; variables: char crs ; crs:grid_mapping_name = \"latitude_longitude\" ;"
        " byte v(y, x) ; v:units = \"\" ; v:_FillValue = 1b ; v:grid_mapping = \"crs\" ; v:flag_values = 1b, 2b, 3b ;"
        " v:flag_meanings = \" a    b \" ; byte w(y, x) ; w:units = \"\" ; w:_FillValue = 1b ; w:grid_mapping = \"crs\" ;"
        " w:flag_meanings = \"a\" ; }",
        "bad", directory);
    Netcdf_raster_file flagged(bad, "v");
    flagged.set_flags({5}, {"kept"});
    EXPECT_EQ(expect_failure([&] { flagged.get_theme_information(); }).body,
              "The flag_meanings attribute was improperly formatted and did not have the same number of meanings as "
              "there were flag values");
    // The failed read keeps the flags set just before it.
    EXPECT_EQ(flagged.get_flag_meanings(), Strings{"kept"});
    flagged.read_header("w");
    flagged.set_flags({5}, {"dropped"});
    // After switching to w, this read drops the "dropped" flag set just before, leaving the
    // meanings empty.
    flagged.get_theme_information();
    EXPECT_TRUE(flagged.get_flag_meanings().empty());
}

TEST(RasterFile, ClearedOutputServesTheNextOutput)
{
    Scratch_directory directory;
    Netcdf_raster_file output;
    configure_small_output(output, directory / "first.nc", 2, 2);
    output.set_data_type(Data_type::int16);
    output.set_scale_factor(0.5);
    output.set_flags({1}, {"one"});
    output.set_grid_mapping_variable("crs");
    output.work_on_temporary_output_file();
    output.write_row(0, 0, {1, 2});
    output.make_temporary_output_file_permanent();
    // clear resets the path, names, projection, flags and extremes, and keeps the grid, data type
    // and packing, as the checks below require.
    output.clear();

    EXPECT_EQ(output.get_data_file_pathname(), "");
    EXPECT_EQ(output.get_variable_name(), "");
    EXPECT_EQ(output.get_grid_mapping_variable(), "");
    EXPECT_EQ(output.get_cf_projection_name(), "");
    EXPECT_TRUE(output.get_flag_values().empty());
    EXPECT_TRUE(output.get_standard_parallels().empty());
    // The minimum is zero after clear. The second output calls reset_minmax before it writes.
    EXPECT_EQ(output.get_minimum_data_value(), 0);
    // Kept: the grid, the data type and the packing.
    EXPECT_EQ(output.get_number_of_columns(), 2);
    EXPECT_EQ(output.get_data_type(), Data_type::int16);
    EXPECT_EQ(output.get_scale_factor(), 0.5);

    Netcdf_raster_file input(directory / "first.nc", "value");
    // Copies the first file's header into the cleared object, which then gets a new path and
    // variable name.
    output.copy_header_contents_from(input);
    output.set_data_file_pathname(directory / "second.nc");
    output.set_variable_name("second");
    output.reset_minmax();
    output.work_on_temporary_output_file();
    // Only row 1 is written; reading that row back shows that the values and the 0.5 scale survive
    // the reuse.
    output.write_row(0, 1, {3, 4});
    output.make_temporary_output_file_permanent();
    Netcdf_raster_file second(directory / "second.nc", "second");
    EXPECT_EQ(second.read_row(0, 1), (std::vector<double>{3, 4}));
    EXPECT_EQ(second.get_scale_factor(), 0.5);
}

TEST(RasterFile, MovedRasterTakesTheFileAndTheHeader)
{
    Scratch_directory directory;
    Netcdf_raster_file source(build_fixture("raster_lambert", directory), "streamflow");
    Netcdf_raster_file target(std::move(source));
    // The moved-from object is closed and blank, and closing it again must not throw.
    EXPECT_TRUE(source.is_closed());
    EXPECT_EQ(source.get_variable_name(), "");
    source.close();
    EXPECT_TRUE(target.is_open());
    EXPECT_EQ(target.get_variable_name(), "streamflow");
    EXPECT_EQ(target.get_number_of_columns(), 4);
    // Rows are read through the moved-into object, four values wide.
    EXPECT_EQ(target.read_row(0, 0).size(), 4u);
    target.close();
    EXPECT_TRUE(target.is_closed());
    // Unlike a move, close keeps the header: only the file goes.
    EXPECT_EQ(target.get_variable_name(), "streamflow");  // the header outlives the file
}

TEST(RasterFile, AbandonedOutputLeavesNothingBehind)
{
    Scratch_directory directory;
    {
        Netcdf_raster_file output;
        configure_small_output(output, directory / "abandoned.nc", 1, 1);
        output.work_on_temporary_output_file();
        // The object is destroyed while writing, without make_temporary_output_file_permanent.
        output.write_row(0, 0, {1});
    }
    // An empty directory means neither the temporary file nor the named file remains.
    EXPECT_TRUE(listing(directory.path()).empty());
}

TEST(RasterFile, CombinedOutputHoldsSeveralVariablesWithTheirOwnExtremes)
{
    Scratch_directory directory;
    const std::string path = directory / "combined.nc";
    {
        Netcdf_raster_file output;
        configure_small_output(output, path, 1, 2);
        output.set_variable_name("first");
        output.work_on_temporary_output_file();
        output.write_row(0, 0, {1, 2});
        // Writes the first variable's attributes, including its maximum of 2, before the name
        // changes.
        output.update_header();
        output.set_variable_name("second");
        // Restarts the extremes so that the second variable's minimum is 30, not the first
        // variable's 1.
        output.reset_minmax();
        // Adds the second variable to the same open temporary file.
        output.create_raster_variable();
        output.write_row(0, 0, {30, 40});
        output.make_temporary_output_file_permanent();
    }
    Netcdf_raster_file first(path, "first");
    Netcdf_raster_file second(path, "second");
    EXPECT_EQ(first.read_row(0, 0), (std::vector<double>{1, 2}));
    EXPECT_EQ(second.read_row(0, 0), (std::vector<double>{30, 40}));
    // Each variable carries its own extremes as attributes.
    EXPECT_EQ(first.get_double_attribute(first.get_variable_id("first"), "maximum_data_value"), 2);
    EXPECT_EQ(second.get_double_attribute(second.get_variable_id("second"), "minimum_data_value"), 30);
}
