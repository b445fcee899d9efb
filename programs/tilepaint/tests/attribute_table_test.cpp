/*
 * Checks the attribute table reader Attributes_parser, the raw Dbf_reader beneath it, its pairing
 * with Shp_reader by record number, and Prj_reader's choice of datum. Each test builds table or
 * shapefile bytes with the shapefile_test helpers in a scratch directory, often damages some
 * bytes, writes them and reads them back. Failures are caught by thrown_by, and both the message
 * body and the trace of function names are compared, so a change to the wording or to where an
 * error is raised shows up here.
 */
#include "programs/tilepaint/attributes_parser.h"
#include "programs/tilepaint/dbf_reader.h"
#include "programs/tilepaint/prj_reader.h"
#include "programs/tilepaint/shp_reader.h"

#include "test_support/failure.h"
#include "programs/tilepaint/tests/shapefile_writer.h"
#include "test_support/program_test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

using namespace shapefile_test;
using test_support::thrown_by;

namespace {

using Texts = std::vector<std::string>;

// Each test gets its own scratch directory and a table path inside it.
class Attribute_table_test : public testing::Test {
protected:
    test_support::Scratch_directory scratch;
    std::string dbf = scratch / "table.dbf";
};

TEST_F(Attribute_table_test, ValuesAreTrimmedTextsAndColumnsKeepTheirTypes)
{
    const std::vector<Column> columns{{"STATION", 'N', 10, 0}, {"NAME", 'C', 12, 0}, {"FLOW", 'N', 10, 2},
                                      {"WHEN", 'D', 8, 0},     {"OK", 'L', 1, 0},    {"RATE", 'F', 8, 0},
                                      {"COUNT", 'I', 4, 0},    {"SERIAL", '+', 4, 0}, {"AREA", 'O', 8, 0}};
    // The second row is blank in every column.
    Bytes bytes = dbf_bytes(columns, {{{"101", "Big  River", "12.50", "20240101", "T", "1.5", "7", "8", "9"}},
                                      {{"", "", "", "", "", "", "", "", ""}}});
    // A NAME padded with NUL bytes instead of blanks loses them.
    const std::size_t second_name = bytes.size() - 1 - (60 - 1 - 10);
    // Ten bytes of that NAME field become NUL, and its first two then hold "No".
    for (std::size_t i = 2; i < 12; ++i) bytes[second_name + i] = '\0';
    bytes[second_name] = 'N';
    bytes[second_name + 1] = 'o';
    write_bytes(dbf, bytes);

    Attributes_parser parser(dbf);
    EXPECT_EQ(parser.get_table_column_names(),
              (Texts{"STATION", "NAME", "FLOW", "WHEN", "OK", "RATE", "COUNT", "SERIAL", "AREA"}));
    EXPECT_EQ(parser.get_table_column_types(),
              (std::vector<Layers::Field_type>{Layers::integer_field, Layers::text_field, Layers::double_field,
                                               Layers::date_field, Layers::logical_field, Layers::float_field,
                                               Layers::integer_field, Layers::integer_field, Layers::double_field}));
    EXPECT_EQ(parser.get_table_column_lengths(), (std::vector<unsigned long>{10, 12, 10, 8, 1, 8, 4, 4, 8}));
    EXPECT_EQ(parser.get_next_shape_attributes(), (Texts{"101", "Big  River", "12.50", "20240101", "T", "1.5", "7", "8", "9"}));
    // Blank fields come back as empty texts, and the NUL-padded NAME as just "No".
    EXPECT_EQ(parser.get_next_shape_attributes(), (Texts{"", "No", "", "", "", "", "", "", ""}));
    // Past the last row the parser returns an empty list.
    EXPECT_TRUE(parser.get_next_shape_attributes().empty());
    // Column indexes count from 0, and name lookup is case-sensitive, as the next call shows.
    EXPECT_EQ(parser.get_column_index("FLOW"), 2u);
    const auto other_case = thrown_by([&] { parser.get_column_index("flow"); });
    EXPECT_EQ(other_case.body, "Attribute flow not found\nFile \"" + dbf + "\"");
    // Only the throwing function's name is in the trace.
    EXPECT_EQ(other_case.trace, Texts{"Attributes_parser::get_column_index"});
}

TEST_F(Attribute_table_test, DeletedRowsKeepTheNumberingOfTheShapes)
{
    Shapefile file;
    file.columns = {{"STATION", 'N', 10, 0}};
    // Five one-segment lines stepping a degree east from -100, with stations 100 to 104; the third
    // argument marks rows 1 and 3 as deleted, as the expectation below shows.
    for (int i = 0; i < 5; ++i)
        file.add(polyline({{{-100.0 + i, 40}, {-99.5 + i, 40.5}}}), {std::to_string(100 + i)}, i % 2 == 1);
    const std::string base = scratch / "reaches";
    write_shapefile(base, file);

    // The raw reader still counts deleted rows, all five.
    Dbf_reader raw(base + ".dbf");
    int raw_records = 0;
    for (auto record = raw.get_next_shape_attributes(); !record.empty(); record = raw.get_next_shape_attributes())
        ++raw_records;
    EXPECT_EQ(raw_records, 5);

    // Each live row is read with the shape of its own table position.
    Attributes_parser parser(base + ".dbf");
    Shp_reader shapes(base + ".shp", base + ".shx");
    std::vector<std::pair<std::string, double>> station_and_west;
    Texts values;
    while (parser.get_next_shape_attributes(values)) {
        // The parser's record number is the table position, not a count of live rows, so it picks
        // the right shape from the index even after skipped rows.
        const auto lines = shp_to_lines(shapes.get_shape_representation(static_cast<unsigned>(parser.get_record_number())));
        station_and_west.emplace_back(values[0], lines[0][0].get_longitude().get_degrees());
    }
    // Rows 101 and 103 are skipped, and each kept station pairs with its own longitude.
    EXPECT_EQ(station_and_west, (std::vector<std::pair<std::string, double>>{{"100", -100}, {"102", -98}, {"104", -96}}));
}

TEST_F(Attribute_table_test, TheTableEndsWhereTheFileEnds)
{
    const std::vector<Column> columns{{"ID", 'C', 3, 0}};
    const std::vector<Row> rows{{{"a"}}, {{"b"}}};
    // The same outcome is expected with and without the end-of-file marker.
    for (const bool marker : {true, false}) {
        Bytes bytes = dbf_bytes(columns, rows, marker);
        bytes.push_back('x');  // an incomplete record after the last
        write_bytes(dbf, bytes);
        Attributes_parser parser(dbf);
        EXPECT_EQ(parser.get_next_shape_attributes(), Texts{"a"});
        EXPECT_EQ(parser.get_next_shape_attributes(), Texts{"b"});
        EXPECT_TRUE(parser.get_next_shape_attributes().empty());
        // A further call stays empty rather than failing.
        EXPECT_TRUE(parser.get_next_shape_attributes().empty());
    }
}

TEST_F(Attribute_table_test, HeadersWithoutColumnsOrTerminator)
{
    // Header lengths from 12 to 32 hold no columns; the record is its flag.
    for (const std::uint16_t length : {12, 32}) {
        // An all-zero header whose header length is set at byte 8 and record length 1 at byte 10,
        // so the one record is only the deletion flag byte pushed after it.
        Bytes bytes(length, 0);
        put_le16(bytes, 8, length);
        put_le16(bytes, 10, 1);
        bytes.push_back(' ');
        write_bytes(dbf, bytes);
        Attributes_parser parser(dbf);
        EXPECT_TRUE(parser.get_table_column_names().empty());
        // A row of no columns reads as an empty list.
        EXPECT_EQ(parser.get_next_shape_attributes(), Texts{});
    }
    // Without the terminator the columns end at the header length.
    Bytes bytes = dbf_bytes({{"A", 'C', 2, 0}, {"B", 'C', 2, 0}}, {{{"x", "y"}}});
    // Byte 96 follows the 32-byte header and two 32-byte descriptors, where the terminator lies;
    // the header length is then set to 96 as well.
    bytes.erase(bytes.begin() + 96);
    put_le16(bytes, 8, 96);
    write_bytes(dbf, bytes);
    Attributes_parser parser(dbf);
    EXPECT_EQ(parser.get_next_shape_attributes(), (Texts{"x", "y"}));
}

TEST_F(Attribute_table_test, DamagedTablesAreRefused)
{
    // Records are 1 + 10 + 4 = 15 bytes and the header 32 + 2 × 32 + 1 = 97, the numbers the
    // messages below expect.
    const std::vector<Column> columns{{"STATION", 'N', 10, 0}, {"ORDER", 'N', 4, 0}};
    const std::vector<Row> rows{{{"1", "2"}}};
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        std::string body;
        Texts trace;
    };
    // Header faults carry Dbf_reader's trace; descriptor and length faults carry the parser's.
    const Texts parser_trace{"Attributes_parser::Attributes_parser"};
    const Texts header_trace{"Dbf_reader::Dbf_reader", "Dbf_reader::process_header"};
    // Byte 32 + 32 + 11 is the type letter of the second descriptor; copying "STATION" to byte 64
    // gives that descriptor the first one's name.
    const Case cases[] = {
        {"header length 11", [](Bytes& b) { put_le16(b, 8, 11); },
         "Invalid header size of \"11\" bytes found in \"" + dbf + "\"", header_trace},
        {"shorter than 12 bytes", [](Bytes& b) { b.resize(11); },
         "Unable to read from file \"" + dbf + "\"\nThe file holds 11 bytes, fewer than the 12 of a table header",
         header_trace},
        {"shorter than its header", [](Bytes& b) { b.resize(80); },
         "Unable to read from file \"" + dbf + "\"\nThe file holds 80 bytes, fewer than the 97 of its header",
         header_trace},
        {"unknown type", [](Bytes& b) { b[32 + 32 + 11] = 'X'; }, "Unknown field type \"X\" found in dbf",
         {"Attributes_parser::Attributes_parser", "Attributes_parser::parse_field_descriptor"}},
        {"control byte as type", [](Bytes& b) { b[32 + 32 + 11] = '\x1b'; },
         "Unknown field type \"\\x1b\" found in dbf",
         {"Attributes_parser::Attributes_parser", "Attributes_parser::parse_field_descriptor"}},
        {"record length not the sum", [](Bytes& b) { put_le16(b, 10, 14); },
         "Dbf header indicates record length of 14 bytes, but the sum of each field length is 15 bytes", parser_trace},
        {"duplicate names", [](Bytes& b) { std::copy_n("STATION\0\0\0", 11, &b[64]); },
         "Dbf header contains duplicate column names", parser_trace},
        {"descriptor past the header",
         [](Bytes& b) {
             b[96] = 'Z';  // no terminator where the header ends ...
             put_le16(b, 8, 96 + 20);  // ... and a header that stops 20 bytes into a third descriptor
             b.resize(200, ' ');
         },
         "Dbf header of 116 bytes ends inside the descriptor of column 3, which needs 32 bytes from byte 96",
         parser_trace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = dbf_bytes(columns, rows);
        c.damage(bytes);
        write_bytes(dbf, bytes);
        const auto failure = thrown_by([&] { Attributes_parser parser(dbf); });
        EXPECT_EQ(failure.body, c.body);
        EXPECT_EQ(failure.trace, c.trace);
    }
    // A missing file is reported with the system's description of ENOENT, traced from Dbf_reader's
    // constructor only.
    const auto missing = thrown_by([&] { Attributes_parser parser(scratch / "none.dbf"); });
    EXPECT_EQ(missing.body,
              "Unable to open file \"" + (scratch / "none.dbf") + "\"\n" + error_number_description(ENOENT));
    EXPECT_EQ(missing.trace, Texts{"Dbf_reader::Dbf_reader"});
}

TEST_F(Attribute_table_test, ColumnNamesAreExactUpToTheirFirstNul)
{
    Bytes bytes = dbf_bytes({{"GAUGE", 'C', 4, 0}}, {{{"x"}}});
    // Only a NUL ends a column name, so blank padding stays part of it.
    std::copy_n("GAUGE  ", 7, &bytes[32]);  // padded with blanks, not NULs
    write_bytes(dbf, bytes);
    Attributes_parser parser(dbf);
    EXPECT_EQ(parser.get_column_index("GAUGE  "), 0u);
    EXPECT_EQ(thrown_by([&] { parser.get_column_index("GAUGE"); }).body,
              "Attribute GAUGE not found\nFile \"" + dbf + "\"");
}

TEST_F(Attribute_table_test, ProjectionDatums)
{
    const std::string prj = scratch / "r.prj";
    // A missing projection file is not an error: the datum reads as WGS84 and file_exists is
    // false.
    const Prj_reader missing(prj);
    EXPECT_EQ(missing.get_datum(), "WGS84");
    EXPECT_FALSE(missing.file_exists());

    struct Case {
        const char* what;
        std::string text;
        std::string datum;  // empty: refused with the body
        std::string body;
    };
    // A refusal names the file, and the datum it names, so that a user with
    // many shapefiles can tell which one to mend.
    const std::string unrecognized = "Error: Unrecognized datum found in .prj file.\nThe file \"" + prj +
                                     "\" names the datum ";
    const std::string malformed =
        "Error: .prj file is malformed.\nThe datum name in \"" + prj + "\" has no closing double quote";
    const std::string not_found =
        "Error: Datum not found in .prj file.\nThe file \"" + prj + "\" holds no \"DATUM\"";
    // A 300-byte name, of which the message quotes the first 200 and notes the cut.
    const std::string long_name(300, 'D');
    // The cases cover recognized datums, names the reader refuses, a DATUM keyword without a
    // closed quoted name, and text with no upper-case DATUM at all; control bytes in a quoted name
    // are shown as \x escapes.
    const Case cases[] = {
        {"WGS 1984", wgs84_prj, "WGS84", ""},
        {"NAD 1983 on a later line without line feed",
         "PROJCS[\"x\",\nGEOGCS[\"GCS_North_American_1983\",DATUM[\"D_North_American_1983\",SPHEROID[]]]", "NAD83", ""},
        {"only the first DATUM decides", "DATUM[\"D_WGS_1984\"] DATUM[\"D_Unknown\"]\nDATUM[\"D_Other\"]", "WGS84", ""},
        {"NAD 1927", "GEOGCS[\"GCS_North_American_1927\",DATUM[\"D_North_American_1927\",SPHEROID[]]]", "",
         unrecognized + "\"D_North_American_1927\""},
        {"an empty datum name", "DATUM[\"\"]", "", unrecognized + "\"\""},
        {"control bytes in the name", "DATUM[\"D_\x1b[2J\r\"]", "", unrecognized + "\"D_\\x1b[2J\\x0d\""},
        {"a datum name too long to quote whole", "DATUM[\"" + long_name + "\"]", "",
         unrecognized + "\"" + long_name.substr(0, 200) + "... (cut, 300 bytes in all)\""},
        {"lower-case datum is no datum", "datum[\"D_WGS_1984\"]", "", not_found},
        {"name without closing quote", "GEOGCS[\"x\",DATUM[\"D_WGS_1984", "", malformed},
        {"DATUM at the end of the line", "GEOGCS[\"x\",DATUM\nD_WGS_1984\"", "", malformed},
        {"DATUM and bracket at the end", "GEOGCS[\"x\",DATUM[", "", malformed},
        {"empty file", "", "", not_found},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test_support::write_file(prj, c.text);
        std::string datum;
        // datum is set only when no error is thrown.
        const auto failure = thrown_by([&] { datum = Prj_reader(prj).get_datum(); });
        if (c.datum.empty()) {
            EXPECT_EQ(failure.body, c.body);
            // Every refusal comes from Prj_reader's constructor, not from get_datum.
            EXPECT_EQ(failure.trace, Texts{"Prj_reader::Prj_reader"});
        } else {
            EXPECT_FALSE(failure.thrown) << failure.body;
            EXPECT_EQ(datum, c.datum);
        }
    }
}

}  // namespace
