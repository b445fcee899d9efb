/*
 * Exercises Netcdf_base against a netCDF-4 file built from a CDL fixture and against hand-built
 * classic-format headers. The Variable_model fixture opens the built file once per test and then
 * clears the capture, so each test sees only the messages its own calls report. Inspectable_file
 * exposes the attribute list and file name kept by the base class. The tests check how the
 * variable, dimension and attribute indexes answer known and unknown names, and what text each
 * failure reports with which trace. They also cover how closing and re-indexing change the
 * answers, and which damaged or oversized headers openfile accepts or refuses.
 */
#include "streamflow/netcdf_base.h"

#include "fixtures.h"
#include "test_support/listed_call.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>

using test_support::Reported;

namespace {

// Reaches the index-maintenance operations and the protected state.
class Inspectable_file : public Netcdf_base {
public:
    using Netcdf_base::Netcdf_base;
    // Read-only views of the base class's attribute records and file name, which tests compare
    // after load_attribute and closefile.
    const std::vector<Variable_attributes>& attribute_list() const { return attributes; }
    const std::string& file_name() const { return filename; }
};

class Variable_model : public testing::Test {
protected:
    // Members are built in declaration order, so capture and scratch already exist here: the log
    // manager's report lands in capture, and build_netcdf writes into the scratch directory.
    Variable_model()
        : environment(EnvironDesc::TEST), log(std::make_shared<Log_manager>("audit", "audit.log", environment)),
          path(test_support::build_netcdf("attributes", scratch.path())), file(path, log, environment)
    {
        // Opens the built file read-only and loads the indexes that every test queries;
        // OpenTwiceCloseAndKeepAnswering checks that the library then refuses nc_redef.
        file.openfile(true);
        capture.clear();  // the log manager's report of its missing directory
    }

    const std::vector<Reported>& messages() const { return capture.messages(); }
    std::vector<std::string> traces() const
    {
        std::vector<std::string> names;
        // Keeps only the outermost entry of each trace, or an empty text when a message carries
        // none, so tests can compare which method reported each message, in order.
        for (const auto& message : messages()) names.push_back(message.trace.empty() ? "" : message.trace.front());
        return names;
    }

    test_support::Message_capture capture;
    test_support::Scratch_directory scratch;
    Environment_interface environment;
    std::shared_ptr<Log_manager> log;
    std::string path;
    Inspectable_file file;
};

}  // namespace

TEST_F(Variable_model, IndexesVariablesTypesAndAttributes)
{
    // The indexes answer from what openfile loaded: crs has id 1 in this file, flow is stored as
    // NC_FLOAT, and an attribute name absent from a variable gives false without a message.
    EXPECT_TRUE(file.variable_exists("flow"));
    EXPECT_EQ(file.getvarid("crs"), 1);
    EXPECT_EQ(file.getdatatype("flow"), NC_FLOAT);
    EXPECT_EQ(file.getdatatype("crs"), NC_INT);
    EXPECT_TRUE(file.attribute_exists("flow", "units"));
    EXPECT_FALSE(file.attribute_exists("flow", "notes"));

    // Attributes come back in the order stored for the variable; units holds six NC_CHAR
    // characters, and an unknown variable gives an empty list without reporting.
    const auto flow_attributes = file.getattributeinfo("flow");
    ASSERT_EQ(flow_attributes.size(), 2u);
    EXPECT_EQ(flow_attributes[0].attname, "units");
    EXPECT_EQ(flow_attributes[0].length, 6u);
    EXPECT_EQ(flow_attributes[0].type, NC_CHAR);
    EXPECT_EQ(flow_attributes[1].attname, "scale_factor");
    EXPECT_TRUE(file.getattributeinfo("nothing").empty());
    EXPECT_TRUE(messages().empty());
}

TEST_F(Variable_model, UnknownVariableIsReportedWithNeutralResults)
{
    // variable_exists answers silently, while getvarid and getdatatype each report the unknown
    // name once and return -1, giving two messages traced to their own methods.
    EXPECT_FALSE(file.variable_exists("missing"));
    EXPECT_TRUE(messages().empty());

    EXPECT_EQ(file.getvarid("missing"), -1);
    EXPECT_EQ(file.getdatatype("missing"), -1);
    ASSERT_EQ(messages().size(), 2u);
    EXPECT_EQ(messages()[0].body, "Unknown variable name missing in file " + path);
    EXPECT_EQ(traces(), (std::vector<std::string>{"Netcdf_base::getvarid", "Netcdf_base::getdatatype"}));

    capture.clear();
    // The numeric getter reports twice, first from attribute_exists and then from
    // get_attrib_val_numeric itself with both names in braces; the result is zero of the requested
    // type.
    EXPECT_EQ(file.get_attrib_val_numeric<float>("missing", "units"), 0.0f);
    EXPECT_EQ(traces(),
              (std::vector<std::string>{"Netcdf_base::attribute_exists", "Netcdf_base::get_attrib_val_numeric<T>"}));
    EXPECT_EQ(messages()[1].body, "Could not find information for attribute {missing units}\nin file " + path);

    capture.clear();
    // The text getter fails at getvarid, so its messages come from getvarid and then
    // get_attrib_val_str, and it returns an empty text.
    EXPECT_EQ(file.get_attrib_val_str("missing", "units"), "");
    EXPECT_EQ(traces(), (std::vector<std::string>{"Netcdf_base::getvarid", "Netcdf_base::get_attrib_val_str"}));
}

TEST_F(Variable_model, TextAttributes)
{
    // Text attributes come back as their stored characters with no message; an absent attribute on
    // a known variable reports once, from get_attrib_val_str alone.
    EXPECT_EQ(file.get_attrib_val_str("crs", "three"), "abc");
    EXPECT_EQ(file.get_attrib_val_str("crs", "cut"), "ab");
    EXPECT_EQ(file.get_attrib_val_str("crs", "notes"), "first note");
    EXPECT_TRUE(messages().empty());

    EXPECT_EQ(file.get_attrib_val_str("crs", "absent"), "");
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].body, "Could not find information for attribute {crs absent}\nin file " + path);
    EXPECT_EQ(messages()[0].trace, std::vector<std::string>{"Netcdf_base::get_attrib_val_str"});

    capture.clear();
    // A numeric attribute asked for as text returns empty and names its type code, 5 being
    // NC_FLOAT, pointing the caller to get_attrib_val_numeric.
    EXPECT_EQ(file.get_attrib_val_str("flow", "scale_factor"), "");
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].body, "Could not get numeric attribute value \nvalues for attribute type 5 should be "
                                  "retrieved using get_attrib_val_numeric");
}

TEST_F(Variable_model, NumericAttributesGiveTheirFirstValue)
{
    // Each integer type reads the same stored values through the library's conversion, so answer
    // reads as 42 and small as -7 whatever the requested width; big holds the largest unsigned
    // long value.
    EXPECT_EQ(file.get_attrib_val_numeric<signed char>("crs", "answer"), 42);
    EXPECT_EQ(file.get_attrib_val_numeric<unsigned char>("crs", "answer"), 42);
    EXPECT_EQ(file.get_attrib_val_numeric<short>("crs", "small"), -7);
    EXPECT_EQ(file.get_attrib_val_numeric<unsigned short>("crs", "answer"), 42);
    EXPECT_EQ(file.get_attrib_val_numeric<int>("crs", "small"), -7);
    EXPECT_EQ(file.get_attrib_val_numeric<unsigned int>("crs", "answer"), 42u);
    EXPECT_EQ(file.get_attrib_val_numeric<long>("crs", "small"), -7);
    EXPECT_EQ(file.get_attrib_val_numeric<unsigned long>("crs", "big"), 18446744073709551615ul);
    EXPECT_EQ(file.get_attrib_val_numeric<unsigned long>("crs", "answer"), 42ul);
    EXPECT_EQ(file.get_attrib_val_numeric<float>("flow", "scale_factor"), 0.5f);
    EXPECT_EQ(file.get_attrib_val_numeric<double>("crs", "answer"), 42.0);
    // Two values: both are read, the first is given.
    EXPECT_EQ(file.get_attrib_val_numeric<double>("crs", "pair"), 3.75);
    // Converted to signed char, the first value of pair, 3.75, becomes 3.
    EXPECT_EQ(file.get_attrib_val_numeric<signed char>("crs", "pair"), 3);
    EXPECT_TRUE(messages().empty());

    // An absent attribute on a known variable gives zero with one message traced only to the
    // numeric getter, unlike an unknown variable, which also reports from attribute_exists.
    EXPECT_EQ(file.get_attrib_val_numeric<int>("crs", "absent"), 0);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].trace, std::vector<std::string>{"Netcdf_base::get_attrib_val_numeric<T>"});
}

TEST_F(Variable_model, LibraryRefusalOfAConversionThrows)
{
    // A text attribute has no numeric value; the library says so.
    try {
        // The library refuses to convert a text attribute to int, and the getter turns that
        // refusal into a thrown Error_message instead of a zero result.
        file.get_attrib_val_numeric<int>("crs", "three");
        FAIL();
    } catch (const Error_message& error) {
        // The call's ids and the attribute's name, the library's reason,
        // then the file.
        const std::string body = error.get_message_body();
        EXPECT_TRUE(test_support::matches_listed_call(
            body, ",#,#,three : NetCDF: Attempt to convert between text & numbers\nFile \"" + path + "\""))
            << body;
    }
}

TEST_F(Variable_model, DimensionsInKeyOrderAndSortedByPosition)
{
    // getdiminfo lists a variable's dimensions in the order of their index keys, not by position:
    // feature_id comes first although it is position 1, and sorting puts time, position 0, first.
    auto dimensions = file.getdiminfo("flow");
    ASSERT_EQ(dimensions.size(), 2u);
    EXPECT_EQ(dimensions[0].dimname, "feature_id");
    EXPECT_EQ(dimensions[0].position, 1);
    EXPECT_EQ(dimensions[0].length, 3u);
    std::sort(dimensions.begin(), dimensions.end());
    EXPECT_EQ(dimensions[0].dimname, "time");
    EXPECT_EQ(dimensions[0].length, 2u);
    EXPECT_EQ(dimensions[1].dimname, "feature_id");

    // The two-name form finds one dimension of one variable and fills in the variable's name.
    const Diminfo time = file.getdiminfo("time", "flow");
    EXPECT_EQ(time.varname, "flow");
    EXPECT_EQ(time.position, 0);
    EXPECT_TRUE(messages().empty());
}

TEST_F(Variable_model, MissingDimensionsAreReported)
{
    // crs has no dimensions, so the list is empty and one message is reported.
    EXPECT_TRUE(file.getdiminfo("crs").empty());
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].body, "No dimension data loaded for crs in file " + path);
    EXPECT_EQ(messages()[0].trace, std::vector<std::string>{" Netcdf_base::getdiminfo"});

    capture.clear();
    // An unknown dimension gives a default Diminfo with empty names; the message gives the index
    // size, 2, and every key as dimension.variable, showing what could have been asked for.
    const Diminfo unknown = file.getdiminfo("layer", "flow");
    EXPECT_EQ(unknown.dimname, "");
    EXPECT_EQ(unknown.varname, "");
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].body,
              "Unknown dimension layer in file " + path + "\n Diminfo Size2feature_id.flow\ntime.flow\n");
    EXPECT_EQ(messages()[0].trace, std::vector<std::string>{"Netcdf_base::getdiminfo"});
}

TEST_F(Variable_model, OpenTwiceCloseAndKeepAnswering)
{
    // A second openfile on an open file keeps the existing id and mode, so the file stays
    // read-only.
    const int id = file.getfileid();
    file.openfile(false);
    EXPECT_EQ(file.getfileid(), id);
    // Still the read-only file: the library refuses to define anything.
    EXPECT_NE(nc_redef(file.getfileid()), NC_NOERR);

    // closefile resets the id to closed_file_id and clears the file name, yet the variable index
    // stays and keeps answering; an unknown-name message then ends with an empty file name.
    file.closefile();
    EXPECT_EQ(file.getfileid(), INT_MIN);
    EXPECT_EQ(file.file_name(), "");
    EXPECT_EQ(file.getvarid("crs"), 1);
    EXPECT_EQ(file.getvarid("gone"), -1);
    EXPECT_EQ(messages().back().body, "Unknown variable name gone in file ");
}

TEST_F(Variable_model, ReindexingAddsOnlyNewVariables)
{
    file.closefile();  // the library opens a file for writing only once
    Inspectable_file writable(path, log, environment);
    writable.openfile(false);
    const int ncid = writable.getfileid();
    ASSERT_EQ(nc_redef(ncid), NC_NOERR);
    int flow_id = 0;
    ASSERT_EQ(nc_inq_varid(ncid, "flow", &flow_id), NC_NOERR);
    ASSERT_EQ(nc_put_att_text(ncid, flow_id, "late", 1, "x"), NC_NOERR);
    int dimension = 0;
    ASSERT_EQ(nc_inq_dimid(ncid, "feature_id", &dimension), NC_NOERR);
    int new_id = 0;
    ASSERT_EQ(nc_def_var(ncid, "sums", NC_INT, 1, &dimension, &new_id), NC_NOERR);
    ASSERT_EQ(nc_put_att_text(ncid, new_id, "units", 2, "m3"), NC_NOERR);

    // loadvariabledata, called while the file is still in define mode, adds sums with its type,
    // its dimension of length 3 and its attribute, but does not re-read the attributes of flow,
    // which was already indexed.
    writable.loadvariabledata();
    EXPECT_EQ(writable.getvarid("sums"), new_id);
    EXPECT_EQ(writable.getdatatype("sums"), NC_INT);
    EXPECT_EQ(writable.getdiminfo("feature_id", "sums").length, 3u);
    EXPECT_TRUE(writable.attribute_exists("sums", "units"));
    // The variable indexed before keeps the attributes it had then.
    EXPECT_FALSE(writable.attribute_exists("flow", "late"));
    EXPECT_EQ(writable.getattributeinfo("flow").size(), 2u);
    EXPECT_TRUE(messages().empty());
}

TEST_F(Variable_model, LoadAttributeOverwritesInPlace)
{
    const std::size_t before = file.attribute_list().size();
    // An existing variable and attribute pair is overwritten where it stands, here the first
    // entry, flow units, so the list keeps its size; a new pair is appended.
    file.load_attribute("flow", "units", NC_STRING, 9);
    ASSERT_EQ(file.attribute_list().size(), before);
    EXPECT_EQ(file.attribute_list()[0].type, NC_STRING);
    EXPECT_EQ(file.attribute_list()[0].length, 9u);
    file.load_attribute("flow", "added", NC_INT, 1);
    EXPECT_EQ(file.attribute_list().size(), before + 1);
}

namespace {

// The header of a classic-format file (no data) with one dimension "d" of
// length 1 and one int variable "v" that uses it `uses` times. The library
// lets no program define more than NC_MAX_VAR_DIMS dimensions for a
// variable, so such a file cannot come from CDL, but it reads one as it is.
std::string classic_file_with_repeated_dimension(int uses)
{
    std::string bytes = "CDF\x01";
    // Appends a 32-bit value most significant byte first, the byte order of the classic header.
    const auto put = [&](std::int32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((value >> shift) & 0xff);
    };
    const auto put_name = [&](const std::string& name) {
        put(static_cast<std::int32_t>(name.size()));
        // Pads the name to a multiple of four bytes: "d", one byte long, gets three zero bytes,
        // and a four-byte name gets none because of the outer % 4.
        bytes += name + std::string((4 - name.size() % 4) % 4, '\0');
    };
    put(0);  // records
    put(0x0A);  // dimensions
    put(1);
    put_name("d");
    put(1);
    put(0);  // no global attributes
    put(0);
    put(0x0B);  // variables
    put(1);
    put_name("v");
    put(uses);
    // Each use names dimension id 0, the only dimension, so the variable repeats d uses times.
    for (int use = 0; use < uses; ++use) put(0);
    put(0);  // no attributes
    put(0);
    put(NC_INT);
    put(4);  // size
    // The offset is taken before these four bytes are appended, so adding 4 points just past them,
    // where the data begins.
    put(static_cast<std::int32_t>(bytes.size() + 4));  // data begins after this offset
    // Four zero bytes are the data of the single int value, matching the size 4 written above.
    return bytes + std::string(4, '\0');
}

}  // namespace

TEST(VariableModelLimits, VariableOfMoreDimensionsThanTheLibraryDefines)
{
    test_support::Message_capture capture;
    test_support::Scratch_directory scratch;
    Environment_interface environment(EnvironDesc::TEST);
    const std::string path = scratch / "many_dimensions.nc";
    test_support::write_file(path, classic_file_with_repeated_dimension(NC_MAX_VAR_DIMS + 76));

    Netcdf_base file(path, nullptr, environment);
    // The library we build on reads such a file; a refusal comes from the
    // classic header check or from a fault in the hand-built header, and
    // either is a failure, not a reason to pass over the test.
    try {
        file.openfile(true);
    } catch (const Error_message& error) {
        FAIL() << "refused: " << error.get_message_body();
    }
    EXPECT_EQ(file.getdatatype("v"), NC_INT);
    // Every use of the one dimension has the same key: the last position stays.
    const auto dimensions = file.getdiminfo("v");
    ASSERT_EQ(dimensions.size(), 1u);
    // Positions run from 0 to uses - 1 and each overwrites the same key, so the one entry left
    // holds the last, NC_MAX_VAR_DIMS + 75.
    EXPECT_EQ(dimensions[0].position, NC_MAX_VAR_DIMS + 75);
    EXPECT_TRUE(capture.messages().empty());
}

TEST(VariableModelLimits, DamagedClassicFilesAreRefusedBeforeTheLibraryOpensThem)
{
    test_support::Scratch_directory scratch;
    Environment_interface environment(EnvironDesc::TEST);
    // A sound one-use header; dropping its last byte leaves the variable's four data bytes
    // reaching past the end of the file.
    const std::string sound = classic_file_with_repeated_dimension(1);
    const struct {
        std::string bytes;
        std::string fault;
    } cases[] = {
        {sound.substr(0, sound.size() - 1), "the data of variable \"v\" reach byte"},
        {std::string("CDF\x01\0\0\0\x01\0\0\0\x0a\x40", 13), "its header is cut off in the number of dimensions"},
    };
    for (const auto& damaged : cases) {
        const std::string path = (scratch / "damaged.nc");
        test_support::write_file(path, damaged.bytes);
        Netcdf_base file(path, nullptr, environment);
        try {
            file.openfile(true);
            ADD_FAILURE() << "opened " << damaged.fault;
        } catch (const Error_message& error) {
            // rfind starting at 0 can only match at the front, so this checks that the message
            // begins with the damage text, whatever follows.
            EXPECT_EQ(error.get_message_body().rfind("NetCDF file \"" + path + "\" is damaged: " + damaged.fault, 0), 0u)
                << error.get_message_body();
        }
    }
}

TEST(NetcdfBaseErrorText, OpenFailureInBothForms)
{
    test_support::Message_capture capture;
    Environment_interface environment(EnvironDesc::TEST);
    // The directory does not exist, so the open fails in the library before any file is read.
    const std::string path = "/nonexistent/dir/flow.nc";
    Netcdf_base listing(path, nullptr, environment);
    try {
        listing.openfile(true);
        FAIL();
    } catch (const Error_message& error) {
        // The default text gives the path and a number between commas, then the library's reason.
        EXPECT_EQ(error.get_message_body(), "," + path + ",4352 : No such file or directory");
    }
    // A failed open leaves the id at closed_file_id.
    EXPECT_EQ(listing.getfileid(), Netcdf_base::closed_file_id);

    // With library_text the failure carries only the library's reason, checked as the exact body
    // with no trace.
    Netcdf_base older(path, nullptr, environment, Netcdf_error_text::library_text);
    test_support::expect_failure([&] { older.openfile(false); }, "No such file or directory");
}
