#include "programs/regioncut/regional_output.h"

#include "foundation/user_message.h"
#include "test_support/failure.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

Time::Date_time at(long integer) { return Time::Date_time(integer); }

const Time::Date_time unset = at(17530101000000L);

}  // namespace

TEST(RegionalOutputName, NamesAsUsersExpectThem)
{
    struct Case {
        std::string input;
        Time::Date_time cycle_source;
        std::vector<Time::Date_time> datetimes;
        std::string label;
        std::string variable;
        bool combine;
        std::string expected;
    };
    const std::vector<Case> cases = {
        // The worked example, without and with combining.
        {"/in/model.20261214/run/model.t06z.land.f003.conus.nc", unset, {}, "ab", "q", false,
         "/out/model.t2026121406z.land.f003.conus_q.ab.nc"},
        {"/in/model.20261214/run/model.t06z.land.f003.conus.nc", unset, {}, "ab", "q", true,
         "/out/model.t2026121406z.land.f003.ab.nc"},
        // The same name carrying its own reference time.
        {"/in/model.20261214/run/model.t06z.land.f003.conus.nc", at(20261214060000L), {at(20261214090000L)}, "ab",
         "q", false, "/out/model.t2026121406z.land.f003.conus_q.ab.nc"},
        // An upper-case ending is no ".nc" and stays.
        {"/in/x.20261214/run/a.t06z.f001.NC", at(20261214060000L), {at(20261214070000L)}, "ab", "", false,
         "/out/a.t2026121406z.f001.NC.ab.nc"},
        // The token of the cycle hour wins over an earlier token of the general form.
        {"/in/x.20261214/run/a.t03z.b.t06z.f001.nc", at(20261214060000L), {at(20261214070000L)}, "", "", false,
         "/out/a.t03z.b.t2026121406z.f001.nc"},
        // Without the cycle hour's token the first general token is replaced.
        {"/in/x.20261214/run/a.t03z.b.t04z.f001.nc", at(20261214060000L), {at(20261214070000L)}, "", "", false,
         "/out/a.t2026121406z.b.t04z.f001.nc"},
        // No cycle token at all.
        {"/in/x/run/plain.conus.nc", unset, {}, "ab", "v", false, "/out/plain.conus_v.ab.nc"},
        // A ".hawaii" ending gives way to the label; an empty label keeps it.
        {"/in/x/run/plain.hawaii.nc", unset, {}, "hi", "", false, "/out/plain.hi.nc"},
        {"/in/x/run/plain.hawaii.nc", unset, {}, "", "", false, "/out/plain.hawaii.nc"},
        // Blanks, dashes and parentheses become underscores.
        {"/in/x/run/plain-name.nc", unset, {}, "", "a b(c)", false, "/out/plain_name_a_b_c_.nc"},
        // Analysis files: the offset after ".tm" moves the first valid time.
        {"/in/x.20261214/run/m.t06z.analysis.tm02.nc", at(20261214060000L), {at(20261214040000L)}, "", "", false,
         "/out/m.t2026121406z.analysis.tm02.nc"},
    };
    for (const auto& c : cases) {
        const Regional_output_name name =
            regional_output_name(c.input, c.cycle_source, c.datetimes, c.label, "/out", c.variable, c.combine);
        EXPECT_EQ(name.path, c.expected) << c.input;
    }
}

TEST(RegionalOutputName, TimesFromThePathWhenTheInputHasNone)
{
    const Regional_output_name forecast = regional_output_name(
        "/in/model.20261214/run/model.t06z.land.f003.conus.nc", unset, {}, "ab", "/out/ab", "q", false);
    ASSERT_TRUE(forecast.cycle_time && forecast.valid_time);
    EXPECT_EQ(forecast.cycle_time->to_int_datetime(), 20261214060000L);
    EXPECT_EQ(forecast.valid_time->to_int_datetime(), 20261214090000L);

    const Regional_output_name analysis =
        regional_output_name("/in/m.20261214/run/m.t18z.analysis_assim.nc", unset, {}, "", "/out", "", false);
    ASSERT_TRUE(analysis.valid_time);
    EXPECT_EQ(analysis.valid_time->to_int_datetime(), 20261214180000L);
    EXPECT_EQ(analysis.path, "/out/m.t2026121418z.analysis_assim.nc");

    // A date of seven digits is no date: the name keeps its cycle and a notice is due.
    const Regional_output_name undated =
        regional_output_name("/in/model.2026121/run/model.t06z.f003.nc", unset, {}, "", "/out", "", false);
    EXPECT_TRUE(undated.date_not_found);
    EXPECT_FALSE(undated.cycle_time);
    EXPECT_EQ(undated.path, "/out/model.t06z.f003.nc");
}

TEST(RegionalOutputName, RefusesNamesItCannotRead)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/in/model.20261214/run/model.t06z.land.conus.nc", "Unable to correctly parse file name \"model.t06z.land.conus\""},
        {"/in/model.20261214/run/model.t06z.land.f0x3.conus.nc",
         "Unable to correctly parse file name \"model.t06z.land.f0x3.conus\""},
    };
    for (const auto& [path, message] : cases)
        EXPECT_EQ(
            test_support::expect_failure([&] { regional_output_name(path, unset, {}, "", "/out", "", false); }).body,
            message)
            << path;
    // An analysis name without ".tm" has no offset to read.
    EXPECT_EQ(test_support::expect_failure([&] {
                  regional_output_name("/in/x/run/m.t06z.analysis.nc", at(20261214060000L), {at(20261214060000L)},
                                       "", "/out", "", false);
              }).body,
              "Unable to find the analysis offset \".tmNN\" in file name \"m.t06z.analysis\"");
}
