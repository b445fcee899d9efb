/*
 * Tests how Feedsum_interface opens a regional channel file for writing and how Feedsum_channel
 * defines variables, writes values and replaces text attributes. Each test works on a fresh
 * netCDF-4 file generated from a CDL fixture in a scratch directory, with a configuration that
 * only names the station variable. Definitions and writes happen inside a block, and the file is
 * then read back through test_support once the handle has gone out of scope.
 */
#include "programs/feedsum/feedsum_channel.h"

#include "test_support/program_test_support.h"

#include <gtest/gtest.h>

namespace {

class Writable_channel : public testing::Test {
protected:
    Writable_channel() : environment(EnvironDesc::TEST)
    {
        environment.setprefix(directory.path());
        // The name ends in ".abrfc.nc", the form of a regional channel file name.
        path = directory / "model.t06z.channel_rt.f003.abrfc.nc";
        test_support::ncgen(std::string(TOLVA_SOURCE_DIR) + "/programs/feedsum/tests/testdata/attributes.cdl", path,
                            "nc4");
        test_support::write_file(directory / "feedsum.config", "Setting/STATION_VAR_NAME feature_id\n");
        properties = std::make_shared<Configuration_properties>(directory / "feedsum.config");
        log = std::make_shared<Log_manager>("feedsum", "feedsum.log", environment);
        // Drops whatever was captured while the fixture was set up, so the check at the end of
        // DefinitionCopiesEveryAttribute sees only the test's own messages.
        capture.clear();
    }

    Feedsum_interface open(Filetypes::ENUM kind = Filetypes::RFC)
    {
        return Feedsum_interface(path, log, environment, properties, false, kind);
    }

    // The ids follow the sorted order of the dimension records, not the order getdiminfo returns
    // them in.
    std::vector<int> dimension_ids(Feedsum_channel& file)
    {
        auto dimensions = file.getdiminfo("streamflow");
        std::sort(dimensions.begin(), dimensions.end());
        std::vector<int> ids;
        for (const auto& dimension : dimensions) ids.push_back(dimension.dimid);
        return ids;
    }

    // Declared first, so it is constructed before, and destroyed after, the members that log.
    test_support::Message_capture capture;
    test_support::Scratch_directory directory;
    Environment_interface environment;
    std::string path;
    std::shared_ptr<Configuration_properties> properties;
    std::shared_ptr<Log_manager> log;
};

}  // namespace

TEST_F(Writable_channel, InterfaceAdmitsRegionalKindsOnly)
{
    for (auto kind : {Filetypes::RFC, Filetypes::RFC_ASSIM}) {
        auto handle = open(kind);
        // For a regional kind, the handle's channel and feedsum_channel point to the same object.
        EXPECT_EQ(handle.channel, std::static_pointer_cast<Channel_base>(handle.feedsum_channel));
        // nc_redef succeeds only on a file that was opened for writing.
        EXPECT_EQ(nc_redef(handle.channel->getfileid()), NC_NOERR) << "opened for writing";
    }
    // National kinds are refused and the message points to Channel_interface.
    for (auto kind : {Filetypes::CONUS, Filetypes::CONUS_ASSIM})
        test_support::expect_failure([&] { open(kind); },
                                     "Invalid CONUS file type; use Channel_interface instead of Feedsum_interface");
    // These integers name none of the four kinds that the messages list.
    for (int kind : {4, -1, 7})
        test_support::expect_failure([&] { open(static_cast<Filetypes::ENUM>(kind)); },
                                     "Unable to determine input file type (CONUS, RFC, CONUS_ASSIM, RFC_ASSIM");
}

// Every attribute keeps its type and all its values; a string attribute
// becomes a character attribute of the same text.
TEST_F(Writable_channel, DefinitionCopiesEveryAttribute)
{
    {
        auto handle = open();
        auto& file = *handle.feedsum_channel;
        const auto attributes = file.getattributeinfo("streamflow");
        const int varid = file.create_variable("upstream_flow", attributes, dimension_ids(file), NC_INT);
        EXPECT_TRUE(file.variable_exists("upstream_flow"));
        EXPECT_EQ(file.getvarid("upstream_flow"), varid);
        EXPECT_EQ(file.getattributeinfo("upstream_flow").size(), attributes.size());
    }
    // The handle has gone out of scope, so the file is read back as it was written.
    const test_support::Netcdf_contents written = test_support::read_netcdf(path);
    const test_support::Netcdf_variable& source = written.variable("streamflow");
    const test_support::Netcdf_variable& copy = written.variable("upstream_flow");
    // Guards the loop below, which would pass without checking anything if the fixture's
    // streamflow had no attributes.
    ASSERT_EQ(source.attributes.size(), 8u);
    for (const auto& [name, attribute] : source.attributes) {
        test_support::Netcdf_attribute expected = attribute;
        // A string attribute is expected back as one character attribute holding its strings
        // joined, with its length equal to that text's size.
        if (expected.type == NC_STRING) {
            expected.type = NC_CHAR;
            for (const std::string& text : expected.strings) expected.text += text;
            expected.length = expected.text.size();
            expected.strings.clear();
        }
        EXPECT_EQ(copy.attribute(name), expected) << name;
    }
    // Two of them as the fixture writes them.
    const test_support::Netcdf_attribute& comment = copy.attribute("comment");
    EXPECT_EQ(comment.type, NC_CHAR);
    EXPECT_EQ(comment.text, "from the model");
    const test_support::Netcdf_attribute& range = copy.attribute("valid_range");
    EXPECT_EQ(range.type, NC_INT);
    EXPECT_EQ(range.numbers, (std::vector<double>{0, 5000000}));
    EXPECT_EQ(copy.type, NC_INT);
    // Defining the variable must log nothing; each captured message fails the test.
    for (const auto& message : capture.messages()) ADD_FAILURE() << message.body;
}

TEST_F(Writable_channel, ExistingNameIsReturnedUnchanged)
{
    auto handle = open();
    auto& file = *handle.feedsum_channel;
    const int id = file.getvarid("streamflow");
    // An existing name returns that variable's id and adds nothing, so the file still holds only
    // the fixture's two variables.
    EXPECT_EQ(file.create_variable("streamflow", {}, {}, NC_FLOAT), id);
    int variable_count = 0;
    nc_inq_nvars(file.getfileid(), &variable_count);
    EXPECT_EQ(variable_count, 2);
    // A definition without attributes is indexed too.
    file.create_variable("bare", {}, dimension_ids(file), NC_FLOAT);
    EXPECT_TRUE(file.variable_exists("bare"));
}

TEST_F(Writable_channel, WritesEveryValueAndReplacesText)
{
    {
        auto handle = open();
        auto& file = *handle.feedsum_channel;
        const auto attributes = file.getattributeinfo("streamflow");
        // Six ints, matching the six values the fixture's streamflow holds.
        handle.write_variable("upstream_flow", attributes, dimension_ids(file), std::vector<int>{9, 8, 7, 6, 5, 4});
        file.update_text_attribute("upstream_flow", "long_name", "Upstream River Flow");
        EXPECT_EQ(file.get_attrib_val_str("upstream_flow", "long_name"), "Upstream River Flow");
        // The fill value comes over from streamflow's attributes unchanged.
        EXPECT_EQ(file.get_attrib_val_numeric<int>("upstream_flow", "_FillValue"), -999900);

        // A buffer of another length than the variable's would be read past
        // its end or leave values unwritten.
        test_support::expect_failure(
            [&] { handle.write_variable("short_flow", {}, dimension_ids(file), std::vector<float>{1, 2}); },
            "Variable short_flow in file " + path + " holds 6 values; 2 were given");
    }
    const test_support::Netcdf_variable written = test_support::read_netcdf_variable(path, "upstream_flow");
    EXPECT_EQ(written.as<int>(), (std::vector<int>{9, 8, 7, 6, 5, 4}));
    const test_support::Netcdf_attribute& long_name = written.attribute("long_name");
    EXPECT_EQ(long_name.type, NC_CHAR);
    EXPECT_EQ(long_name.text, "Upstream River Flow");
}
