// The packing arithmetic and settings, without files.
#include "programs/varsqueeze/packing.h"

#include "test_support/program_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(PackedValue, RoundsToNearestWithTiesToEven)
{
    struct Case {
        double value;
        float scale;
        float offset;
        int32_t packed;
    };
    const Case cases[] = {
        {2.5, 1, 0, 2},           {3.5, 1, 0, 4},         {-2.5, 1, 0, -2},     {0.5, 1, 0, 0},
        {12.34, 0.01f, 0, 1234},  {-3.14159, 0.01f, 0, -314}, {300, 1, 273, 27},
        {2147483647.0, 1, 0, 2147483647}, {-2147483648.0, 1, 0, -2147483647 - 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(packed_value(c.value, pack_info{c.scale, c.offset}, "v"), c.packed) << c.value;
}

// Any result outside int32 is refused, and so are infinity and NaN. The message shows the value,
// the unrounded result, and the packing.
TEST(PackedValue, RefusesWhatNoInt32Holds)
{
    const std::pair<double, const char*> cases[] = {
        {2147483648.0, "Value 2147483648 of variable \"flow\" packs to 2147483648"},
        {-2147483649.0, "Value -2147483649 of variable \"flow\" packs to -2147483649"},
        {1e12, "Value 1000000000000 of variable \"flow\" packs to 1000000000000"},
        {std::numeric_limits<double>::infinity(), "Value inf of variable \"flow\" packs to inf"},
        {std::numeric_limits<double>::quiet_NaN(), "Value nan of variable \"flow\" packs to nan"},
    };
    for (const auto& [value, start] : cases)
        test_support::expect_failure([&] { packed_value(value, pack_info{1, 0}, "flow"); },
                                     std::string(start) +
                                         " with scale_factor 1 and add_offset 0, which a 32-bit integer cannot hold");
    // The scale and offset are shown as stored: (30000 - 7) / 1e-6f is
    // 29993000075.7.
    test_support::expect_failure([&] { packed_value(30000, pack_info{1e-6f, 7}, "flow"); },
                                 "Value 30000 of variable \"flow\" packs to 29993000076 with scale_factor "
                                 "9.9999999747524271e-07 and add_offset 7, which a 32-bit integer cannot hold");
}

// A scale of 0 or -0 becomes 1. The offset is cut toward zero: 273.15 gives 273, -0.7 gives 0 and
// -12.9 gives -12, not the -13 that flooring would give.
TEST(PackInfo, ZeroScaleBecomesOneAndOffsetIsTruncated)
{
    // The settings are read from a real file in a scratch directory.
    test_support::Scratch_directory directory;
    test_support::write_file(directory / "pack.conf",
                             "temp_scale_factor = 0\ntemp_add_offset = 273.15\n"
                             "cold_scale_factor = -0\ncold_add_offset = -0.7\n"
                             "flow_scale_factor = 0.01\nflow_add_offset = -12.9\n");
    const Config_file settings(directory / "pack.conf");
    struct Case {
        const char* name;
        float scale;
        float offset;
    };
    for (const Case& c : {Case{"temp", 1, 273}, Case{"cold", 1, 0}, Case{"flow", 0.01f, -12}}) {
        const pack_info packing = get_pack_info(c.name, settings);
        EXPECT_EQ(packing.scale_factor, c.scale) << c.name;
        EXPECT_EQ(packing.add_offset, c.offset) << c.name;
    }
}

// Case "a" has a scale but no offset, so its error names "a_add_offset". Case "b" has two tokens,
// and case "c" is no number, which adds the key and the file's path to the message.
TEST(PackInfo, MissingOrBadSettingsNameTheArgument)
{
    test_support::Scratch_directory directory;
    test_support::write_file(directory / "pack.conf",
                             "a_scale_factor = 1\nb_scale_factor = 1 2\nb_add_offset = 0\n"
                             "c_scale_factor = x\nc_add_offset = 0\n");
    const Config_file settings(directory / "pack.conf");
    const std::pair<const char*, std::string> cases[] = {
        {"a", "No argument named \"a_add_offset\" was parsed from the config file"},
        {"b", "One token expected, but 2 were found for argument \"b_scale_factor\""},
        {"c", "Unable to cast \"x\"\nKey \"c_scale_factor\" of file \"" + directory / "pack.conf" + "\""},
    };
    for (const auto& [name, text] : cases) {
        // expect_failure returns the thrown message's body and its trace, outermost name first,
        // and get_pack_info must be that outermost name.
        const auto thrown = test_support::expect_failure<User_message>([&] { get_pack_info(name, settings); });
        EXPECT_EQ(thrown.body, text);
        ASSERT_FALSE(thrown.trace.empty());
        EXPECT_EQ(thrown.trace.front(), "varsqueeze::get_pack_info");
    }
}
