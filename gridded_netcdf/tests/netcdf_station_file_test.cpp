/*
 * Exercises the NetCDF station file class in three ways: reading the station_series fixture,
 * re-reading headers for other variables, and writing files that are then checked with ncdump and
 * read back through the class. Malformed files must be refused with exact message texts.
 * define_writer sets every field a create needs, and each writer test then changes one setting
 * before create or the temporary-file calls. A reader opened with a path, and optionally a
 * variable name, holds header state for one variable at a time. Each later read_variable or
 * read_header with another name replaces that state. Tests that touch files build them in their
 * own Scratch_directory.
 */
#include "gridded_netcdf/netcdf_station_file.h"

#include "netcdf_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace test_support;
using Time::Date_time;

namespace {

// Base time for every writer and expectation; the hourly axes are built from it with add_hours
// offsets.
const Date_time june_first(2015, 6, 1, 0, 0, 0);

// A writer of three stations and two hourly times with bounds and one
// reference time, names left to their defaults.
void define_writer(Netcdf_station_file& file, const std::string& path)
{
    file.set_data_file_pathname(path);
    file.set_variable_name("flow");
    file.set_data_type(Data_type::float32);
    file.set_number_of_stations(3);
    file.set_no_data_value(-9999.0);
    file.set_start_date(june_first);
    file.set_datetimes({june_first.add_hours(1), june_first.add_hours(2)});
    // Bounds come as a start and end pair per time, so two times need four values: (00:00, 01:00)
    // closes the 01:00 step and (01:00, 02:00) closes the 02:00 step.
    file.set_datetimes_bounds({june_first, june_first.add_hours(1), june_first.add_hours(1), june_first.add_hours(2)});
    // Matches the hourly spacing of the datetimes, so they are stored as whole steps 1 and 2 after
    // the start date.
    file.set_time_interval_seconds(3600);
    file.set_reference_start_date(june_first);
    file.set_reference_datetimes({june_first});
    file.set_long_name("River flow");
    file.set_data_units("m3 s-1");
    // Written as minimum_data_value and maximum_data_value attributes, whose type depends on the
    // packing, as MinimumAndMaximumFollowThePacking shows.
    file.set_minimum_data_value(0.5);
    file.set_maximum_data_value(12.0);
}

}  // namespace

TEST(NetcdfStationFile, ReadsIdentifiersTimesAndOneTimeStep)
{
    Scratch_directory directory;
    const std::string path = build_fixture("station_series", directory);
    Netcdf_station_file file(path);
    // Identifiers come back in file order, and the read also records the station dimension name
    // checked next.
    EXPECT_EQ(file.read_stations("station_id"), (std::vector<int>{101, 102, 103, 104}));
    EXPECT_EQ(file.get_station_dimension_name(), "station");

    // Packed values are unpacked; the no-data value stays as stored.
    EXPECT_EQ(file.read_variable("streamflow", 1), (std::vector<double>{12.34, -9999.0, 0.0, 0.01}));
    // The header now describes streamflow: int16 storage with a 0.01 scale factor, which is why
    // the values above are fractional.
    EXPECT_EQ(file.get_no_data_value(), -9999.0);
    EXPECT_EQ(file.get_scale_factor(), 0.01);
    EXPECT_EQ(file.get_data_type(), Data_type::int16);
    EXPECT_EQ(file.get_number_of_stations(), 4);
    EXPECT_EQ(file.get_number_of_times(), 3);
    EXPECT_EQ(file.get_time_dimension_name(), "time");
    EXPECT_EQ(file.get_datetimes(),
              (std::vector<Date_time>{june_first, june_first.add_hours(1), june_first.add_hours(2)}));
    // Two bounds per time, so three times give six values.
    EXPECT_EQ(file.get_datetimes_bounds().size(), 6u);
    // The first bound lies one hour before the first time, so each bounds pair ends at its own
    // time.
    EXPECT_EQ(file.get_datetimes_bounds().front(), june_first.add_hours(-1));
    EXPECT_EQ(file.get_time_interval_seconds(), 3600);
    // The forecast reference time is preferred over the plain reference time.
    EXPECT_EQ(file.get_reference_time_variable_name(), "forecast_reference_time");
    EXPECT_EQ(file.get_reference_datetimes(), (std::vector<Date_time>{Date_time(2015, 5, 31, 6, 0, 0)}));
    // The reference axis has its own 60-second unit, separate from the 3600 of the data axis.
    EXPECT_EQ(file.get_reference_time_interval_seconds(), 60);
    EXPECT_EQ(file.get_reference_time_dimension_name(), "reference_time");
    EXPECT_EQ(file.get_long_name(), "River flow");
    EXPECT_EQ(file.get_data_units(), "m3 s-1");
    EXPECT_EQ(file.get_standard_name(), "water_volume_transport_in_river_channel");
    EXPECT_EQ(file.get_cell_methods(), "time: mean");

    // Without a time index every time is read: 4 stations by 3 times gives 12 values.
    EXPECT_EQ(file.read_variable("streamflow").size(), 12u);
    // With no name the current variable, streamflow, is read.
    EXPECT_EQ(file.read_variable()[2], 0.07);
    // Valid time indices here run from 0 to 2, so 3 fails with the netCDF library's bound error
    // wrapped with the file path.
    const Thrown beyond = expect_failure([&] { file.read_variable("streamflow", 3); });
    EXPECT_EQ(beyond.body, "Netcdf error occurred for file \"" + path + "\": NetCDF: Index exceeds dimension bound");
    // A negative index is refused with the identical message.
    EXPECT_EQ(expect_failure([&] { file.read_variable("streamflow", -1); }).body, beyond.body);
}

TEST(NetcdfStationFile, ASecondHeaderReadStartsFromTheNewVariablesOwnAttributes)
{
    Scratch_directory directory;
    // Naming a variable in the constructor reads its header at once, so the 0.01 is known before
    // any data read.
    Netcdf_station_file file(build_fixture("station_series", directory), "streamflow");
    EXPECT_EQ(file.get_scale_factor(), 0.01);
    // depth has no packing, units or standard name of its own, and a
    // description in place of a long name.
    EXPECT_EQ(file.read_variable("depth"), (std::vector<double>{1.5, -1.0, 2.5, 3.5}));
    EXPECT_EQ(file.get_scale_factor(), 1.0);
    EXPECT_EQ(file.get_add_offset(), 0.0);
    EXPECT_EQ(file.get_data_units(), "");
    EXPECT_EQ(file.get_standard_name(), "");
    EXPECT_EQ(file.get_cell_methods(), "");
    // The description attribute supplies the long name when no long name is present.
    EXPECT_EQ(file.get_long_name(), "Channel depth");
    EXPECT_EQ(file.get_no_data_value(), -1.0);
    EXPECT_EQ(file.get_data_type(), Data_type::float32);
    // depth has only the station dimension, so no times are counted.
    EXPECT_EQ(file.get_number_of_times(), 0);

    // With only a name, the header is read from the file that is already open.
    file.read_header("level");
    EXPECT_EQ(file.get_no_data_value(), -5.0);
    EXPECT_EQ(file.get_data_type(), Data_type::float64);
    // A one-dimensional variable takes the file's "time" axis.
    EXPECT_EQ(file.get_time_dimension_name(), "time");
    // level has three times because it takes the file's three-step time axis.
    EXPECT_EQ(file.get_number_of_times(), 3);

    // clear() forgets the file and the names but keeps the packing.
    file.read_header("streamflow");
    file.close();
    file.clear();
    // After clear the streamflow scale factor is still reported, while the path, the variable name
    // and the reference times are emptied.
    EXPECT_EQ(file.get_scale_factor(), 0.01);
    EXPECT_EQ(file.get_variable_name(), "");
    EXPECT_EQ(file.get_data_file_pathname(), "");
    EXPECT_TRUE(file.get_reference_datetimes().empty());
}

TEST(NetcdfStationFile, MalformedStationFilesAreRefusedWithTheirTexts)
{
    Scratch_directory directory;
    const std::string path = build_fixture("station_series", directory);
    Netcdf_station_file file(path);
    // Each pair runs one call that must throw, with the exact message it must produce; the wording
    // shows which reader detected the problem.
    const std::vector<std::pair<std::function<void()>, std::string>> cases = {
        {[&] { file.read_stations("absent"); }, "Station variable 'absent' is missing from NetCDF file " + path},
        {[&] { file.read_stations("paired_ids"); }, "Station variable 'paired_ids' does not have 1 dimension"},
        {[&] { file.read_variable("absent"); }, "Data variable 'absent' is missing from NetCDF file " + path},
        {[&] { file.read_header("absent"); }, "Variable absent was not found in " + path},
        {[&] { file.read_header("layered"); }, "Unsupported number of dimensions for variable layered in " + path},
    };
    for (const auto& [operation, text] : cases) EXPECT_EQ(expect_failure(operation).body, text);
    // Repeated identifiers do not make read_station_map fail; each id appears once as a key.
    EXPECT_EQ(file.read_station_map("duplicate_ids"), (std::map<int, std::size_t>{{7, 2}, {8, 1}, {9, 3}}));

    const std::string no_fill = build_cdl(
        "netcdf no_fill { dimensions: station = 1 ; variables: float flow(station) ; }", "no_fill", directory);
    Netcdf_station_file without(no_fill);
    // Either _FillValue or missing_value satisfies the header read, so a variable with neither is
    // refused.
    EXPECT_EQ(expect_failure([&] { without.read_header("flow"); }).body,
              "The _FillValue or missing_value attribute is not present for variable flow in " + no_fill);

    // The file has a time dimension but no time variable, and flow does not use that dimension.
    const std::string no_axis = build_cdl("netcdf no_axis { dimensions: station = 2 ; time = 2 ; "
                                          "variables: float flow(station) ; flow:_FillValue = -1.f ; }",
                                          "no_axis", directory);
    // The constructor reads the header immediately, so the failure surfaces during construction
    // with the constructor first in the trace.
    const Thrown axis = expect_failure([&] { Netcdf_station_file opened(no_axis, "flow"); });
    EXPECT_EQ(axis.body, "Time variable 'time' does not have the same first dimension as the data variable");
    EXPECT_EQ(axis.trace.front(), "Netcdf_station_file::Netcdf_station_file");

    // A header read that opened the file closes it again when it fails.
    Netcdf_station_file reopened;
    // The trace names read_header twice, then read_times(), the step where the time-axis check
    // failed.
    expect_failure([&] { reopened.read_header(no_axis, "flow"); }, axis.body,
                   {"Netcdf_station_file::read_header", "Netcdf_station_file::read_header",
                    "Netcdf_station_file::read_times()"});
    // This header read opened the file itself, so it closes it again on failure while keeping the
    // path for a later attempt.
    EXPECT_TRUE(reopened.is_closed());
    EXPECT_EQ(reopened.get_data_file_pathname(), no_axis);
}

TEST(NetcdfStationFile, WithoutAxesTheReferenceTimeIsTheStartDate)
{
    Scratch_directory directory;
    const std::string path = build_cdl("netcdf bare { dimensions: station = 2 ; "
                                       "variables: int flow(station) ; flow:_FillValue = -1 ; "
                                       "data: flow = 3, -1 ; }",
                                       "bare", directory);
    Netcdf_station_file file(path, "flow");
    EXPECT_TRUE(file.get_datetimes().empty());
    EXPECT_EQ(file.get_number_of_times(), 0);
    // With neither a time axis nor a reference axis, the single reference time is the start date,
    // here its 1753-01-01 default.
    EXPECT_EQ(file.get_reference_datetimes(), (std::vector<Date_time>{Date_time(1753, 1, 1, 0, 0, 0)}));
    EXPECT_EQ(file.get_reference_time_dimension_name(), "reference_time");
    EXPECT_EQ(file.get_number_of_reference_times(), 1);
    // flow has no time dimension, so index 5 selects nothing and the whole station row returns,
    // with the -1 fill kept as stored.
    EXPECT_EQ(file.read_variable("flow", 5), (std::vector<double>{3.0, -1.0}));
}

TEST(NetcdfStationFile, WrittenThroughATemporaryFileAndReadBack)
{
    Scratch_directory directory;
    ::unsetenv("TOLVA_SCRATCH_PATH");
    // With no scratch path set, the temporary file is made beside this path, and the listing after
    // the block holds only the final name.
    const std::string path = directory / "stations.nc";
    {
        Netcdf_station_file writer;
        define_writer(writer, path);
        // false means an existing file at the path would be refused rather than replaced.
        writer.check_output_files_present(false);
        // Comes after define_writer because making the temporary output creates the file from the
        // settings already given.
        writer.work_on_temporary_output_file();
        writer.write_stations("station_ids", {11, 12, 13});
        // Six values for 3 stations by 2 times, laid out station by station: station 11 gets 1 and
        // 2, station 12 gets 3 and 4, station 13 gets -9999 and 6.
        writer.write_timeseries_values("flow_series", {1.0f, 2.0f, 3.0f, 4.0f, -9999.0f, 6.0f});
        writer.make_temporary_output_file_permanent();
    }
    EXPECT_EQ(listing(directory.path()), (std::vector<std::string>{"stations.nc"}));

    const std::string header = ncdump("-hs", path);
    // flow, the configured variable, is chunked over all 3 stations and both times, while
    // flow_series is chunked one station at a time and points at station_ids through coordinates.
    for (const std::string expected :
         {"\ttime = 2 ;\n\treference_time = 1 ;\n\tstation_id = 3 ;\n\tnv = 2 ;",
          "\tint reference_time(reference_time) ;\n\t\treference_time:standard_name = \"forecast_reference_time\" ;",
          "\tfloat flow(station_id, time) ;\n\t\tflow:_FillValue = -9999.f ;\n\t\tflow:missing_value = -9999.f ;\n"
          "\t\tflow:minimum_data_value = 0.5f ;\n\t\tflow:maximum_data_value = 12.f ;\n"
          "\t\tflow:long_name = \"River flow\" ;\n\t\tflow:units = \"m3 s-1\" ;\n"
          "\t\tflow:_Storage = \"chunked\" ;\n\t\tflow:_ChunkSizes = 3, 2 ;\n\t\tflow:_DeflateLevel = 1 ;",
          "\tfloat flow_series(station_id, time) ;\n\t\tflow_series:_FillValue = -9999.f ;\n"
          "\t\tflow_series:units = \"m3 s-1\" ;\n\t\tflow_series:long_name = \"River flow\" ;\n"
          "\t\tflow_series:coordinates = \"station_ids\" ;\n\t\tflow_series:_Storage = \"chunked\" ;\n"
          "\t\tflow_series:_ChunkSizes = 1, 2 ;\n\t\tflow_series:_DeflateLevel = 1 ;",
          "\t\t:Conventions = \"CF-1.6\" ;"})
        EXPECT_NE(header.find(expected), std::string::npos) << expected << "\n" << header;
    // An empty standard name is left out rather than written as "", and an unset cell_methods is
    // left out too.
    EXPECT_EQ(header.find("standard_name = \"\""), std::string::npos);
    EXPECT_EQ(header.find("cell_methods"), std::string::npos);

    Netcdf_station_file reader(path);
    EXPECT_EQ(reader.read_stations("station_ids"), (std::vector<int>{11, 12, 13}));
    // Time index 1 picks each station's second value from the layout written above: 2, 4 and 6.
    EXPECT_EQ(reader.read_variable("flow_series", 1), (std::vector<double>{2.0, 4.0, 6.0}));
    EXPECT_EQ(reader.read_variable("flow_series", 0), (std::vector<double>{1.0, 3.0, -9999.0}));
    EXPECT_EQ(reader.get_datetimes(), (std::vector<Date_time>{june_first.add_hours(1), june_first.add_hours(2)}));
    EXPECT_EQ(reader.get_datetimes_bounds(), (std::vector<Date_time>{june_first, june_first.add_hours(1),
                                                                     june_first.add_hours(1),
                                                                     june_first.add_hours(2)}));
    EXPECT_EQ(reader.get_reference_datetimes(), (std::vector<Date_time>{june_first}));
    EXPECT_EQ(reader.get_long_name(), "River flow");
}

TEST(NetcdfStationFile, MinimumAndMaximumFollowThePacking)
{
    struct Case {
        Data_type type;
        double scale_factor;
        std::string expected;
    };
    // With scale 0.1 the packing attributes are written and the limits stay unpacked doubles 0.5
    // and 12. With scale 1.0 no scale_factor or add_offset follow the fill, and the fill and
    // limits take the short type, so 0.5 becomes 0.
    const Case cases[] = {
        {Data_type::int16, 0.1,
         "\t\tflow:scale_factor = 0.1 ;\n\t\tflow:add_offset = 0. ;\n\t\tflow:minimum_data_value = 0.5 ;\n"
         "\t\tflow:maximum_data_value = 12. ;"},
        {Data_type::int16, 1.0,
         "\tshort flow(station_id, time) ;\n\t\tflow:_FillValue = -9999s ;\n\t\tflow:missing_value = -9999s ;\n"
         "\t\tflow:minimum_data_value = 0s ;\n\t\tflow:maximum_data_value = 12s ;"},
    };
    for (const Case& item : cases) {
        Scratch_directory directory;
        Netcdf_station_file writer;
        define_writer(writer, directory / "packed.nc");
        writer.set_data_type(item.type);
        writer.set_scale_factor(item.scale_factor);
        writer.set_standard_name("water_volume_transport_in_river_channel");
        writer.set_cell_methods("time: mean");
        // An empty long name is still written as "", unlike the empty standard name in the
        // read-back test.
        writer.set_long_name("");
        // A plain create writes straight to the path without a temporary file, and close finishes
        // it.
        writer.create();
        writer.close();
        const std::string header = ncdump("-hs", directory / "packed.nc");
        EXPECT_NE(header.find(item.expected), std::string::npos) << header;
        EXPECT_NE(header.find("\t\tflow:standard_name = \"water_volume_transport_in_river_channel\" ;\n"
                              "\t\tflow:long_name = \"\" ;\n\t\tflow:units = \"m3 s-1\" ;\n"
                              "\t\tflow:cell_methods = \"time: mean\" ;"),
                  std::string::npos)
            << header;
        // The shuffle filter is on for the int16 variable in both cases.
        EXPECT_NE(header.find("flow:_Shuffle = \"true\""), std::string::npos) << header;
    }
}

TEST(NetcdfStationFile, WriterRefusalsLeaveNoFile)
{
    Scratch_directory directory;
    const std::string path = directory / "refused.nc";

    Netcdf_station_file unsigned_writer;
    define_writer(unsigned_writer, path);
    unsigned_writer.set_data_type(Data_type::uint16);
    // Unsigned storage types are refused at create, before a file is left behind.
    EXPECT_EQ(expect_failure([&] { unsigned_writer.create(); }).body,
              "Unsigned netcdf type \"8\" of variable flow cannot be stored in the netCDF-4 classic model file " +
                  path + "; a signed integer or floating type is needed");

    Netcdf_station_file longer;
    define_writer(longer, path);
    // The time dimension takes 4 from set_number_of_times, and the two datetimes then conflict
    // with it.
    longer.set_number_of_times(4);
    EXPECT_EQ(expect_failure([&] { longer.create(); }).body,
              "Already existing dimension timelength of 4 in " + path + " does not match size of 2");
    // Neither refused create leaves a file at the path.
    EXPECT_TRUE(listing(directory.path()).empty());

    // More stations than one chunk holds.
    Netcdf_station_file many;
    define_writer(many, path);
    // 6000 stations exceed one chunk, so the station chunk size is capped at 5120 while the time
    // chunk stays 2.
    many.set_number_of_stations(6000);
    many.create();
    many.close();
    EXPECT_NE(ncdump("-hs", path).find("flow:_ChunkSizes = 5120, 2 ;"), std::string::npos);
}

TEST(NetcdfStationFile, SettersKeepCountsAndIntervalsConsistent)
{
    Netcdf_station_file file;
    file.set_datetimes({june_first, june_first, june_first});
    // The time count follows the size of the datetime list.
    EXPECT_EQ(file.get_number_of_times(), 3);
    // Six bounds is double three datetimes and is accepted; five is neither empty nor double and
    // is refused.
    file.set_datetimes_bounds(std::vector<Date_time>(6, june_first));
    EXPECT_EQ(expect_failure([&] { file.set_datetimes_bounds(std::vector<Date_time>(5, june_first)); }).body,
              "The bounding datetime array is not empty or double the size of the datetime array");
    EXPECT_EQ(file.get_datetimes_bounds().size(), 5u);

    file.set_time_interval_seconds(0);
    // A zero interval is stored as 1 second.
    EXPECT_EQ(file.get_time_interval_seconds(), 1);
    file.set_time_interval_seconds(86400);
    // 7200 is refused with the same message that time_interval_from_seconds gives it, and the
    // earlier 86400 stays in place.
    EXPECT_EQ(expect_failure([&] { file.set_time_interval_seconds(7200); }).body,
              "Unable to parse time variable units in ");
    EXPECT_EQ(file.get_time_interval_seconds(), 86400);
    file.set_reference_datetimes({june_first, june_first});
    EXPECT_EQ(file.get_number_of_reference_times(), 2);
}

TEST(NetcdfStationFile, MovingHandsTheOpenFileOver)
{
    Scratch_directory directory;
    Netcdf_station_file source(build_fixture("station_series", directory), "streamflow");
    // The open file and the header state go to moved; source is left closed with an empty variable
    // name.
    Netcdf_station_file moved(std::move(source));
    EXPECT_TRUE(source.is_closed());
    EXPECT_EQ(source.get_variable_name(), "");
    EXPECT_TRUE(moved.is_open());
    EXPECT_EQ(moved.get_variable_name(), "streamflow");
    EXPECT_EQ(moved.get_number_of_stations(), 4);
    // Data reads go through the moved object's handle as before the move.
    EXPECT_EQ(moved.read_variable("streamflow", 0), (std::vector<double>{1.0, 2.0, 3.0, 4.0}));
}
