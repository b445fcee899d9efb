/*
 * Tests Netcdf_file through Test_file. It covers the wording of library failures, the existence
 * queries, the open, close and move rules, and the destructor's handling of a failed close. It
 * also covers the global attributes read on open and create with its no-clobber and cleanup
 * behaviour. Failures are caught with expect_failure, which yields the message body and the trace
 * of operations that raised it. Fixtures are built into a Scratch_directory. A library failure's
 * body starts with the path and the library's text, then lists the call's text arguments one per
 * line.
 */
#include "gridded_netcdf/netcdf_file.h"

#include "netcdf_test_support.h"

#include <dirent.h>

#include <gtest/gtest.h>

using namespace test_support;

namespace {

// Counts the entries of /proc/self/fd, which include the descriptor opendir itself holds, so only
// the difference between two counts is meaningful.
int open_descriptor_count()
{
    int count = 0;
    DIR* directory = ::opendir("/proc/self/fd");
    while (::readdir(directory) != nullptr) ++count;
    ::closedir(directory);
    return count;
}

}  // namespace

TEST(NetcdfFile, FailureTextNamesThePathTheLibraryTextAndTheCallsTexts)
{
    Scratch_directory directory;
    const std::string missing = directory / "missing.nc";
    const Thrown caught = expect_failure([&] { Test_file file(missing); });
    // The path appears again after the library's text because it is the open call's text argument.
    EXPECT_EQ(caught.body, "Netcdf error occurred for file \"" + missing + "\": No such file or directory\n" + missing);
    EXPECT_EQ(caught.trace, (std::vector<std::string>{"Netcdf_file::Netcdf_file", "Netcdf_file::open_read_only",
                                                      "Netcdf_file::open_netcdf_file"}));

    // A text attribute write lists the name and then the value.
    const std::string path = build_fixture("global_attributes", directory);
    Test_file file(path);
    // The fixture is open read-only, so any attribute write fails; the body then lists the
    // attribute name followed by its value.
    const Thrown write = expect_failure([&] { file.put_attribute(NC_GLOBAL, "note", std::string("a b")); });
    EXPECT_EQ(write.body, "Netcdf error occurred for file \"" + path + "\": NetCDF: Write to read only\nnote\na b");

    // The wrapper lists the text arguments of the call and nothing else.
    const Thrown wrapped = expect_failure([&] {
        double value = 0;
        // call forwards the file id and the remaining arguments to the library function; the
        // variable id 0 and the pointer are not listed, only the string.
        file.call(nc_get_att_double, 0, std::string("absent"), &value);
    });
    EXPECT_EQ(wrapped.body, "Netcdf error occurred for file \"" + path + "\": NetCDF: Attribute not found\nabsent");
}

TEST(NetcdfFile, ExistenceTestsPutTheirLabelOnTheSameLine)
{
    // A never-opened file has no valid id, so each query hits the library's invalid-id error; the
    // attribute and dimension queries append their label on the same line, while variable_exists
    // adds nothing.
    Test_file closed;
    closed.set_data_file_pathname("x.nc");
    EXPECT_EQ(expect_failure([&] { closed.attribute_exists(NC_GLOBAL, "title"); }).body,
              "Netcdf error occurred for file \"x.nc\": NetCDF: Not a valid ID: attribute title");
    EXPECT_EQ(expect_failure([&] { closed.dimension_exists("time"); }).body,
              "Netcdf error occurred for file \"x.nc\": NetCDF: Not a valid ID: dimension time");
    EXPECT_EQ(expect_failure([&] { closed.variable_exists("time"); }).body,
              "Netcdf error occurred for file \"x.nc\": NetCDF: Not a valid ID");

    Scratch_directory directory;
    Test_file file(build_fixture("global_attributes", directory));
    EXPECT_FALSE(file.attribute_exists(NC_GLOBAL, "title"));
    // Lookups match case exactly: this fixture holds TITLE but not title.
    EXPECT_TRUE(file.attribute_exists(NC_GLOBAL, "TITLE"));
    EXPECT_FALSE(file.dimension_exists("y"));
    EXPECT_TRUE(file.dimension_exists("x"));
    int varid = -7;
    // A miss leaves the caller's id untouched at -7, and a hit writes the found id.
    EXPECT_FALSE(file.variable_exists("w", varid));
    EXPECT_EQ(varid, -7);
    EXPECT_TRUE(file.variable_exists("v", varid));
    EXPECT_EQ(varid, 0);
    // An absent variable gives get_variable_id's own message rather than the library's text.
    EXPECT_EQ(expect_failure([&] { file.get_variable_id("w"); }).body,
              "Variable w not found in " + file.get_data_file_pathname());
}

TEST(NetcdfFile, OpenStateChecksAndClosing)
{
    Scratch_directory directory;
    const std::string path = build_fixture("global_attributes", directory);
    Test_file file;
    file.set_data_file_pathname(path);
    // check_is_open fails before any open, and close on a never-opened file is accepted.
    EXPECT_EQ(expect_failure([&] { file.check_is_open(); }).body,
              "NetCDF file \"" + path + "\" must first be opened with create, open_read_only, or open_read_write");
    file.close();
    file.open_read_only();
    const int id = file.file_id();
    // A second open is refused and the current id is kept, so the handle already open stays in
    // use.
    const Thrown again = expect_failure([&] { file.open_read_only(); });
    EXPECT_EQ(again.body, "NetCDF file \"" + path + "\" must not be open");
    EXPECT_EQ(file.file_id(), id);
    file.close();
    EXPECT_TRUE(file.is_closed());
    // Closing an already closed file is allowed.
    file.close();

    Test_file moved_from(path);
    // Moving hands over the open handle and the path, leaving the source closed with an empty
    // path.
    Test_file moved_to(std::move(moved_from));
    EXPECT_TRUE(moved_from.is_closed());
    EXPECT_TRUE(moved_from.get_data_file_pathname().empty());
    EXPECT_TRUE(moved_to.is_open());
    EXPECT_EQ(moved_to.get_data_file_pathname(), path);
    // Fill mode starts on and can be switched off.
    EXPECT_TRUE(moved_to.get_fill_mode());
    moved_to.set_fill_mode(false);
    EXPECT_FALSE(moved_to.get_fill_mode());
}

TEST(NetcdfFile, DestructorReportsAFailedCloseWithoutThrowing)
{
    Message_capture recorder;
    {
        Test_file file;
        file.set_data_file_pathname("broken.nc");
        // An id the library never issued makes the destructor's close fail; the failure is
        // reported through the message channel instead of thrown, so the scope ends normally.
        file.set_file_id(123456);
    }
    // Exactly one message is reported, with the destructor and then close in its trace.
    ASSERT_EQ(recorder.messages().size(), 1u);
    const Reported& message = recorder.messages().front();
    EXPECT_EQ(message.body, "Netcdf error occurred for file \"broken.nc\": NetCDF: Not a valid ID");
    EXPECT_EQ(message.trace, (std::vector<std::string>{"Netcdf_file::~Netcdf_file", "Netcdf_file::close"}));
}

TEST(NetcdfFile, OpeningReadsConventionsTitleAndTheOtherGlobalAttributes)
{
    Scratch_directory directory;
    Test_file file(build_fixture("global_attributes", directory));
    // Conventions and title have their own getters, and the remaining globals are listed in order
    // with their values as text; an absent institution reads as empty, and numbers print with
    // fifteen significant digits, so the short 7 reads 7.00000000000000.
    EXPECT_EQ(file.get_conventions(), "CF-1.7");
    EXPECT_EQ(file.get_title(), "upper-case title");
    EXPECT_EQ(file.get_institution(), "");
    EXPECT_EQ(file.get_global_attribute_names(), (std::vector<std::string>{"count", "label", "ratio"}));
    EXPECT_EQ(file.get_global_attribute_values(),
              (std::vector<std::string>{"7.00000000000000", "station data", "0.250000000000000"}));
    EXPECT_EQ(file.get_global_attribute_types(), (std::vector<int>{NC_SHORT, NC_CHAR, NC_DOUBLE}));

    Test_file both(build_fixture("both_titles", directory));
    // The both_titles fixture yields its lower-case title.
    EXPECT_EQ(both.get_title(), "lower");
}

TEST(NetcdfFile, AGlobalArrayIsRefusedAndThePathConstructorClosesTheFile)
{
    Scratch_directory directory;
    const std::string path = build_fixture("global_array", directory);
    // Comparing descriptor counts shows that the path constructor closed the file it had opened
    // when the header read threw.
    const int before = open_descriptor_count();
    const Thrown caught = expect_failure([&] { Test_file file(path); });
    EXPECT_EQ(caught.body, "Unable to handle global array attribute\nAttribute \"levels\" of file \"" + path + "\"");
    EXPECT_EQ(open_descriptor_count(), before);

    // Opened through open_read_only the file stays open for its owner to close.
    Test_file file;
    file.set_data_file_pathname(path);
    // open_read_only throws the same message but leaves the file open; the array's name is
    // recorded while only the earlier attribute's value is kept.
    EXPECT_EQ(expect_failure([&] { file.open_read_only(); }).body, caught.body);
    EXPECT_TRUE(file.is_open());
    EXPECT_EQ(file.get_global_attribute_names(), (std::vector<std::string>{"label", "levels"}));
    EXPECT_EQ(file.get_global_attribute_values(), (std::vector<std::string>{"first"}));
}

TEST(NetcdfFile, CreateWritesClassicModelWithConventionsAndGlobalAttributes)
{
    Scratch_directory directory;
    Test_file input(build_fixture("global_attributes", directory));
    Test_file output;
    // The copied header brings the count, label and ratio globals, which the dump later shows
    // after source and title.
    output.copy_header_contents_from(input);
    // Conventions is set empty here, yet the dump expects a fixed value that differs from the
    // input's own, so create writes its own Conventions.
    output.set_conventions("");
    output.set_title("made");
    output.set_source("model");
    output.set_data_file_pathname(directory / "out.nc");
    // on_create runs inside create, where header items such as this dimension can be added.
    output.on_create = [](Test_file& file) {
        int dimid = -1;
        file.create_dimension("x", 2, dimid);
    };
    output.create();
    EXPECT_TRUE(output.is_open());
    output.close();

    const std::string header = ncdump("-hs", directory / "out.nc");
    // The expected block fixes the order: source, then title, then the copied globals in their
    // input order.
    EXPECT_NE(header.find(":_Format = \"netCDF-4 classic model\""), std::string::npos) << header;
    EXPECT_NE(header.find(":Conventions = \"CF-1.6\" ;"), std::string::npos) << header;
    EXPECT_NE(header.find(":source = \"model\" ;\n\t\t:title = \"made\" ;\n\t\t:count = 7s ;\n"
                          "\t\t:label = \"station data\" ;\n\t\t:ratio = 0.25 ;"),
              std::string::npos)
        << header;

    // No clobber: an existing file is refused and left alone.
    Test_file again;
    again.set_data_file_pathname(directory / "out.nc");
    // A second create on the same path fails with the library's no-clobber error, leaving the
    // first file in place and this object closed.
    const Thrown caught = expect_failure([&] { again.create(); });
    EXPECT_EQ(caught.body, "Netcdf error occurred for file \"" + directory / "out.nc" +
                               "\": NetCDF: File exists && NC_NOCLOBBER\n" + directory / "out.nc");
    EXPECT_TRUE(exists(directory / "out.nc"));
    EXPECT_TRUE(again.is_closed());
}

TEST(NetcdfFile, AFailedCreateLeavesNoFile)
{
    Scratch_directory directory;
    Test_file output;
    output.set_data_file_pathname(directory / "out.nc");
    // A throw from the hook leaves create with create in the trace, the object closed, and no
    // partly written file in the directory.
    output.on_create = [](Test_file&) { throw Error_message("header refused"); };
    const Thrown caught = expect_failure([&] { output.create(); });
    EXPECT_EQ(caught.body, "header refused");
    EXPECT_EQ(caught.trace, (std::vector<std::string>{"Netcdf_file::create"}));
    EXPECT_TRUE(output.is_closed());
    EXPECT_TRUE(listing(directory.path()).empty());
}

TEST(NetcdfFile, UnsignedGlobalAttributesAreWidenedForTheClassicModel)
{
    Scratch_directory directory;
    // The nc4 fixture holds unsigned and string globals, which the classic model cannot store as
    // they are.
    Test_file input(build_fixture("unsigned_globals", directory, "nc4"));
    EXPECT_EQ(input.get_global_attribute_types(), (std::vector<int>{NC_UBYTE, NC_USHORT, NC_UINT, NC_STRING}));
    Test_file output;
    output.copy_header_contents_from(input);
    output.set_data_file_pathname(directory / "out.nc");
    output.create();
    output.close();
    const std::string header = ncdump("-h", directory / "out.nc");
    // Each unsigned value is widened to a signed type that holds it: 200 from ubyte to short,
    // 60000 from ushort to int, and 4000000000 from uint to double, while the string is written as
    // text.
    EXPECT_NE(header.find(":small = 200s ;\n\t\t:medium = 60000 ;\n\t\t:large = 4000000000. ;\n"
                          "\t\t:kind = \"string kind\" ;"),
              std::string::npos)
        << header;
}
