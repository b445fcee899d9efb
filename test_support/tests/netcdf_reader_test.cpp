// The NetCDF reader the program tests compare outputs with: what it reads
// must be what the file holds, and what it cannot read must fail the test.
#include "test_support/netcdf_reader.h"

#include "test_support/files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using namespace test_support;

namespace {

// TOLVA_SOURCE_DIR comes from the build. The fixtures are CDL texts that ncgen turns into NetCDF
// files for each test.
const std::string testdata = std::string(TOLVA_SOURCE_DIR) + "/test_support/tests/testdata";

using Strings = std::vector<std::string>;

// Every test gets both files freshly made in its own scratch directory, one in the netCDF-4 format
// and one in the classic format.
class Netcdf_reader : public testing::Test {
protected:
    Netcdf_reader()
    {
        ncgen(testdata + "/reader_netcdf4.cdl", netcdf4, "nc4");
        ncgen(testdata + "/reader_classic.cdl", classic, "classic");
    }

    // scratch must be declared before the two paths: members are built in declaration order, and
    // the paths are made from it.
    Scratch_directory scratch;
    std::string netcdf4 = scratch / "reader_netcdf4.nc";
    std::string classic = scratch / "reader_classic.nc";
};

// What call throws as std::runtime_error; empty when it throws nothing.
std::string runtime_error_of(const std::function<void()>& call)
{
    try {
        call();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

}  // namespace

TEST_F(Netcdf_reader, ReadsAVariableWithItsDimensionsAttributesAndStorage)
{
    const Netcdf_variable flow = read_netcdf_variable(netcdf4, "flow");

    EXPECT_EQ(flow.name, "flow");
    EXPECT_EQ(flow.type, NC_INT);
    EXPECT_EQ(flow.dimension_names(), (Strings{"time", "feature_id"}));
    ASSERT_EQ(flow.dimensions.size(), 2u);
    EXPECT_EQ(flow.dimensions[0].length, 2u);
    EXPECT_TRUE(flow.dimensions[0].unlimited);
    EXPECT_EQ(flow.dimensions[1].length, 3u);
    EXPECT_FALSE(flow.dimensions[1].unlimited);
    // The fill value -9999 is read as stored, not replaced or masked.
    EXPECT_EQ(flow.values, (std::vector<double>{100, -9999, 300, 400, 500, 600}));
    EXPECT_EQ(flow.as<std::int32_t>(), (std::vector<std::int32_t>{100, -9999, 300, 400, 500, 600}));

    // Only the attributes the file holds: the storage settings are not
    // among them.
    EXPECT_EQ(flow.attributes.size(), 6u);
    EXPECT_EQ(flow.attribute("_FillValue").type, NC_INT);
    EXPECT_EQ(flow.attribute("_FillValue").number(), -9999);
    EXPECT_EQ(flow.attribute("scale_factor").type, NC_FLOAT);
    // The attribute is stored as a float, so it is compared with 0.01f widened to double; the
    // double 0.01 differs from it.
    EXPECT_EQ(flow.attribute("scale_factor").number(), static_cast<double>(0.01f));
    EXPECT_EQ(flow.attribute("valid_range").numbers, (std::vector<double>{0, 100000}));
    EXPECT_EQ(flow.attribute("valid_range").length, 2u);
    EXPECT_EQ(flow.attribute("units").type, NC_CHAR);
    EXPECT_EQ(flow.attribute("units").text, "m3 s-1");
    EXPECT_TRUE(flow.attribute("units").numbers.empty());
    // The char attribute's text keeps its trailing NUL: eleven characters, not ten.
    EXPECT_EQ(flow.attribute("long_name").text, std::string("River Flow\0", 11));
    EXPECT_EQ(flow.attribute("comment").type, NC_STRING);
    EXPECT_EQ(flow.attribute("comment").strings, (Strings{"one", "two"}));
    EXPECT_TRUE(flow.has_attribute("comment"));
    // _Storage is the name under which ncdump -s shows storage settings; here they appear only in
    // the fields below.
    EXPECT_FALSE(flow.has_attribute("_Storage"));

    EXPECT_EQ(flow.storage, NC_CHUNKED);
    // One time step by all three features per chunk.
    EXPECT_EQ(flow.chunks, (std::vector<std::size_t>{1, 3}));
    EXPECT_EQ(flow.shuffle, 1);
    EXPECT_EQ(flow.deflate, 1);
    EXPECT_EQ(flow.level, 2);
}

TEST_F(Netcdf_reader, StoredValuesKeepWhatDoublesLose)
{
    const Netcdf_variable ids = read_netcdf_variable(netcdf4, "feature_id");
    EXPECT_EQ(ids.type, NC_INT64);
    // 9007199254740993 is 2^53 + 1, which no double holds. values rounds it to 2^53, while
    // as<std::int64_t> returns the stored integer exactly.
    EXPECT_EQ(ids.as<std::int64_t>(), (std::vector<std::int64_t>{9007199254740993, -2, 3}));
    EXPECT_EQ(ids.values, (std::vector<double>{9007199254740992.0, -2, 3}));

    const Netcdf_variable mask = read_netcdf_variable(netcdf4, "mask");
    // An unsigned byte of 255 stays 255 both ways and is not read as -1.
    EXPECT_EQ(mask.as<std::uint8_t>(), (std::vector<std::uint8_t>{255, 0, 1}));
    EXPECT_EQ(mask.values, (std::vector<double>{255, 0, 1}));
    EXPECT_EQ(mask.storage, NC_CONTIGUOUS);
    EXPECT_TRUE(mask.chunks.empty());
    EXPECT_EQ(mask.deflate, 0);
}

TEST_F(Netcdf_reader, ReadsAWholeFile)
{
    const Netcdf_contents contents = read_netcdf(netcdf4);

    EXPECT_EQ(contents.format, NC_FORMAT_NETCDF4);
    // Dimensions are indexed as listed in the file, so index 2 is name_length.
    ASSERT_EQ(contents.dimensions.size(), 3u);
    EXPECT_EQ(contents.dimensions[2].name, "name_length");
    EXPECT_EQ(contents.dimension("feature_id").length, 3u);
    EXPECT_TRUE(contents.dimension("time").unlimited);

    // The library's own global attributes are hidden, as ncdump hides them
    // without -s.
    EXPECT_EQ(contents.global_attributes.size(), 2u);
    // at() throws if the attribute is hidden or absent, which fails the test.
    EXPECT_EQ(contents.global_attributes.at("title").text, "reader fixture");
    EXPECT_EQ(contents.global_attributes.at("version").type, NC_SHORT);
    EXPECT_EQ(contents.global_attributes.at("version").numbers, std::vector<double>{2});

    EXPECT_EQ(contents.variable_names(), (Strings{"crs", "feature_id", "flow", "label", "mask"}));
    EXPECT_EQ(contents.variable("crs").type, NC_CHAR);
    // A char variable keeps its NUL padding in text and has no numeric values.
    EXPECT_EQ(contents.variable("crs").text, std::string("ab\0\0", 4));
    EXPECT_TRUE(contents.variable("crs").values.empty());
    // A string variable keeps an empty element as an element.
    EXPECT_EQ(contents.variable("label").strings, (Strings{"a", "bc", ""}));
    // Reading the whole file and reading one variable must agree on the values.
    EXPECT_EQ(contents.variable("flow").values, read_netcdf_variable(netcdf4, "flow").values);
}

TEST_F(Netcdf_reader, ReadsAClassicFile)
{
    const Netcdf_contents contents = read_netcdf(classic);

    EXPECT_EQ(contents.format, NC_FORMAT_CLASSIC);
    EXPECT_TRUE(contents.global_attributes.empty());
    const Netcdf_variable& depth = contents.variable("depth");
    // 1e300 is beyond the range of a float, so the double variable must be read without narrowing.
    EXPECT_EQ(depth.as<double>(), (std::vector<double>{-0.5, 1e300}));
    EXPECT_EQ(depth.attribute("units").text, "m");
    EXPECT_EQ(depth.storage, NC_CONTIGUOUS);
    EXPECT_TRUE(depth.chunks.empty());
    EXPECT_EQ(depth.shuffle, 0);
    EXPECT_EQ(depth.deflate, 0);
}

TEST_F(Netcdf_reader, WhatCannotBeReadFailsNamingTheFile)
{
    const std::string absent = scratch / "absent.nc";
    EXPECT_EQ(runtime_error_of([&] { read_netcdf(absent); }),
              "cannot read the file of " + absent + ": No such file or directory");
    EXPECT_EQ(runtime_error_of([&] { read_netcdf_variable(netcdf4, "speed"); }),
              "cannot read variable speed of " + netcdf4 + ": NetCDF: Variable not found");

    const Netcdf_contents contents = read_netcdf(netcdf4);
    // Lookups in what was read throw with the file's name rather than returning nothing.
    EXPECT_EQ(runtime_error_of([&] { contents.variable("speed"); }), "no variable speed in " + netcdf4);
    EXPECT_EQ(runtime_error_of([&] { contents.dimension("depth"); }), "no dimension depth in " + netcdf4);
    // In netCDF's type numbers, NC_INT is 4 and NC_FLOAT is 5, as the refusal of as<float> below
    // reports.
    const Netcdf_variable& flow = contents.variable("flow");
    EXPECT_EQ(runtime_error_of([&] { flow.attribute("missing_value"); }),
              "variable flow of " + netcdf4 + " has no attribute missing_value");
    // number() on a char attribute throws, because its numbers are empty.
    EXPECT_EQ(runtime_error_of([&] { flow.attribute("units").number(); }), "the attribute holds no number");
    // A conversion the test did not ask for is refused.
    EXPECT_EQ(runtime_error_of([&] { flow.as<float>(); }),
              "variable flow of " + netcdf4 + " is stored as type 4, not as type 5");
}
