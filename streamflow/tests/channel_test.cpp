/*
 * Tests the channel and station file classes against netCDF files built in a scratch directory. It
 * covers station lists and their index, arrays of each value type, and the reports and neutral
 * results for unloadable variables and wrong queries. It also covers problem texts given without
 * reports, the handle that picks a class by file kind, and attribute reads. Each test starts with
 * an empty message capture, so the expected reports are exactly those of its own calls.
 */
#include "streamflow/channel_interface.h"
#include "streamflow/conus_flow.h"
#include "streamflow/rfc_flow.h"
#include "streamflow/station_datafile.h"

#include "fixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>

using test_support::Reported;

namespace {

// Shows the loaded array, which the programs reach only through getdata.
class Inspectable_rfc : public RFC_flow {
public:
    using RFC_flow::RFC_flow;
    // The cast succeeds only for the element type the array was built with; any other T gives a
    // null pointer, which shows which type was loaded.
    template <typename T>
    std::shared_ptr<Array3D<T>> array() const
    {
        return std::dynamic_pointer_cast<Array3D<T>>(data);
    }
    // A failed load after a successful one leaves this set, and the earlier array stays.
    bool is_loaded() const { return loaded; }
};

class Channel_files : public testing::Test {
protected:
    // The prefix points at the scratch directory, and the support directory made here is where a
    // national file finds its station file.
    Channel_files() : environment(EnvironDesc::TEST)
    {
        environment.setprefix(scratch.path());
        std::filesystem::create_directory(scratch / "support");
        regional = test_support::build_netcdf("regional_channel", scratch.path());
        national = test_support::build_netcdf("national_channel", scratch.path());
        test_support::build_netcdf("national_stations", scratch / "support");
        test_support::build_netcdf("station_shapes", scratch.path());
        log = std::make_shared<Log_manager>("audit", "audit.log", environment);
        properties = properties_with("Setting/STATION_VAR_NAME feature_id\n"
                                     "Setting/STATION_FILE_NAME national_stations.nc\n");
        // This is cleared last, so a test sees only the messages of its own calls.
        capture.clear();
    }

    std::shared_ptr<Configuration_properties> properties_with(const std::string& text)
    {
        // Each call writes a new numbered file, so new properties never overwrite a file still
        // held by an open object.
        const std::string path = scratch / ("properties" + std::to_string(++property_files));
        test_support::write_file(path, text);
        return std::make_shared<Configuration_properties>(path);
    }

    std::unique_ptr<Inspectable_rfc> open_regional(bool read_only = true)
    {
        return std::make_unique<Inspectable_rfc>(regional, log, environment, properties, read_only);
    }

    const std::vector<Reported>& messages() const { return capture.messages(); }
    std::vector<std::string> bodies() const
    {
        std::vector<std::string> texts;
        for (const auto& message : messages()) texts.push_back(message.body);
        return texts;
    }

    test_support::Message_capture capture;
    test_support::Scratch_directory scratch;
    Environment_interface environment;
    std::string regional;
    std::string national;
    std::shared_ptr<Log_manager> log;
    std::shared_ptr<Configuration_properties> properties;
    int property_files = 0;
};

// The end of the report for a dimension count outside 1 to 3, with its spaces exactly as written.
const std::string dimension_report_tail = "\nexpected number of dimensions to be \n between 1 and 3 inclusive ";

// The call must fail to open path with the library's reason, after the open
// call's arguments.
template <typename Call>
void expect_open_failure(Call&& call, const std::string& path, const std::string& reason)
{
    // The failure text starts with the open call's arguments: a leading comma, the path and the
    // read-only mode, followed by the library's reason.
    EXPECT_EQ(test_support::expect_failure(call).body, "," + path + ",4352 : " + reason);
}

}  // namespace

TEST_F(Channel_files, RegionalStationsAndSeries)
{
    auto file = open_regional();
    EXPECT_EQ(file->getstationidx(303), -1);  // nothing loaded yet
    file->loadstationdata();
    // Identifier 202 appears twice, at positions 1 and 3; the list keeps both, in file order.
    EXPECT_EQ(file->getstationdata(), (std::vector<int>{101, 202, 303, 202}));
    EXPECT_EQ(file->getstationidx(101), 0);
    EXPECT_EQ(file->getstationidx(202), 1);  // the first of two
    EXPECT_EQ(file->getstationidx(303), 2);
    EXPECT_EQ(file->getstationidx(404), -1);

    // streamflow has 4 station rows of 3 values each, so the extents are 4, 3 and 1, which makes
    // 12 values.
    file->loaddata("streamflow");
    const auto array = file->array<float>();
    ASSERT_TRUE(array);
    EXPECT_EQ(array->extent1, 4);
    EXPECT_EQ(array->extent2, 3);
    EXPECT_EQ(array->extent3, 1);
    EXPECT_EQ(array->values.size(), 12u);
    // 303 is at position 2, so it gets the third row; 202 is answered from its first position, 1.
    EXPECT_EQ(file->getdata<float>(303, "streamflow"), (std::vector<float>{20, 21, 22}));
    EXPECT_EQ(file->getdata<float>(202, "streamflow"), (std::vector<float>{10, 11, 12}));
    EXPECT_TRUE(messages().empty());

    // Loading the station list again rebuilds it rather than adding to it.
    file->loadstationdata();
    EXPECT_EQ(file->getstationdata().size(), 4u);
}

TEST_F(Channel_files, PackedValuesComeAsStoredWithTheirPacking)
{
    auto file = open_regional();
    file->loadstationdata();
    file->loaddata("velocity");
    // Packed values are not unpacked: 300 is the stored short. With scale 0.01 and offset 1 it
    // stands for 300 × 0.01 + 1 = 4.0, which the caller must work out.
    EXPECT_EQ(file->getdata<short>(303, "velocity"), std::vector<short>{300});
    EXPECT_EQ(file->get_attrib_val_numeric<float>("velocity", "scale_factor"), 0.01f);
    EXPECT_EQ(file->get_attrib_val_numeric<float>("velocity", "add_offset"), 1.0f);
    EXPECT_EQ(file->get_attrib_val_numeric<short>("velocity", "_FillValue"), -32768);
}

TEST_F(Channel_files, EveryHandledValueType)
{
    auto file = open_regional();
    file->loadstationdata();
    // Each load is checked at station 303, the third row, with the messages cleared first so that
    // any report is tied to its variable.
    const auto expect_value = [&](const std::string& variable, auto expected) {
        using T = decltype(expected);
        capture.clear();
        file->loaddata(variable);
        EXPECT_EQ(file->getdata<T>(303, variable), std::vector<T>{expected}) << variable;
        EXPECT_TRUE(messages().empty()) << variable;
    };
    expect_value("v_byte", static_cast<signed char>(-3));
    // A char variable reads back as char, not as a number.
    expect_value("v_char", 'c');
    expect_value("v_short", static_cast<short>(-302));
    expect_value("v_int", 70002);
    expect_value("v_float", 2.5f);
    expect_value("v_double", 2.25);
    expect_value("v_ubyte", static_cast<unsigned char>(252));
    expect_value("v_ushort", static_cast<unsigned short>(65002));
    expect_value("v_uint", 4000000002u);
    expect_value("v_int64", -9000000002l);
    expect_value("v_uint64", 18000000000000000002ul);
    // A string variable reads back as std::string.
    expect_value("v_string", std::string("third"));
}

TEST_F(Channel_files, ThreeDimensionalStationsGetTheirWholeBlock)
{
    auto file = open_regional();
    file->loadstationdata();
    file->loaddata("layered");
    // layered has a third dimension of 2, so a station's block is 3 × 2 = 6 values, all returned
    // for 303.
    EXPECT_EQ(file->array<float>()->extent3, 2);
    EXPECT_EQ(file->getdata<float>(303, "layered"), (std::vector<float>{20, 21, 22, 23, 24, 25}));
}

TEST_F(Channel_files, WrongElementTypeGivesFillValues)
{
    auto file = open_regional();
    file->loadstationdata();
    file->loaddata("streamflow");
    // Asking for int from a float array reports once and returns a row of the array's length,
    // filled with the smallest int.
    EXPECT_EQ(file->getdata<int>(101, "streamflow"), std::vector<int>(3, std::numeric_limits<int>::min()));
    ASSERT_EQ(messages().size(), 1u);
    // Type 5 is NC_FLOAT, the type of streamflow; the double space is part of the report text.
    EXPECT_EQ(messages()[0].body, "data cast failed for nc_type  5 from file " + regional);
    EXPECT_EQ(messages()[0].trace, std::vector<std::string>{"Channel_base::getdata<T>"});

    file->loaddata("v_short");
    // The fill is numeric_limits<T>::min for each type: the smallest positive normal value for
    // float and double, 0 for unsigned int and an empty string for text.
    EXPECT_EQ(file->getdata<float>(101, "v_short"), std::vector<float>{1.17549435e-38f});
    EXPECT_EQ(file->getdata<double>(101, "v_short"), std::vector<double>{2.2250738585072014e-308});
    EXPECT_EQ(file->getdata<std::string>(101, "v_short"), std::vector<std::string>{""});
    EXPECT_EQ(file->getdata<unsigned int>(101, "v_short"), std::vector<unsigned int>{0});
}

TEST_F(Channel_files, QueriesThatFindNothing)
{
    auto file = open_regional();
    file->loadstationdata();
    // Before any loaddata, a query reports and returns an empty result.
    EXPECT_TRUE(file->getdata<float>(101, "streamflow").empty());
    file->loaddata("streamflow");
    EXPECT_TRUE(file->getdata<float>(1234, "streamflow").empty());
    // The station at position 3 lies beyond a variable of two rows.
    file->loaddata("short_rows");
    EXPECT_EQ(file->getdata<float>(303, "short_rows"), std::vector<float>{});
    // A dimension of length 0 holds no station at all.
    file->loaddata("nothing");
    EXPECT_TRUE(file->getdata<float>(101, "nothing").empty());

    // The reports come in call order; the not-found text has two spaces before the file name.
    EXPECT_EQ(bodies(), (std::vector<std::string>{
                            "Must call loaddata before querying the data",
                            "feature_id 1234 not found in file  " + regional,
                            "invalid indices for feature_id 303 from file " + regional,
                            "invalid indices for feature_id 101 from file " + regional,
                        }));
    // Every one of these reports comes from getdata, none from loaddata.
    for (const auto& message : messages())
        EXPECT_EQ(message.trace, std::vector<std::string>{"Channel_base::getdata<T>"});
}

TEST_F(Channel_files, UnloadableVariablesLeaveNothingLoaded)
{
    auto file = open_regional();
    file->loadstationdata();
    // The dimension-count report joins "in file" to the path with no space.
    const std::string tail = "\nin file" + regional + dimension_report_tail;

    // A missing variable gives three reports: its name, its lack of dimensions and a count of 0.
    // scalar gives the last two, and four gives only the count.
    file->loaddata("missing");
    file->loaddata("scalar");
    file->loaddata("four");
    EXPECT_FALSE(file->is_loaded());
    EXPECT_EQ(bodies(), (std::vector<std::string>{
                            "Unknown variable name missing in file " + regional,
                            "No dimension data loaded for missing in file " + regional,
                            "Invalid number of dimensions for variable missing" + tail,
                            "No dimension data loaded for scalar in file " + regional,
                            "Invalid number of dimensions for variable scalar" + tail,
                            "Invalid number of dimensions for variable four" + tail,
                        }));
    EXPECT_EQ(messages()[2].trace, std::vector<std::string>{"Channel_base::loaddata"});

    capture.clear();
    // four was passed to loaddata but never loaded, so the query reports as though nothing had
    // been loaded.
    EXPECT_TRUE(file->getdata<float>(101, "four").empty());
    EXPECT_EQ(bodies(), std::vector<std::string>{"Must call loaddata before querying the data"});
}

TEST_F(Channel_files, OversizedOrRepeatedDimensionsAreNotRead)
{
    auto file = open_regional();
    file->loadstationdata();
    // huge holds more than 2147483647 values, the largest int, so it is refused and nothing is
    // loaded.
    file->loaddata("huge");
    EXPECT_FALSE(file->is_loaded());
    EXPECT_EQ(bodies(), std::vector<std::string>{"Too many values in variable huge\nin file" + regional +
                                                 "\nat most 2147483647 values can be loaded"});
    EXPECT_EQ(messages()[0].trace, std::vector<std::string>{"Channel_base::loaddata"});

    // One index entry for two dimensions: read by the index, the second
    // count would be missing.
    test_support::expect_failure([&] { file->loaddata("square"); }, "Dimensions of variable square in file " +
                                                                        regional +
                                                                        " do not match the dimensions indexed for it");
    // The throw comes from the dimension-count check in read_indexed_extents before any read, and
    // no array is kept.
    EXPECT_FALSE(file->is_loaded());
}

// Whether a variable can be loaded is told, without a report, exactly when
// loaddata would load nothing, so a caller can stop with one message.
TEST_F(Channel_files, LoadProblemsAreToldWithoutReports)
{
    // No station list is read here, because the problem texts do not need one.
    auto file = open_regional();
    const std::string prefix = " in file " + regional + " cannot be read: ";
    const struct {
        const char* variable;
        std::string problem;
    } cases[] = {
        {"streamflow", ""},
        {"layered", ""},
        {"v_string", ""},
        {"nothing", ""},
        {"missing", "Variable missing" + prefix + "the file has no such variable"},
        {"scalar", "Variable scalar" + prefix + "it has 0 dimensions where 1 to 3 can be read"},
        {"four", "Variable four" + prefix + "it has 4 dimensions where 1 to 3 can be read"},
        {"huge", "Variable huge" + prefix + "it holds more than 2147483647 values, the most that can be loaded"},
        {"square", "Variable square" + prefix + "it uses one dimension more than once"},
        {"ragged", "Variable ragged" + prefix + "its netCDF type " + std::to_string(file->getdatatype("ragged")) +
                       " cannot be loaded"},
    };
    // nothing, with a dimension of length 0, still counts as loadable. ragged is refused for its
    // type, which the case takes from the file rather than from a written number.
    for (const auto& item : cases) EXPECT_EQ(file->loaddata_problem(item.variable), item.problem) << item.variable;
    // Telling a problem reports nothing, even for the variables that loaddata would report.
    EXPECT_TRUE(messages().empty());
}

// The same for the station list, wherever its identifiers live.
TEST_F(Channel_files, StationLoadProblemsAreToldWithoutReports)
{
    const std::string shapes = scratch / "station_shapes.nc";
    const std::string stations = scratch / "support/national_stations.nc";
    // Each case opens the file afresh with its own properties; the temporary closes at the end of
    // the full expression.
    const auto problem = [&](const std::string& path, const std::string& properties_text) {
        return RFC_flow(path, log, environment, properties_with(properties_text), true).loadstationdata_problem();
    };
    const std::string prefix = " in file " + shapes + " cannot be read: ";
    EXPECT_EQ(problem(regional, "Setting/STATION_VAR_NAME feature_id\n"), "");
    EXPECT_EQ(problem(shapes, "Setting/STATION_VAR_NAME short_ids\n"), "");
    EXPECT_EQ(problem(shapes, "Setting/STATION_VAR_NAME grid_ids\n"), "");
    // A missing key gives an empty name, which has its own text and needs no check of the file.
    EXPECT_EQ(problem(regional, "Setting/OTHER feature_id\n"),
              "Station ids of file " + regional +
                  " cannot be read: the properties set no STATION_VAR_NAME in section Setting");
    // Type 5 is NC_FLOAT, which is not an integer type.
    EXPECT_EQ(problem(shapes, "Setting/STATION_VAR_NAME float_ids\n"),
              "Variable float_ids" + prefix + "station ids must be integers, not of netCDF type 5");
    EXPECT_EQ(problem(shapes, "Setting/STATION_VAR_NAME deep_ids\n"),
              "Variable deep_ids" + prefix + "it has 4 dimensions where 1 to 3 can be read");
    EXPECT_EQ(problem(shapes, "Setting/STATION_VAR_NAME huge_ids\n"),
              "Variable huge_ids" + prefix + "it holds more than 2147483647 values, the most that can be loaded");
    EXPECT_EQ(problem(shapes, "Setting/STATION_VAR_NAME twice_ids\n"),
              "Variable twice_ids" + prefix + "it uses one dimension more than once");

    // A national file answers for its station file.
    EXPECT_EQ(CONUS_flow(national, log, environment, properties, true).loadstationdata_problem(), "");
    // The problem names the station file, not the national file the object was built with.
    EXPECT_EQ(CONUS_flow(national, log, environment,
                         properties_with("Setting/STATION_VAR_NAME nope\n"
                                         "Setting/STATION_FILE_NAME national_stations.nc\n"),
                         true)
                  .loadstationdata_problem(),
              "Variable nope in file " + stations + " cannot be read: the file has no such variable");
    // None of these calls reported anything, opening or loading problems alike.
    EXPECT_TRUE(messages().empty());
}

TEST_F(Channel_files, UnhandledTypeKeepsTheEarlierArray)
{
    auto file = open_regional();
    file->loadstationdata();
    file->loaddata("v_float");
    // ragged has a type beyond NC_STRING that loaddata does not handle. The report leaves the
    // float array from v_float in place, so a query under the name ragged is answered from
    // v_float's values.
    file->loaddata("ragged");
    ASSERT_EQ(messages().size(), 1u);
    const int type = file->getdatatype("ragged");
    EXPECT_GT(type, NC_STRING);
    EXPECT_EQ(messages()[0].body,
              "Un-handled variable netcdf data_type " + std::to_string(type) + "\nin file" + regional);
    EXPECT_EQ(messages()[0].trace, std::vector<std::string>{"Channel_base::loaddata"});
    EXPECT_TRUE(file->is_loaded());
    EXPECT_EQ(file->getdata<float>(202, "ragged"), std::vector<float>{1.5f});
}

TEST_F(Channel_files, LaterLoadReplacesTheArray)
{
    auto file = open_regional();
    file->loadstationdata();
    file->loaddata("v_float");
    file->loaddata("v_double");
    // Named after the first variable, answered from the second.
    EXPECT_EQ(file->getdata<double>(101, "v_float"), std::vector<double>{0.25});
    // The array held now is of double, so the float cast returns null.
    EXPECT_FALSE(file->array<float>());
}

TEST_F(Channel_files, StationVariableShapesAndTypes)
{
    const std::string shapes = scratch / "station_shapes.nc";
    const auto station_list = [&](const std::string& variable) {
        // The file closes when the lambda returns, after the list has been copied out.
        RFC_flow file(shapes, log, environment, properties_with("Setting/STATION_VAR_NAME " + variable + "\n"),
                      true);
        file.loadstationdata();
        return file.getstationdata();
    };
    // Identifiers come back in the file's order whatever the variable's shape.
    EXPECT_EQ(station_list("grid_ids"), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(station_list("short_ids"), (std::vector<int>{11, 12, 13, 14, 15}));
    EXPECT_TRUE(messages().empty());

    // Each refused variable leaves the list empty, since no list had been loaded before.
    EXPECT_TRUE(station_list("float_ids").empty());
    EXPECT_EQ(bodies(), std::vector<std::string>{"Invalid data type 5 for station variable float_ids\nin file" +
                                                 shapes + "\nexpected an integer type"});
    capture.clear();
    EXPECT_TRUE(station_list("deep_ids").empty());
    EXPECT_EQ(bodies(), std::vector<std::string>{"Invalid number of dimensions for variable deep_ids\nin file" +
                                                 shapes + dimension_report_tail});
    // The report carries the function name given in RFC_flow's read options.
    EXPECT_EQ(messages()[0].trace, std::vector<std::string>{"RFC_flow::loadstationdata"});

    capture.clear();
    EXPECT_TRUE(station_list("huge_ids").empty());
    EXPECT_EQ(bodies(), std::vector<std::string>{"Too many values in variable huge_ids\nin file" + shapes +
                                                 "\nat most 2147483647 values can be loaded"});
    // twice_ids passes the count and size checks but throws at the read, where the file's
    // dimension count differs from the index.
    test_support::expect_failure([&] { station_list("twice_ids"); }, "Dimensions of variable twice_ids in file " +
                                                                         shapes +
                                                                         " do not match the dimensions indexed for it");
}

TEST_F(Channel_files, MissingStationVariableName)
{
    // Without STATION_VAR_NAME, the empty name goes through the whole chain of a regional file's
    // reports.
    RFC_flow file(regional, log, environment, properties_with("Setting/OTHER x\n"), true);
    file.loadstationdata();
    EXPECT_TRUE(file.getstationdata().empty());
    EXPECT_EQ(bodies(), (std::vector<std::string>{
                            "Invalid variable name \nin file" + regional,
                            "No dimension data loaded for  in file " + regional,
                            "Invalid number of dimensions for variable \nin file" + regional + dimension_report_tail,
                        }));
    capture.clear();
    // The data still loads, but with no station list every station lookup fails.
    file.loaddata("streamflow");
    EXPECT_TRUE(file.getdata<float>(101, "streamflow").empty());
    EXPECT_EQ(bodies(), std::vector<std::string>{"feature_id 101 not found in file  " + regional});
}

TEST_F(Channel_files, NationalRowsFollowTheStationFile)
{
    // The national file takes its row order from the station file in the support directory.
    CONUS_flow file(national, log, environment, properties, true);
    EXPECT_EQ(file.getstationidx(101), -1);
    file.loadstationdata();
    // 303 is row 0 and 101 is row 1, in the station file's order.
    EXPECT_EQ(file.getstationidx(303), 0);
    EXPECT_EQ(file.getstationidx(101), 1);
    EXPECT_TRUE(file.getstationdata().empty());  // the identifiers live in the station file

    file.loaddata("streamflow");
    // Each station row of streamflow holds two values.
    EXPECT_EQ(file.getdata<float>(101, "streamflow"), (std::vector<float>{2.5f, 2.75f}));
    file.loaddata("packed");
    EXPECT_EQ(file.getdata<short>(202, "packed"), std::vector<short>{35});
    EXPECT_TRUE(messages().empty());
}

TEST_F(Channel_files, StationFileProblems)
{
    const std::string stations = scratch / "support/national_stations.nc";
    // A station file reports a missing variable as unknown and stops after the dimension report:
    // two messages where a regional file gives three.
    Station_datafile missing(stations, log, environment, properties_with("Setting/STATION_VAR_NAME nope\n"), true);
    missing.loadstationdata();
    EXPECT_EQ(missing.getstationidx(303), -1);
    EXPECT_EQ(bodies(), (std::vector<std::string>{"Unknown variable name nope in file " + stations,
                                                  "No dimension data loaded for nope in file " + stations}));
    EXPECT_EQ(messages()[0].trace, std::vector<std::string>{"Station_datafile::loadstationdata"});

    capture.clear();
    const std::string shapes = scratch / "station_shapes.nc";
    Station_datafile deep(shapes, log, environment, properties_with("Setting/STATION_VAR_NAME deep_ids\n"), true);
    deep.loadstationdata();
    // deep_ids has four dimensions, so the list stays empty and identifier 1 is not found.
    EXPECT_EQ(deep.getstationidx(1), -1);
    EXPECT_EQ(bodies(), std::vector<std::string>{"Invalid number of dimensions for variable deep_ids\nin file" +
                                                 shapes + dimension_report_tail});
}

TEST_F(Channel_files, HandleOpensTheFileOfItsKind)
{
    // CONUS gives a CONUS_flow, which also opens its station file.
    Channel_interface conus(national, log, environment, properties, true, Filetypes::CONUS);
    EXPECT_TRUE(std::dynamic_pointer_cast<CONUS_flow>(conus.channel));
    // A copy of the handle shares the same channel object.
    const Channel_interface copy = conus;
    EXPECT_EQ(copy.channel, conus.channel);
    // RFC and RFC_ASSIM both give an RFC_flow on the same file.
    for (auto kind : {Filetypes::RFC, Filetypes::RFC_ASSIM}) {
        Channel_interface handle(regional, log, environment, properties, true, kind);
        EXPECT_TRUE(std::dynamic_pointer_cast<RFC_flow>(handle.channel));
    }

    // An assimilation file carries its own identifiers: no station file is
    // opened, so a support directory without one does not matter.
    environment.setvalue(EnvironVar::PP_SUPPORT, "nowhere");
    // CONUS_ASSIM is opened as an RFC_flow, which reads its own identifier variable.
    Channel_interface national_assimilation(regional, log, environment, properties, true, Filetypes::CONUS_ASSIM);
    EXPECT_TRUE(std::dynamic_pointer_cast<RFC_flow>(national_assimilation.channel));
    national_assimilation.channel->loadstationdata();
    EXPECT_EQ(national_assimilation.channel->getstationidx(303), 2);
    // A CONUS file with the same setting fails, because its station file path now lies under
    // nowhere.
    expect_open_failure([&] { Channel_interface(national, log, environment, properties, true, Filetypes::CONUS); },
                        scratch / "nowhere/national_stations.nc", "No such file or directory");

    // 4, 9 and -1 are not file kinds; each one throws, and the failure is checked together with
    // the kind written as text.
    for (int kind : {4, 9, -1}) {
        test_support::expect_failure(
            [&] {
                Channel_interface(regional, log, environment, properties, true, static_cast<Filetypes::ENUM>(kind));
            },
            "Unable to determine input file type (CONUS, RFC, CONUS_ASSIM, RFC_ASSIM", {}, std::to_string(kind));
    }
}

// The handle reads an attribute of the file it holds, converted to float;
// a missing attribute is reported by the file and reads as 0.
TEST_F(Channel_files, HandleReadsFloatAttributes)
{
    Channel_interface national_handle(national, log, environment, properties, true, Filetypes::CONUS);
    EXPECT_EQ(national_handle.get_attrib_val_numeric<float>("packed", "scale_factor"), 0.1f);
    Channel_interface regional_handle(regional, log, environment, properties, true, Filetypes::RFC);
    EXPECT_EQ(regional_handle.get_attrib_val_numeric<float>("velocity", "_FillValue"), -32768.0f);
    // Only the first value of valid_range is read, converted to float.
    EXPECT_EQ(regional_handle.get_attrib_val_numeric<float>("streamflow", "valid_range"), 0.0f);
    EXPECT_TRUE(messages().empty());

    // packed has no add_offset, so the read reports once and returns 0.
    EXPECT_EQ(national_handle.get_attrib_val_numeric<float>("packed", "add_offset"), 0.0f);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].body,
              "Could not find information for attribute {packed add_offset}\nin file " + national);
    EXPECT_EQ(messages()[0].trace, std::vector<std::string>{"Netcdf_base::get_attrib_val_numeric<T>"});
}

TEST_F(Channel_files, NationalFileWithoutStationFileNameFailsToOpen)
{
    // Without a file name the station path is the support directory itself.
    expect_open_failure(
        [&] {
            // Without STATION_FILE_NAME the station path ends at support/, a directory, which the
            // library rejects as an unknown format.
            CONUS_flow(national, log, environment, properties_with("Setting/STATION_VAR_NAME feature_id\n"), true);
        },
        scratch / "support/", "NetCDF: Unknown file format");
    // A missing regional file fails in the same way, with the system's reason.
    expect_open_failure(
        [&] { Channel_interface(scratch / "absent.nc", log, environment, properties, true, Filetypes::RFC); },
        scratch / "absent.nc", "No such file or directory");
}

TEST_F(Channel_files, RegionalFileOpensForWriting)
{
    {
        // Opened for writing, the file accepts define mode; the block closes it before the
        // read-only open.
        auto writable = open_regional(false);
        EXPECT_EQ(nc_redef(writable->getfileid()), NC_NOERR);
    }
    auto read_only = open_regional(true);
    // A read-only file refuses define mode.
    EXPECT_NE(nc_redef(read_only->getfileid()), NC_NOERR);
}

// Records appended after the file was indexed are not read: the array is
// sized from the index and the read asks for exactly that much.
TEST_F(Channel_files, VariableGrownSinceIndexingIsReadAsIndexed)
{
    // The file is opened for writing so the test can add values to nothing.
    auto file = open_regional(false);
    file->loadstationdata();
    const int ncid = file->getfileid();
    int varid = 0;
    ASSERT_EQ(nc_inq_varid(ncid, "nothing", &varid), NC_NOERR);
    const std::size_t start = 0;
    const std::size_t count = 3;
    const float appended[3] = {1, 2, 3};
    // nothing was indexed with length 0; three values written from record 0 make the variable
    // longer in the file.
    ASSERT_EQ(nc_put_vara_float(ncid, varid, &start, &count, appended), NC_NOERR);

    file->loaddata("nothing");
    ASSERT_TRUE(file->array<float>());
    // The array holds the 0 values that were indexed, not the 3 written since.
    EXPECT_TRUE(file->array<float>()->values.empty());
    EXPECT_TRUE(file->getdata<float>(101, "nothing").empty());
}
