/*
 * Tests the header operations of Netcdf_file: creating or accepting dimensions and variables,
 * refusing unsigned variables in the classic model, and reading and writing text, boolean,
 * date-time and numeric attributes. It also tests unpacking scaled values and refusing over-long
 * dimensions in every reader. Most tests start from New_file, which creates an empty classic-model
 * file in define mode inside its own scratch directory. Because directory is declared before file,
 * it is built first and destroyed last. Each create call returns the existing item when it matches
 * and throws a descriptive message otherwise.
 */
#include "gridded_netcdf/netcdf_file.h"

#include "foundation/date_time.h"
#include "gridded_netcdf/netcdf_raster_file.h"
#include "gridded_netcdf/netcdf_station_file.h"
#include "netcdf_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace test_support;

namespace {

// A new classic-model file in define mode.
struct New_file {
    Scratch_directory directory;
    Test_file file;
    New_file()
    {
        file.set_data_file_pathname(directory / "new.nc");
        file.create();
    }
    std::string path() const { return directory / "new.nc"; }
};

}  // namespace

TEST(NetcdfHeader, DimensionsAreCreatedOrAcceptedWhenTheLengthMatches)
{
    New_file created;
    Test_file& file = created.file;
    int first = -1;
    int second = -1;
    file.create_dimension("x", 10, first);
    // Asking again with the same length returns the existing id rather than failing.
    file.create_dimension("x", 10, second);
    EXPECT_EQ(first, second);
    // The length is returned as an unsigned count.
    EXPECT_EQ(file.get_dimension_length(first), 10u);
    EXPECT_EQ(expect_failure([&] { file.create_dimension("x", 11, second); }).body,
              "Already existing dimension xlength of 10 in " + created.path() + " does not match size of 11");

    // An unlimited dimension's length is its number of records.
    int time = -1;
    // A length of 0 requests an unlimited dimension.
    file.create_dimension("time", 0, time);
    int varid = -1;
    file.create_variable("time", NC_INT, 1, &time, varid);
    // Leaving define mode allows writing; the two records grow the unlimited dimension to length
    // 2.
    file.data_mode();
    const int values[2] = {5, 6};
    const std::size_t start = 0, count = 2;
    ASSERT_EQ(nc_put_vara_int(file.file_id(), varid, &start, &count, values), NC_NOERR);
    file.close();
    file.open_read_write();
    // After reopening, the request is compared with the record count 2, so a length of 0 no longer
    // matches.
    EXPECT_EQ(expect_failure([&] { file.create_dimension("time", 0, time); }).body,
              "Already existing dimension timelength of 2 in " + created.path() + " does not match size of 0");
}

TEST(NetcdfHeader, VariablesAreCreatedOrAcceptedWhenTypeAndShapeMatch)
{
    New_file created;
    Test_file& file = created.file;
    int dimids[2] = {-1, -1};
    file.create_dimension("y", 2, dimids[0]);
    file.create_dimension("x", 3, dimids[1]);
    int varid = -1;
    file.create_variable("grid", NC_FLOAT, 2, dimids, varid);
    file.data_mode();

    int again = -1;
    // The same name, type and dimension ids return the existing id even in data mode.
    file.create_variable("grid", NC_FLOAT, 2, dimids, again);
    EXPECT_EQ(again, varid);
    // Accepting an existing variable leaves data mode alone.
    EXPECT_EQ(nc_redef(file.file_id()), NC_NOERR);

    // Each kind of mismatch gets its own ending: dimension order, type, then rank, where the rank
    // message names both counts.
    const std::string existing = "Existing grid variable in " + created.path();
    const int swapped[2] = {dimids[1], dimids[0]};
    EXPECT_EQ(expect_failure([&] { file.create_variable("grid", NC_FLOAT, 2, swapped, again); }).body,
              existing + " does not match requested dimensions");
    EXPECT_EQ(expect_failure([&] { file.create_variable("grid", NC_DOUBLE, 2, dimids, again); }).body,
              existing + " does not match requested type");
    EXPECT_EQ(expect_failure([&] { file.create_variable("grid", NC_FLOAT, 1, dimids, again); }).body,
              existing + " has 2 dimensions, not 1");
}

TEST(NetcdfHeader, UnsignedVariablesAreRefusedOnlyWhereTheFormatCannotHoldThem)
{
    New_file created;
    Test_file& file = created.file;
    int dimid = -1;
    file.create_dimension("x", 2, dimid);
    int varid = -1;
    // Every unsigned code is refused before anything is defined, so no counts variable exists
    // after the loop.
    for (int type : {NC_UBYTE, NC_USHORT, NC_UINT}) {
        const Thrown caught = expect_failure([&] { file.create_variable("counts", type, 1, &dimid, varid); });
        EXPECT_EQ(caught.body, "Unsigned netcdf type \"" + std::to_string(type) +
                                   "\" of variable counts cannot be stored in the netCDF-4 classic "
                                   "model file " +
                                   created.path() + "; a signed integer or floating type is needed");
    }
    EXPECT_FALSE(file.variable_exists("counts"));

    Scratch_directory directory;
    // The fixture is closed and reopened read-write so a variable can be added; in this full
    // netCDF-4 file the unsigned type is accepted.
    Test_file full(build_fixture("string_attributes", directory, "nc4"));
    full.close();
    full.open_read_write();
    full.create_variable("counts", NC_UBYTE, 1, &dimid, varid);
    EXPECT_TRUE(full.variable_exists("counts"));
}

TEST(NetcdfHeader, TextAttributesKeepTheirStoredKind)
{
    New_file created;
    Test_file& file = created.file;
    const char padded[5] = {'a', 'b', 'c', '\0', '\0'};
    // Written directly with two trailing zero bytes, the five-character attribute reads back as
    // abc.
    ASSERT_EQ(nc_put_att_text(file.file_id(), NC_GLOBAL, "padded", 5, padded), NC_NOERR);
    EXPECT_EQ(file.get_text_attribute(NC_GLOBAL, "padded"), "abc");
    // true is stored as the text yes, with type NC_CHAR, and a Date_time as text that parses back
    // to an equal value.
    file.put_attribute(NC_GLOBAL, "flag", true);
    file.put_attribute(NC_GLOBAL, "other", false);
    file.put_attribute(NC_GLOBAL, "when", Time::Date_time(2015, 6, 1, 6, 30, 0));
    EXPECT_EQ(file.get_attribute_type(NC_GLOBAL, "flag"), NC_CHAR);
    EXPECT_EQ(file.get_text_attribute(NC_GLOBAL, "flag"), "yes");
    EXPECT_TRUE(file.get_boolean_attribute(NC_GLOBAL, "flag"));
    EXPECT_FALSE(file.get_boolean_attribute(NC_GLOBAL, "other"));
    EXPECT_EQ(file.get_text_attribute(NC_GLOBAL, "when"), "2015-06-01 06:30:00 UTC");
    EXPECT_EQ(file.get_date_time_attribute(NC_GLOBAL, "when"), Time::Date_time(2015, 6, 1, 6, 30, 0));
    file.put_attribute(NC_GLOBAL, "answer", std::string("Yes"));
    // Boolean reading is exact: a capital Y, or trailing carriage return and newline, is refused,
    // and control characters in the message are escaped as \x hex pairs.
    EXPECT_EQ(expect_failure([&] { file.get_boolean_attribute(NC_GLOBAL, "answer"); }).body,
              "Unexpected boolean value \"Yes\" read for variable \"answer\" from netcdf file \"" + created.path() +
                  "\"");
    file.put_attribute(NC_GLOBAL, "answer", std::string("yes\r\n"));
    EXPECT_EQ(expect_failure([&] { file.get_boolean_attribute(NC_GLOBAL, "answer"); }).body,
              "Unexpected boolean value \"yes\\x0d\\x0a\" read for variable \"answer\" from netcdf file \"" +
                  created.path() + "\"");

    Scratch_directory directory;
    Test_file strings(build_fixture("string_attributes", directory, "nc4"));
    strings.close();
    strings.open_read_write();
    // In this fixture, one is a single string; replacing it keeps the NC_STRING kind rather than
    // switching to char.
    const int varid = strings.get_variable_id("v");
    EXPECT_EQ(strings.get_text_attribute(varid, "one"), "single");
    strings.put_attribute(varid, "one", std::string("replaced"));
    EXPECT_EQ(strings.get_attribute_type(varid, "one"), NC_STRING);
    EXPECT_EQ(strings.get_text_attribute(varid, "one"), "replaced");

    // A string attribute with two entries cannot be read as one text, and the trace label carries
    // the attribute name.
    const Thrown pair = expect_failure([&] { strings.get_text_attribute(varid, "pair"); });
    EXPECT_EQ(pair.body, "Encountered string attribute dimension other than 1 (2) for attribute 'pair'");
    EXPECT_EQ(pair.trace, (std::vector<std::string>{"Netcdf_file::get_text_attribute(pair)"}));
    // An attribute stored with a numeric type can be neither overwritten nor read as text; both
    // messages name its type code.
    EXPECT_EQ(expect_failure([&] { strings.put_attribute(varid, "short_code", std::string("x")); }).body,
              "Unsupported attribute type 3 encountered while writing text attribute 'short_code'");
    EXPECT_EQ(expect_failure([&] { strings.get_text_attribute(varid, "short_code"); }).body,
              "Unsupported attribute type 3 encountered while reading text attribute 'short_code'");
}

TEST(NetcdfHeader, NumbersAreWrittenInTheChosenTypeTruncatedTowardZero)
{
    New_file created;
    Test_file& file = created.file;
    struct Case {
        const char* name;
        double value;
        int type;
        double expected;
    };
    // Integer types truncate toward zero, so -0.5 gives 0, 2.7 gives 2 and -3.9 gives -3, unlike
    // the half-even round_to_type; NC_FLOAT keeps only float precision, so 0.1 reads back as 0.1f
    // widened to double.
    const Case cases[] = {
        {"fill", -9999.0, NC_SHORT, -9999.0}, {"half", -0.5, NC_INT, 0.0},      {"short", 2.7, NC_SHORT, 2.0},
        {"byte", -3.9, NC_BYTE, -3.0},        {"float", 0.1, NC_FLOAT, 0.1f},   {"double", 0.1, NC_DOUBLE, 0.1},
        {"ubyte", 200.0, NC_UBYTE, 200.0},    {"uint", 4e9, NC_UINT, 4e9},
    };
    for (const Case& item : cases) {
        file.put_attribute(NC_GLOBAL, item.name, item.value, item.type);
        EXPECT_EQ(file.get_double_attribute(NC_GLOBAL, item.name), item.expected) << item.name;
    }
    EXPECT_EQ(file.get_attribute_type(NC_GLOBAL, "fill"), NC_SHORT);
    EXPECT_EQ(file.get_attribute_type(NC_GLOBAL, "float"), NC_FLOAT);
    // The classic model keeps unsigned values in wider signed types.
    EXPECT_EQ(file.get_attribute_type(NC_GLOBAL, "ubyte"), NC_SHORT);
    EXPECT_EQ(file.get_attribute_type(NC_GLOBAL, "uint"), NC_DOUBLE);
    // The unsigned overload keeps 4000000000 so that get_uint32_attribute recovers it exactly.
    file.put_attribute(NC_GLOBAL, "counted", 4000000000u);
    EXPECT_EQ(file.get_uint32_attribute(NC_GLOBAL, "counted"), 4000000000u);
    file.put_attribute(NC_GLOBAL, "int", -12);
    EXPECT_EQ(file.get_int32_attribute(NC_GLOBAL, "int"), -12);

    // An unhandled code fails in convert_netcdf_type, which the trace shows nested under
    // put_attribute.
    const Thrown unhandled = expect_failure([&] { file.put_attribute(NC_GLOBAL, "x", 1.0, NC_INT64); });
    EXPECT_EQ(unhandled.body, "Netcdf type \"10\" is not handled");
    EXPECT_EQ(unhandled.trace,
              (std::vector<std::string>{"Netcdf_file::put_attribute", "Details::convert_netcdf_type"}));

    file.put_attribute(NC_GLOBAL, "three", std::vector<double>{1.0, 2.5, -4.0});
    EXPECT_EQ(file.get_doubles_attribute(NC_GLOBAL, "three"), (std::vector<double>{1.0, 2.5, -4.0}));
    // An empty vector writes an attribute with no values, which reads back empty.
    file.put_attribute(NC_GLOBAL, "none", std::vector<double>{});
    EXPECT_TRUE(file.get_doubles_attribute(NC_GLOBAL, "none").empty());
}

TEST(NetcdfHeader, SingleValueReadersRefuseAttributesOfOtherLengths)
{
    New_file created;
    Test_file& file = created.file;
    file.put_attribute(NC_GLOBAL, "three", std::vector<double>{1.0, 2.5, -4.0});
    file.put_attribute(NC_GLOBAL, "none", std::vector<double>{});
    // Each single-value reader meets a three-value, an empty and a missing attribute: the first
    // two give the reader's count message, the last the library's not-found text.
    const std::vector<std::pair<std::string, std::function<void(const std::string&)>>> readers = {
        {"int32", [&](const std::string& name) { file.get_int32_attribute(NC_GLOBAL, name); }},
        {"uint32", [&](const std::string& name) { file.get_uint32_attribute(NC_GLOBAL, name); }},
        {"double", [&](const std::string& name) { file.get_double_attribute(NC_GLOBAL, name); }},
    };
    for (const auto& [kind, reader] : readers) {
        EXPECT_EQ(expect_failure([&] { reader("three"); }).body,
                  "Attribute three in " + created.path() + " has 3 values where one is expected")
            << kind;
        EXPECT_EQ(expect_failure([&] { reader("none"); }).body,
                  "Attribute none in " + created.path() + " has 0 values where one is expected")
            << kind;
        EXPECT_EQ(expect_failure([&] { reader("absent"); }).body,
                  "Netcdf error occurred for file \"" + created.path() + "\": NetCDF: Attribute not found\nabsent")
            << kind;
    }
}

TEST(NetcdfHeader, UnpackingSkipsTheNoDataValue)
{
    std::vector<double> values = {2.0, -9999.0};
    // Each value v becomes scale * v + offset unless it equals the no-data value: 2 becomes 0.5 *
    // 2 + 10 = 11, and -9999 stays.
    Netcdf_file::unpack_data(0.5, 10.0, -9999.0, values);
    EXPECT_EQ(values, (std::vector<double>{11.0, -9999.0}));

    values = {2.0, -9999.0};
    // Here the no-data value is 2, so 2.0 is left alone, and -9999 is scaled by 1 with offset 0,
    // which leaves it unchanged.
    Netcdf_file::unpack_data(1.0, 0.0, 2.0, values);
    EXPECT_EQ(values, (std::vector<double>{2.0, -9999.0}));

    values = {2.0, 4.0};
    // A NaN no-data value equals nothing, so both values are doubled.
    Netcdf_file::unpack_data(2.0, 0.0, std::nan(""), values);
    EXPECT_EQ(values, (std::vector<double>{4.0, 8.0}));
}

TEST(NetcdfHeader, EveryReaderRefusesADimensionLongerThanACountCanHold)
{
    // A netCDF-4 file declares a dimension of three billion entries in a
    // few kilobytes; no reader may size a buffer or a signed count by it.
    Scratch_directory directory;
    const std::string path = build_fixture("huge_dimension", directory, "nc4");
    // Every reader must give this same message, naming the dimension, its length and the largest
    // length handled.
    const std::string expected =
        "Dimension huge in " + path + " is too long: 3000000000 values where at most 2147483647 are handled";
    const std::pair<const char*, std::function<void()>> readers[] = {
        {"station header", [&] { Netcdf_station_file file(path, "flow"); }},
        {"station identifiers", [&] { Netcdf_station_file(path).read_stations("station_id"); }},
        {"raster header", [&] { Netcdf_raster_file raster(path, "grid"); }},
        {"time axis",
         [&] {
             Test_file file(path);
             std::vector<Time::Date_time> dates;
             Time::Date_time start(2015, 6, 1, 0, 0, 0);
             int interval = 0;
             int varid = -1;
             std::string dimension;
             int dimid = -1;
             // The time-axis reader takes holders for the dates, step, variable id, dimension name
             // and id; only its failure is checked.
             file.read_time_variable("reference_time", dates, start, interval, varid, dimension, dimid);
         }},
        {"time bounds",
         [&] {
             Test_file file(path);
             std::string bounds_name;
             // Only the failure of the bounds reader is checked here.
             file.read_time_bounds("time", Time::Date_time(2015, 6, 1, 0, 0, 0), 3600, bounds_name);
         }},
    };
    for (const auto& [reader, read] : readers) {
        SCOPED_TRACE(reader);
        EXPECT_EQ(expect_failure(read).body, expected);
    }
}
