/*
 * Checks how Upstream_stations_file_reader turns a comma-separated station list into rows and
 * header fields. Each test writes a file into a scratch directory and builds a reader on it,
 * saying whether a header line comes first. It then compares what getdata and getheaderinfo
 * return, the failure thrown, and any messages captured meanwhile. Rows are copied into a local
 * Row type so a whole file's rows compare in one expectation. The cases pin down the cleaning of
 * blanks and control characters, the dropping of empty upstream ids, 32-bit range checks, line
 * numbers in messages and the byte-order mark.
 */
#include "programs/feedsum/upstream_stations_file_reader.h"

#include "test_support/program_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Mirrors the reader's row fields with a defaulted ==, so expected and read rows compare as whole
// vectors and print on mismatch.
struct Row {
    std::int64_t column1;
    std::int64_t station_id;
    std::vector<std::int32_t> upstream_ids;
    bool operator==(const Row&) const = default;
};

std::vector<Row> rows_of(const Upstream_stations_file_reader& reader)
{
    std::vector<Row> rows;
    // Copies each row field by field, keeping the file's line order with the header left out.
    for (const auto& row : reader.getdata()) rows.push_back({row.column1, row.station_id, row.upstream_ids});
    return rows;
}

}  // namespace

TEST(Upstream_stations_file_reader, DataLines)
{
    struct Case {
        const char* name;
        std::string text;  // after the header line
        std::vector<Row> rows;
    };
    // A line that is empty, holds only blanks or control characters, or holds only commas is not
    // skipped: it reads as a row of zeros with no upstream ids.
    const Case cases[] = {
        {"header only", "", {}},
        {"blanks, an empty field and a carriage return", " 101 , 202 ,303,,404\r\n", {{101, 202, {303, 404}}}},
        {"gauge without reaches", "1,2\n", {{1, 2, {}}}},
        {"trailing comma", "1,2,3,\n", {{1, 2, {3}}}},
        {"empty line and control characters only", "\n\r\t\n7,8,9", {{0, 0, {}}, {0, 0, {}}, {7, 8, {9}}}},
        {"control characters side by side", "5,\r\t6,7\x07\x08\x0b\x0c\n", {{5, 6, {7}}}},
        {"signs", "-5,+6, -7 \n", {{-5, 6, {-7}}}},
        {"the ends of 32 bits", "2147483647,-2147483648,+0002147483647\n", {{2147483647, -2147483648, {2147483647}}}},
        {"a line of blanks reads as an empty one", "  \r\n1,2\n", {{0, 0, {}}, {1, 2, {}}}},
        {"upstream ids of blanks are dropped as empty ones", "1,11,101, ,102, \n2,12,\t \r\n3,13, ,,103\n",
         {{1, 11, {101, 102}}, {2, 12, {}}, {3, 13, {103}}}},
        {"a spreadsheet's empty row holds nothing", ",,,,\r\n , ,\t,\n1,2\n", {{0, 0, {}}, {0, 0, {}}, {1, 2, {}}}},
    };
    test_support::Scratch_directory directory;
    for (const auto& item : cases) {
        const std::string path = directory / "list.csv";
        // The same path is rewritten for each case. The header ends in a carriage return that must
        // not reach the header fields, while the blanks around gauge must be kept.
        test_support::write_file(path, "idx, gauge ,upstream\r\n" + item.text);
        // Capture starts before construction, so any message raised while reading or while asking
        // for the header would show up.
        test_support::Message_capture capture;
        Upstream_stations_file_reader reader(path, true);
        EXPECT_EQ(rows_of(reader), item.rows) << item.name;
        EXPECT_EQ(reader.getheaderinfo(), (std::vector<std::string>{"idx", " gauge ", "upstream"})) << item.name;
        EXPECT_TRUE(capture.messages().empty()) << item.name;
    }
}

// A field that is not wholly a 32-bit whole number would be read as another
// id and sum the wrong reaches: it fails the reading, naming the file, the
// line and the field; nothing is reported on the side. The header's fields
// are not numbers and need not be.
TEST(Upstream_stations_file_reader, FieldThatIsNotAWholeNumberFails)
{
    struct Case {
        std::string text;  // after the header line
        std::string line_number;
        std::string field;  // as the message quotes it
    };
    // 301 bytes in all; the expected message quotes only the first 200 of them, then the full
    // length.
    const std::string long_field = "1" + std::string(300, 'x');
    const Case cases[] = {
        {"1,11,1O49503\n", "2", "1O49503"},
        {"1,11,101\n2,12a,102\n", "3", "12a"},
        {"1,11,101\r\n\r\n1,gauge,102\n", "4", "gauge"},
        {"1,11,4294967297\n", "2", "4294967297"},
        {"1,11,2147483648\n", "2", "2147483648"},
        {"-2147483649,11\n", "2", "-2147483649"},
        {"1,11,99999999999999999999999\n", "2", "99999999999999999999999"},
        {"1,11,10 1\n", "2", "10 1"},
        {"1,11,+\n", "2", "+"},
        {"1,11,1.5\n", "2", "1.5"},
        {"1,11," + long_field + "\n", "2", std::string(1, '1') + std::string(199, 'x') + "... (cut, 301 bytes in all)"},
    };
    test_support::Scratch_directory directory;
    const std::string path = directory / "upstream_abrfc.csv";
    for (const auto& item : cases) {
        // Only the first 40 characters name the case, which keeps the long field out of the trace.
        SCOPED_TRACE(item.text.substr(0, 40));
        test_support::write_file(path, "idx, gauge ,upstream\n" + item.text);
        test_support::Message_capture capture;
        test_support::expect_failure([&] { Upstream_stations_file_reader reader(path, true); },
                                     "Line " + item.line_number + " of upstream station list " + path +
                                         " holds the field \"" + item.field + "\", which is not a 32-bit whole number");
        EXPECT_TRUE(capture.messages().empty());
    }
}

// The first two fields are read by their places: dropped as an empty
// upstream id is, an empty or blank one would shift the fields after it and
// sum reaches into the wrong gauge. Such a line fails the reading, naming
// the file, the line and the field, while its twin with 0 in that field
// reads as it says.
TEST(Upstream_stations_file_reader, EmptyFirstOrSecondFieldFails)
{
    struct Case {
        std::string line;
        std::string field;  // as the message names it
        std::string twin;
        Row twin_row;
    };
    // The message names the field by place and by role, as these strings spell out.
    const std::string row_number = "1 (the row number)";
    const std::string gauge = "2 (the gauge's station id)";
    // These lines hold other values, so an empty first or second field is refused instead of
    // reading as zero. In the last case, the trailing comma leaves the gauge empty, while its twin
    // "1,0", with no upstream ids, reads.
    const Case cases[] = {
        {"1, ,11,101", gauge, "1,0,11,101", {1, 0, {11, 101}}},
        {"1,,11,101", gauge, "1,0,11,101", {1, 0, {11, 101}}},
        {",12,103", row_number, "0,12,103", {0, 12, {103}}},
        {" ,12,103", row_number, "0,12,103", {0, 12, {103}}},
        {"\t,12,103\r", row_number, "\t0,12,103\r", {0, 12, {103}}},
        {", ,103", row_number, "0,0,103", {0, 0, {103}}},
        {"1,", gauge, "1,0", {1, 0, {}}},
    };
    test_support::Scratch_directory directory;
    const std::string path = directory / "upstream_abrfc.csv";
    for (const auto& item : cases) {
        SCOPED_TRACE(item.line);
        test_support::Message_capture capture;
        test_support::write_file(path, "idx,gauge,upstream\n1,11,101\n" + item.line + "\n");
        test_support::expect_failure([&] { Upstream_stations_file_reader reader(path, true); },
                                     "Line 3 of upstream station list " + path + " has an empty or blank field " +
                                         item.field + "; only fields from the third on may be left empty");
        // The twin reuses the path and the same capture, so neither the failed reading nor this
        // one may report anything.
        test_support::write_file(path, "idx,gauge,upstream\n1,11,101\n" + item.twin + "\n");
        Upstream_stations_file_reader reader(path, true);
        EXPECT_EQ(rows_of(reader), (std::vector<Row>{{1, 11, {101}}, item.twin_row}));
        EXPECT_TRUE(capture.messages().empty());
    }
}

// Spreadsheets save CSV files with a byte-order mark before the first line.
TEST(Upstream_stations_file_reader, ByteOrderMarkIsSkipped)
{
    test_support::Scratch_directory directory;
    const std::string path = directory / "list.csv";
    // The mark must not end up in the first header field, which has to read as idx.
    test_support::write_file(path, "\xEF\xBB\xBFidx,gauge,upstream\r\n1,11,101\r\n");
    Upstream_stations_file_reader with_header(path, true);
    EXPECT_EQ(with_header.getheaderinfo(), (std::vector<std::string>{"idx", "gauge", "upstream"}));
    EXPECT_EQ(rows_of(with_header), (std::vector<Row>{{1, 11, {101}}}));

    // Without a header, the mark sits right before the first data field, which must still read as
    // 1.
    test_support::write_file(path, "\xEF\xBB\xBF" "1,11,101\n");
    Upstream_stations_file_reader without_header(path, false);
    EXPECT_EQ(rows_of(without_header), (std::vector<Row>{{1, 11, {101}}}));
}

TEST(Upstream_stations_file_reader, WithoutHeaderTheFirstLineIsData)
{
    test_support::Scratch_directory directory;
    const std::string path = directory / "list.csv";
    test_support::write_file(path, "1,2,3\n4,5\n");
    test_support::Message_capture capture;
    Upstream_stations_file_reader reader(path, false);
    EXPECT_EQ(rows_of(reader), (std::vector<Row>{{1, 2, {3}}, {4, 5, {}}}));
    EXPECT_TRUE(reader.getheaderinfo().empty());
    // Exactly one message is captured across construction and the header query.
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(capture.messages()[0].body, "File defined as having no header, returning empty vector");
}

// A list that cannot be read whole would leave its gauges at the fill value
// for good, so reading it fails with the system's reason.
TEST(Upstream_stations_file_reader, ListThatCannotBeReadFails)
{
    test_support::Scratch_directory directory;
    const std::string absent = directory / "absent.csv";
    const std::string dangling = directory / "dangling.csv";
    const std::string folder = directory / "folder.csv";
    // The link points at a file that is never created, so opening it fails just as it does for an
    // absent file.
    std::filesystem::create_symlink(directory / "gone.csv", dangling);
    // A directory gets past opening and fails at reading, so its message differs from the other
    // two.
    std::filesystem::create_directory(folder);
    struct Case {
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {absent, "Couldn't open file " + absent + "\nNo such file or directory"},
        {dangling, "Couldn't open file " + dangling + "\nNo such file or directory"},
        {folder, "Couldn't read file " + folder + "\nIs a directory"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.path);
        test_support::Message_capture capture;
        // The failure is caught directly here so that both the message body, with the system's
        // reason on its second line, and the error flag can be checked.
        try {
            Upstream_stations_file_reader reader(item.path, true);
            ADD_FAILURE() << "read without failing";
        } catch (const User_message& failure) {
            EXPECT_EQ(failure.get_message_body(), item.message);
            EXPECT_TRUE(failure.error());
        }
        EXPECT_TRUE(capture.messages().empty());
    }
}

TEST(Upstream_stations_file_reader, SplitlineCleansTheLineItself)
{
    test_support::Scratch_directory directory;
    test_support::write_file(directory / "list.csv", "");
    // An empty file read with a header expected constructs without failing; the reader is needed
    // only to call splitline.
    Upstream_stations_file_reader reader(directory / "list.csv", true);
    // The tab and carriage return are removed from the caller's string itself. The empty field
    // between the two semicolons is dropped from the result but stays in the cleaned line.
    std::string line = "a;\tb;;c\r";
    EXPECT_EQ(reader.splitline(line, ';'), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(line, "a;b;;c");
}
