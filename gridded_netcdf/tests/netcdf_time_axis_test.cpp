/*
 * Tests reading and writing of time coordinate variables and their bounds on the NetCDF file base
 * class, using the time_axes fixture for reads and Test_file creates for writes. read_axis gathers
 * read_time_variable's output parameters into an Axis whose fields start at sentinel values. Each
 * test can therefore tell which outputs a read set and which it left alone. Written axes are read
 * back to check that the unit word chosen from the interval, the stored step numbers and the
 * bounds survive a round trip.
 */
#include "gridded_netcdf/netcdf_file.h"

#include "foundation/date_time.h"
#include "netcdf_test_support.h"

#include <gtest/gtest.h>

using namespace test_support;
using Time::Date_time;

namespace {

// Starting values, -5 and "unchanged", differ from anything a read sets; start begins at
// 1753-01-01.
struct Axis {
    std::vector<Date_time> datetimes;
    Date_time start{1753, 1, 1, 0, 0, 0};
    int interval = -5;
    int varid = -5;
    std::string dimension = "unchanged";
    int dimid = -5;
};

Axis read_axis(Netcdf_file& file, const std::string& name)
{
    Axis axis;
    file.read_time_variable(name, axis.datetimes, axis.start, axis.interval, axis.varid, axis.dimension,
                            axis.dimid);
    return axis;
}

}  // namespace

TEST(NetcdfTimeAxis, ReadsAnAxisWithItsBounds)
{
    Scratch_directory directory;
    Test_file file(build_fixture("time_axes", directory));
    const Axis axis = read_axis(file, "time");
    EXPECT_EQ(axis.datetimes, (std::vector<Date_time>{Date_time(2015, 6, 1, 0, 0, 0), Date_time(2015, 6, 1, 1, 0, 0),
                                                      Date_time(2015, 6, 2, 0, 0, 0)}));
    EXPECT_EQ(axis.start, Date_time(2015, 6, 1, 0, 0, 0));
    // The interval is the unit of the stored numbers in seconds, not the spacing of the times,
    // which here jumps from one hour to a day.
    EXPECT_EQ(axis.interval, 3600);
    EXPECT_EQ(axis.varid, file.get_variable_id("time"));
    EXPECT_EQ(axis.dimension, "time");
    EXPECT_EQ(axis.dimid, 0);

    std::string bounds_name;
    // The bounds variable name comes back through bounds_name.
    const std::vector<Date_time> bounds = file.read_time_bounds("time", axis.start, axis.interval, bounds_name);
    EXPECT_EQ(bounds_name, "time_bounds");
    // One pair per time, each ending at its time and starting an hour earlier.
    EXPECT_EQ(bounds, (std::vector<Date_time>{Date_time(2015, 5, 31, 23, 0, 0), Date_time(2015, 6, 1, 0, 0, 0),
                                              Date_time(2015, 6, 1, 0, 0, 0), Date_time(2015, 6, 1, 1, 0, 0),
                                              Date_time(2015, 6, 1, 23, 0, 0), Date_time(2015, 6, 2, 0, 0, 0)}));

    const Axis days = read_axis(file, "day");
    EXPECT_EQ(days.start, Date_time(2000, 1, 1, 0, 0, 0));
    EXPECT_EQ(days.interval, 86400);
    // A stored 1.5 in day units is 1.5 × 86400 = 129600 seconds after the start, giving 2000-01-02
    // 12:00.
    EXPECT_EQ(days.datetimes, (std::vector<Date_time>{Date_time(2000, 1, 1, 0, 0, 0), Date_time(2000, 1, 2, 12, 0, 0)}));
}

TEST(NetcdfTimeAxis, AbsentAxesGiveEmptyResultsAndMalformedOnesFail)
{
    Scratch_directory directory;
    Test_file file(build_fixture("time_axes", directory));
    // An empty name and a name absent from the file both give empty results with -1 ids.
    for (const std::string name : {"", "absent"}) {
        const Axis axis = read_axis(file, name);
        EXPECT_TRUE(axis.datetimes.empty());
        EXPECT_EQ(axis.interval, 0);
        EXPECT_EQ(axis.varid, -1);
        EXPECT_EQ(axis.dimension, "");
        EXPECT_EQ(axis.dimid, -1);
        // The start keeps its incoming value.
        EXPECT_EQ(axis.start, Date_time(1753, 1, 1, 0, 0, 0));
    }
    // The refusals of a units text say which variable's it is.
    const std::string path = file.get_data_file_pathname();
    const std::string units_error = "Unable to parse time variable units in " + path;
    const auto of_units = [&](const std::string& name) {
        return "\nAttribute \"units\" of variable \"" + name + "\" of file \"" + path + "\"";
    };
    // Each malformed units text gives the same refusal, followed by the attribute, variable and
    // file it came from.
    for (const std::string name : {"capital", "singular", "no_since"})
        EXPECT_EQ(expect_failure([&] { read_axis(file, name); }).body, units_error + of_units(name)) << name;
    // The date in the units is checked separately, and its message gets the same attribute suffix.
    EXPECT_EQ(expect_failure([&] { read_axis(file, "bad_date"); }).body,
              "\"yesterday\" is an invalid date time using format \"YYYY-MM-DD [HH[:MM[:SS]]] [UTC]\"" +
                  of_units("bad_date"));
    EXPECT_EQ(expect_failure([&] { read_axis(file, "grid_time"); }).body,
              "Time variable 'grid_time' does not have 1 dimension");

    const Date_time start(2015, 6, 1, 0, 0, 0);
    std::string bounds_name = "kept";
    // day has no bounds, so the result is empty and the name passed in is left as it was.
    EXPECT_TRUE(file.read_time_bounds("day", start, 3600, bounds_name).empty());
    EXPECT_EQ(bounds_name, "kept");
    // dangling names a bounds variable the file lacks: the name is reported but the result is
    // empty.
    EXPECT_TRUE(file.read_time_bounds("dangling", start, 3600, bounds_name).empty());
    EXPECT_EQ(bounds_name, "absent_bounds");
    EXPECT_EQ(expect_failure([&] { file.read_time_bounds("wide", start, 3600, bounds_name); }).body,
              "Bounds variable wide_bounds second dimension is not 2");
    EXPECT_EQ(expect_failure([&] { file.read_time_bounds("flat", start, 3600, bounds_name); }).body,
              "Time bounds variable 'flat_bounds' does not have 2 dimensions");
}

TEST(NetcdfTimeAxis, EachUnitWordRoundTripsWithBounds)
{
    const std::vector<std::pair<std::string, int>> units = {
        {"seconds", 1}, {"minutes", 60}, {"hours", 3600}, {"days", 86400}};
    for (const auto& [word, interval] : units) {
        Scratch_directory directory;
        const Date_time start(2015, 6, 1, 0, 0, 0);
        // Times at 0, 2 and 5 steps of the unit; for minutes, 2 × 60 / 3600 hours is two minutes.
        const std::vector<Date_time> dates = {start, start.add_hours(interval * 2 / 3600.0),
                                              start.add_hours(interval * 5 / 3600.0)};
        std::vector<Date_time> bounds;
        for (const Date_time& date : dates) {
            // Each bounds pair starts one step before its time.
            bounds.push_back(date.add_hours(-interval / 3600.0));
            bounds.push_back(date);
        }
        Test_file output;
        output.set_data_file_pathname(directory / "axis.nc");
        output.on_create = [&](Test_file& file) {
            file.write_time_variable("ignored", dates, start, interval, "valid", "time", "valid output time");
            file.write_time_bounds("valid", "valid", "valid_bounds", bounds, start, interval);
        };
        output.create();
        output.close();

        const std::string dump = ncdump("", directory / "axis.nc");
        EXPECT_NE(dump.find("\tint valid(valid) ;\n\t\tvalid:standard_name = \"time\" ;\n"
                            "\t\tvalid:long_name = \"valid output time\" ;\n\t\tvalid:units = \"" +
                            word + " since 2015-06-01 00:00:00 UTC\" ;\n\t\tvalid:bounds = \"valid_bounds\" ;"),
                  std::string::npos)
            << dump;
        // The same step numbers 0, 2 and 5 are stored whatever the unit word.
        EXPECT_NE(dump.find(" valid = 0, 2, 5 ;"), std::string::npos) << dump;
        // The bounds pairs are stored as steps: -1 to 0, 1 to 2 and 4 to 5.
        EXPECT_NE(dump.find(" valid_bounds =\n  -1, 0,\n  1, 2,\n  4, 5 ;"), std::string::npos) << dump;

        Test_file input(directory / "axis.nc");
        const Axis axis = read_axis(input, "valid");
        EXPECT_EQ(axis.datetimes, dates) << word;
        EXPECT_EQ(axis.interval, interval);
        std::string bounds_name;
        EXPECT_EQ(input.read_time_bounds("valid", axis.start, axis.interval, bounds_name), bounds) << word;
    }
}

TEST(NetcdfTimeAxis, StoredNumbersAreWholeStepsWithHalvesRoundedUp)
{
    Test_file file;
    const Date_time start(2015, 6, 1, 12, 0, 0);
    std::vector<double> stored;
    // Against 12:00 in hours, 12:30 is +0.5 and rounds up to 1, 11:30 is -0.5 and rounds up to 0,
    // and 13:29 is about 1.48 and becomes 1.
    file.datetimes_to_stored({Date_time(2015, 6, 1, 12, 30, 0), Date_time(2015, 6, 1, 11, 30, 0),
                              Date_time(2015, 6, 1, 13, 29, 0)},
                             start, 3600, stored);
    EXPECT_EQ(stored, (std::vector<double>{1.0, 0.0, 1.0}));
}

TEST(NetcdfTimeAxis, EmptyListsAndIntervalsThatAreNotSteps)
{
    Scratch_directory directory;
    Test_file output;
    output.set_data_file_pathname(directory / "axis.nc");
    const Date_time start(2015, 6, 1, 0, 0, 0);
    output.create();
    // An empty axis is an unlimited dimension without a variable; empty
    // bounds write nothing.
    output.write_time_variable("t", {}, start, 3600, "t", "time", "valid output time");
    output.write_time_bounds("t", "t", "t_bounds", {}, start, 3600);
    EXPECT_TRUE(output.dimension_exists("t"));
    EXPECT_FALSE(output.variable_exists("t"));
    EXPECT_FALSE(output.dimension_exists("nv"));

    // A zero interval maps to "seconds" here, while write_time_variable refuses an interval of 0
    // below.
    EXPECT_EQ(output.time_interval_from_seconds(0), "seconds");
    EXPECT_EQ(expect_failure([&] { output.time_interval_from_seconds(7200); }).body,
              "Unable to parse time variable units in " + directory / "axis.nc");
    const Thrown zero =
        expect_failure([&] { output.write_time_variable("z", {start}, start, 0, "z", "time", "valid output time"); });
    EXPECT_EQ(zero.body, "Time interval of 0 seconds is not a valid time step for " + directory / "axis.nc");
    // The refused write leaves no variable behind.
    EXPECT_FALSE(output.variable_exists("z"));

    // Bounds for 4 steps cannot go on an axis of 3.
    const std::vector<Date_time> three = {start, start.add_hours(1), start.add_hours(2)};
    output.write_time_variable("v", three, start, 3600, "v", "time", "valid output time");
    // Eight bounds are four pairs, one more than the three-step axis.
    std::vector<Date_time> eight(8, start);
    EXPECT_EQ(expect_failure([&] { output.write_time_bounds("v", "v", "v_bounds", eight, start, 3600); }).body,
              "Already existing dimension vlength of 3 in " + directory / "axis.nc" + " does not match size of 4");
}
