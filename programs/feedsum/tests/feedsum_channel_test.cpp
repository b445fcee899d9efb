#include "programs/feedsum/feedsum_channel.h"

#include "test_support/program_test_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// An attribute as stored: type, length and raw bytes (texts as characters).
struct Stored_attribute {
    nc_type type = NC_NAT;
    std::size_t length = 0;
    std::vector<unsigned char> bytes;
    bool operator==(const Stored_attribute&) const = default;
};

Stored_attribute stored(int ncid, int varid, const char* name)
{
    Stored_attribute attribute;
    EXPECT_EQ(nc_inq_att(ncid, varid, name, &attribute.type, &attribute.length), NC_NOERR) << name;
    if (attribute.type == NC_STRING) {
        std::vector<char*> strings(attribute.length);
        nc_get_att_string(ncid, varid, name, strings.data());
        for (char* text : strings) attribute.bytes.insert(attribute.bytes.end(), text, text + std::strlen(text));
        nc_free_string(strings.size(), strings.data());
        return attribute;
    }
    std::size_t size = 0;
    nc_inq_type(ncid, attribute.type, nullptr, &size);
    attribute.bytes.resize(attribute.length * size);
    nc_get_att(ncid, varid, name, attribute.bytes.data());
    return attribute;
}

class Writable_channel : public testing::Test {
protected:
    Writable_channel() : environment(EnvironDesc::TEST)
    {
        environment.setprefix(directory.path());
        path = directory / "model.t06z.channel_rt.f003.abrfc.nc";
        test_support::ncgen(std::string(TOLVA_SOURCE_DIR) + "/programs/feedsum/tests/testdata/attributes.cdl", path,
                            "nc4");
        test_support::write_file(directory / "feedsum.config", "Setting/STATION_VAR_NAME feature_id\n");
        properties = std::make_shared<Configuration_properties>(directory / "feedsum.config");
        log = std::make_shared<Log_manager>("feedsum", "feedsum.log", environment);
        capture.clear();
    }

    Feedsum_interface open(Filetypes::ENUM kind = Filetypes::RFC)
    {
        return Feedsum_interface(path, log, environment, properties, false, kind);
    }

    std::vector<int> dimension_ids(Feedsum_channel& file)
    {
        auto dimensions = file.getdiminfo("streamflow");
        std::sort(dimensions.begin(), dimensions.end());
        std::vector<int> ids;
        for (const auto& dimension : dimensions) ids.push_back(dimension.dimid);
        return ids;
    }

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
        EXPECT_EQ(handle.channel, std::static_pointer_cast<Channel_base>(handle.feedsum_channel));
        EXPECT_EQ(nc_redef(handle.channel->getfileid()), NC_NOERR) << "opened for writing";
    }
    for (auto kind : {Filetypes::CONUS, Filetypes::CONUS_ASSIM})
        test_support::expect_failure([&] { open(kind); },
                                     "Invalid CONUS file type; use Channel_interface instead of Feedsum_interface");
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
    int ncid = -1, source = -1, copy = -1, attribute_count = 0;
    ASSERT_EQ(nc_open(path.c_str(), NC_NOWRITE, &ncid), NC_NOERR);
    nc_inq_varid(ncid, "streamflow", &source);
    ASSERT_EQ(nc_inq_varid(ncid, "upstream_flow", &copy), NC_NOERR);
    nc_inq_varnatts(ncid, source, &attribute_count);
    ASSERT_EQ(attribute_count, 8);
    for (int number = 0; number < attribute_count; ++number) {
        char name[NC_MAX_NAME + 1] = {};
        nc_inq_attname(ncid, source, number, name);
        Stored_attribute expected = stored(ncid, source, name);
        if (expected.type == NC_STRING) {
            expected.type = NC_CHAR;
            expected.length = expected.bytes.size();
        }
        EXPECT_EQ(stored(ncid, copy, name), expected) << name;
    }
    // Two of them as the fixture writes them.
    const Stored_attribute comment = stored(ncid, copy, "comment");
    EXPECT_EQ(comment.type, NC_CHAR);
    EXPECT_EQ(std::string(comment.bytes.begin(), comment.bytes.end()), "from the model");
    int range[2] = {};
    EXPECT_EQ(nc_get_att_int(ncid, copy, "valid_range", range), NC_NOERR);
    EXPECT_EQ(range[0], 0);
    EXPECT_EQ(range[1], 5000000);
    nc_type type = NC_NAT;
    nc_inq_vartype(ncid, copy, &type);
    EXPECT_EQ(type, NC_INT);
    nc_close(ncid);
    for (const auto& message : capture.messages()) ADD_FAILURE() << message.body;
}

TEST_F(Writable_channel, ExistingNameIsReturnedUnchanged)
{
    auto handle = open();
    auto& file = *handle.feedsum_channel;
    const int id = file.getvarid("streamflow");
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
        handle.write_variable("upstream_flow", attributes, dimension_ids(file), std::vector<int>{9, 8, 7, 6, 5, 4});
        file.update_text_attribute("upstream_flow", "long_name", "Upstream River Flow");
        EXPECT_EQ(file.get_attrib_val_str("upstream_flow", "long_name"), "Upstream River Flow");
        EXPECT_EQ(file.get_attrib_val_numeric<int>("upstream_flow", "_FillValue"), -999900);

        // A buffer of another length than the variable's would be read past
        // its end or leave values unwritten.
        test_support::expect_failure(
            [&] { handle.write_variable("short_flow", {}, dimension_ids(file), std::vector<float>{1, 2}); },
            "Variable short_flow in file " + path + " holds 6 values; 2 were given");
    }
    int ncid = -1, varid = -1;
    ASSERT_EQ(nc_open(path.c_str(), NC_NOWRITE, &ncid), NC_NOERR);
    nc_inq_varid(ncid, "upstream_flow", &varid);
    std::vector<int> values(6);
    nc_get_var_int(ncid, varid, values.data());
    EXPECT_EQ(values, (std::vector<int>{9, 8, 7, 6, 5, 4}));
    const Stored_attribute long_name = stored(ncid, varid, "long_name");
    EXPECT_EQ(long_name.type, NC_CHAR);
    EXPECT_EQ(std::string(long_name.bytes.begin(), long_name.bytes.end()), "Upstream River Flow");
    nc_close(ncid);
}
