/*
 * Tests reading records from .shp files, with or without the .shx index, and the decoders that
 * turn record contents into lines, polygon objects and points. Fixtures come from the test
 * shapefile writer, sometimes as raw bytes that a case damages at known offsets before writing
 * them out. Reading in file order moves a stream from record to record. Reading by number goes
 * through the index when the index holds whole entries; otherwise it counts records on from the
 * current position. Failures are checked by their full message and the trace of functions they
 * passed through.
 */
#include "programs/tilepaint/shp_reader.h"

#include "test_support/program_test_support.h"
#include "programs/tilepaint/byte_order.h"
#include "programs/tilepaint/tests/message_expectations.h"
#include "programs/tilepaint/tests/shapefile_writer.h"
#include "test_support/program_test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <functional>
#include <limits>

using namespace shapefile_test;
using tilepaint_test::occurrences;
using test_support::thrown_by;

using test_support::Captured_reports;

namespace {

// Turns a decoded line back into longitude, latitude pairs, so it can be compared with the
// Coordinates that wrote it.
std::vector<std::pair<double, double>> coordinates_of(const Geometry::Polyline& line)
{
    std::vector<std::pair<double, double>> result;
    for (int i = 0; i < line.size(); ++i)
        result.emplace_back(line[i].get_longitude().get_degrees(), line[i].get_latitude().get_degrees());
    return result;
}

// The same for a polygon ring, whose size is cast to int for the loop.
std::vector<std::pair<double, double>> coordinates_of(const Geometry::Polygon& ring)
{
    std::vector<std::pair<double, double>> result;
    for (int i = 0; i < static_cast<int>(ring.size()); ++i)
        result.emplace_back(ring[i].get_longitude().get_degrees(), ring[i].get_latitude().get_degrees());
    return result;
}

// All values are exact binary fractions, so the == comparisons below do not depend on rounding.
const Coordinates first_part{{-100.5, 40.25}, {-100.25, 40.5}, {-100, 40.75}};
const Coordinates second_part{{-99, 41}, {-98.75, 41.125}};
const Coordinates third_part{{-97, 42}, {-96, 43}};

class Shp_reader_test : public testing::Test {
protected:
    test_support::Scratch_directory scratch;
    std::string base = scratch / "reaches";

    // Three records: first_part and second_part in record 0, third_part in record 1 and
    // second_part again in record 2, each with a default ID value.
    void write_lines()
    {
        Shapefile file;
        file.add(polyline({first_part, second_part}), {"1"});
        file.add(polyline({third_part}), {"2"});
        file.add(polyline({second_part}), {"3"});
        write_shapefile(base, file);
    }
};

TEST_F(Shp_reader_test, LinesReadBackExactlyInFileOrderAndByNumber)
{
    write_lines();
    Shp_reader in_order(base + ".shp");
    EXPECT_EQ(in_order.get_shape_type(), 3);
    // Record 0 holds two parts, which decode as two lines in file order.
    const auto lines = shp_to_lines(in_order.get_next_shape_representation());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(coordinates_of(lines[0]), first_part);
    EXPECT_EQ(coordinates_of(lines[1]), second_part);
    EXPECT_EQ(coordinates_of(shp_to_lines(in_order.get_next_shape_representation())[0]), third_part);
    // Record 2 is the last; after it every read returns empty content instead of failing.
    EXPECT_FALSE(in_order.get_next_shape_representation().empty());
    EXPECT_TRUE(in_order.get_next_shape_representation().empty());
    EXPECT_TRUE(in_order.get_next_shape_representation().empty());

    Shp_reader by_number(base + ".shp", base + ".shx");
    // Through the index, numbers are absolute, so record 2 can be read first and record 0 after
    // it.
    EXPECT_EQ(coordinates_of(shp_to_lines(by_number.get_shape_representation(2))[0]), second_part);
    EXPECT_EQ(coordinates_of(shp_to_lines(by_number.get_shape_representation(0))[1]), second_part);
    // The stream stands behind record 0, so the next in file order is record 1.
    EXPECT_EQ(coordinates_of(shp_to_lines(by_number.get_next_shape_representation())[0]), third_part);
    const auto beyond = thrown_by([&] { by_number.get_shape_representation(3); });
    // Numbers run from 0 to 2, and 3 is one past the last record.
    EXPECT_EQ(beyond.body, "Invalid shape number 3 (out of 3)");
    EXPECT_EQ(beyond.trace, std::vector<std::string>{"Shp_reader::get_shape_representation"});

    // Without an index a number counts records from the current position.
    Shp_reader counting(base + ".shp");
    counting.get_next_shape_representation();
    // The stream stands behind record 0, so number 1 skips record 1 and returns record 2.
    EXPECT_EQ(coordinates_of(shp_to_lines(counting.get_shape_representation(1))[0]), second_part);
    // After record 2 the stream is at the end, so even number 0 finds nothing.
    EXPECT_TRUE(counting.get_shape_representation(0).empty());
}

TEST_F(Shp_reader_test, PolygonRingsBecomeParentAndIslandsAndPointsReadBack)
{
    Shapefile file;
    file.shape_type = 5;
    // An outer square of side 2 with two smaller squares inside; the first ring becomes the parent
    // and the other two become islands.
    file.add(polygon({square(-100, 40, 2), square(-99.5, 40.5, 0.5), square(-99, 41, 0.25)}), {"1"});
    write_shapefile(base, file);
    Shp_reader reader(base + ".shp");
    EXPECT_EQ(reader.get_shape_type(), 5);
    const Geometry::Object object = shp_to_object(reader.get_next_shape_representation());
    EXPECT_EQ(object.size(), 3u);
    EXPECT_EQ(object.number_island_polygons(), 2u);
    EXPECT_EQ(coordinates_of(object.parent()), square(-100, 40, 2));
    // begin() + 2 is the third ring, so the islands keep file order after the parent.
    EXPECT_EQ(coordinates_of(*(object.begin() + 2)), square(-99, 41, 0.25));

    Shapefile points;
    points.shape_type = 1;
    points.add(point(10.5, -20.25), {"1"});
    points.add(point(-170, 89.5), {"2"});
    write_shapefile(base, points);
    Shp_reader point_reader(base + ".shp", base + ".shx");
    EXPECT_EQ(point_reader.get_shape_type(), 1);
    // Through the index, number 1 is the second point.
    const Geometry::Point decoded = shp_to_point(point_reader.get_shape_representation(1));
    EXPECT_EQ(decoded.get_longitude().get_degrees(), -170);
    EXPECT_EQ(decoded.get_latitude().get_degrees(), 89.5);
}

TEST_F(Shp_reader_test, HeaderOnlyFileHasNoRecords)
{
    // Each file holds only its 100-byte header.
    write_bytes(base + ".shp", shp_bytes(3, {}));
    write_bytes(base + ".shx", shp_bytes(3, {}, true));
    Shp_reader reader(base + ".shp", base + ".shx");
    EXPECT_TRUE(reader.get_next_shape_representation().empty());
    EXPECT_TRUE(reader.get_shape_representation(0).empty());
}

TEST_F(Shp_reader_test, IndexSizes)
{
    write_lines();
    // An index for one record: a 100-byte header and one 8-byte entry, 108 bytes in all.
    const Bytes index = shp_bytes(3, {polyline({first_part})}, true);
    struct Case {
        std::size_t size;
        bool too_small;
        bool indexed;  // record numbers go through the index
    };
    // 99 bytes fall short of the header; 100 and 107 hold no whole entry, so numbers count from
    // the position; 108 holds the first entry.
    for (const Case c : {Case{99, true, false}, Case{100, false, false}, Case{107, false, false}, Case{108, false, true}}) {
        SCOPED_TRACE(c.size);
        Bytes bytes = index;
        bytes.resize(c.size, 0);
        write_bytes(base + ".shx", bytes);
        // thrown_by catches a failure anywhere inside, including in the constructor, so each size
        // is judged by whether anything was raised.
        const auto made = thrown_by([&] {
            Shp_reader reader(base + ".shp", base + ".shx");
            reader.get_next_shape_representation();
            // Through the index, record 0 is the first; counting from the
            // position it would be the second.
            const auto lines = shp_to_lines(reader.get_shape_representation(0));
            // After the first record has been read, number 0 counts on to third_part unless the
            // index supplies record 0's offset.
            EXPECT_EQ(coordinates_of(lines[0]), c.indexed ? first_part : third_part);
        });
        if (c.too_small) {
            EXPECT_EQ(made.body, "File " + base + ".shx is too small for format");
            // The size check runs while the constructor reads the offset map, before any record is
            // asked for.
            EXPECT_EQ(made.trace, (std::vector<std::string>{"Shp_reader::Shp_reader", "Shp_reader::read_offset_map"}));
        } else {
            EXPECT_FALSE(made.thrown) << made.body;
        }
    }
}

// One damage case: the change to the file bytes, the expected message with @ for the .shp path and
// # for the .shx path, and the expected trace.
struct Damage {
    const char* what;
    std::function<void(Bytes& shp, Bytes& shx)> damage;
    std::string body;  // without the path, which the test puts in
    std::vector<std::string> trace;
    bool in_file_order = false;  // read without the index
};

TEST_F(Shp_reader_test, DamagedFilesAreRefusedNamingFileAndRecord)
{
    const Bytes record0 = polyline({first_part, second_part});  // 44 + 8 + 80 = 132 bytes
    // Three parts of 2, 2 and 3 points make 44 + 12 + 112 = 168 bytes of content.
    const Bytes record1 = polyline({third_part, second_part, first_part});
    // record 1's header starts at 100 + 8 + 132 = 240, its content at 248
    const std::vector<std::string> next{"Shp_reader::get_shape_representation",
                                        "Shp_reader::get_next_shape_representation"};
    // Failures in the record header or its declared length also pass through
    // get_next_shape_length; failures in the content are raised by get_next_shape_representation
    // itself.
    const std::vector<std::string> length{"Shp_reader::get_shape_representation",
                                          "Shp_reader::get_next_shape_representation",
                                          "Shp_reader::get_next_shape_length"};
    // Size checks add 44 fixed bytes, 4 per part and 16 per point: 3 parts and 8 points need 44 +
    // 12 + 128 = 184 bytes, and 1000000000 parts with 7 points need 4000000156 bytes, a sum beyond
    // any 32-bit int that the message still states exactly.
    const std::string record = "Record 1 of shapefile \"@\" (at byte 240)";
    // Record 1's content length sits at 244, big-endian and counted in 16-bit words, so -2 reads
    // as -4 bytes and 1 as 2. Its content starts at 248 with the shape type and a 32-byte box,
    // then the part count at 248 + 36, the point count at 248 + 40 and the part starts from 248 +
    // 44, four bytes each. Its parts start at points 0, 2 and 4.
    const Damage damages[] = {
        {"content cut by the end of the file", [](Bytes& shp, Bytes&) { shp.resize(248 + 100); },
         record + " declares 168 bytes of content, but the file ends 100 bytes after its header", length},
        {"file ends inside a record header", [](Bytes& shp, Bytes&) { shp.resize(244); },
         record + " is cut short: the file ends inside its header",
         {"Shp_reader::get_next_shape_representation", "Shp_reader::get_next_shape_length"}, true},
        {"negative content length", [](Bytes& shp, Bytes&) { put_be32(shp, 244, -2); },
         record + " declares an invalid content length of -4 bytes", length},
        {"content too short for a shape type", [](Bytes& shp, Bytes&) { put_be32(shp, 244, 1); },
         record + " declares an invalid content length of 2 bytes", length},
        {"more parts than the record holds", [](Bytes& shp, Bytes&) { put_le32(shp, 248 + 36, 1000000000); },
         record + ": 1000000000 parts and 7 points need 4000000156 bytes, but the content holds 168", next},
        {"more points than the record holds", [](Bytes& shp, Bytes&) { put_le32(shp, 248 + 40, 8); },
         record + ": 3 parts and 8 points need 184 bytes, but the content holds 168", next},
        {"negative number of parts", [](Bytes& shp, Bytes&) { put_le32(shp, 248 + 36, -1); },
         record + ": the number of parts is negative (-1)", next},
        {"negative number of points", [](Bytes& shp, Bytes&) { put_le32(shp, 248 + 40, -7); },
         record + ": the number of points is negative (-7)", next},
        {"part index beyond the points", [](Bytes& shp, Bytes&) { put_le32(shp, 248 + 48, 8); },
         record + ": part 1 starts at point 8, outside the 7 points", next},
        {"negative part index", [](Bytes& shp, Bytes&) { put_le32(shp, 248 + 44, -1); },
         record + ": part 0 starts at point -1, outside the 7 points", next},
        {"part indexes out of order", [](Bytes& shp, Bytes&) { put_le32(shp, 248 + 52, 1); },
         record + ": part 2 starts at point 1, before part 1 at point 2", next},
        {"polyline content shorter than its fixed fields",
         [](Bytes& shp, Bytes&) {
             // Declares 20 words, 40 bytes, and ends the file right after them, so the length fits
             // the file but not the polyline's fixed fields.
             put_be32(shp, 244, 20);
             shp.resize(248 + 40);
         },
         record + ": a polyline or polygon content of 40 bytes is shorter than the 44 bytes before its parts", next},
        {"polygon without parts",
         [](Bytes& shp, Bytes&) {
             // Relabels the record as a polygon, type 5, with zero parts and zero points.
             put_le32(shp, 248, 5);
             put_le32(shp, 248 + 36, 0);
             put_le32(shp, 248 + 40, 0);
         },
         record + ": a polygon without parts", next},
        {"index offset beyond the main file", [](Bytes&, Bytes& shx) { put_be32(shx, 108, 1000); },
         "Index file \"#\" places record 1 at byte 2000, outside the records of shapefile \"@\" (416 bytes)",
         {"Shp_reader::get_shape_representation"}},
        {"index offset eight bytes short of the end", [](Bytes&, Bytes& shx) { put_be32(shx, 108, 206); },
         "Index file \"#\" places record 1 at byte 412, outside the records of shapefile \"@\" (416 bytes)",
         {"Shp_reader::get_shape_representation"}},
        {"index offset negative", [](Bytes&, Bytes& shx) { put_be32(shx, 108, -1); },
         "Index file \"#\" places record 1 at byte -2, outside the records of shapefile \"@\" (416 bytes)",
         {"Shp_reader::get_shape_representation"}},
        {"index offset inside the main header", [](Bytes&, Bytes& shx) { put_be32(shx, 108, 10); },
         "Index file \"#\" places record 1 at byte 20, outside the records of shapefile \"@\" (416 bytes)",
         {"Shp_reader::get_shape_representation"}},
    };
    // Every case starts from an undamaged pair of files, so no damage carries into the next case.
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        Bytes shp = shp_bytes(3, {record0, record1});
        Bytes shx = shp_bytes(3, {record0, record1}, true);
        // 100 + (8 + 132) + (8 + 168) = 416. Index entries sit at 100 and 108, with offsets in
        // 16-bit words, so 1000 means byte 2000 and 206 means byte 412, where an 8-byte record
        // header would run past 416.
        ASSERT_EQ(shp.size(), 416u);
        d.damage(shp, shx);
        write_bytes(base + ".shp", shp);
        write_bytes(base + ".shx", shx);
        Shp_reader reader(base + ".shp", base + ".shx");
        // No damage touches record 0, so it still reads, and this read leaves the stream behind it
        // for the case read in file order.
        EXPECT_FALSE(reader.get_shape_representation(0).empty());
        const auto failure = thrown_by([&] {
            // Only the cut inside record 1's header is read in file order; the other cases fetch
            // record 1 by number through the index.
            if (d.in_file_order) {
                reader.get_next_shape_representation();
            } else {
                reader.get_shape_representation(1);
            }
        });
        std::string body = d.body;
        // Puts the real paths in place of every @ and #.
        for (auto at = body.find('@'); at != std::string::npos; at = body.find('@')) body.replace(at, 1, base + ".shp");
        for (auto at = body.find('#'); at != std::string::npos; at = body.find('#')) body.replace(at, 1, base + ".shx");
        EXPECT_EQ(failure.body, body);
        EXPECT_EQ(failure.trace, d.trace);
    }
}

TEST_F(Shp_reader_test, MissingAndShortFilesAreRefused)
{
    // The constructor fails at once when the .shp file does not exist, with the system's text for
    // ENOENT.
    const auto missing = thrown_by([&] { Shp_reader reader(base + ".shp"); });
    EXPECT_EQ(missing.body, "Unable to open file \"" + base + ".shp\"\n" + error_number_description(ENOENT));
    EXPECT_EQ(missing.trace, std::vector<std::string>{"Shp_reader::Shp_reader"});

    // Ninety-nine zero bytes, one short of a header.
    write_bytes(base + ".shp", Bytes(99, 0));
    const auto short_file = thrown_by([&] { Shp_reader reader(base + ".shp"); });
    EXPECT_EQ(short_file.body,
              "Unable to read from file \"" + base + ".shp\"\nThe file holds 99 bytes, fewer than the 100 of its header");
    EXPECT_EQ(short_file.trace, (std::vector<std::string>{"Shp_reader::Shp_reader", "Shp_reader::read_header"}));

    write_lines();
    // A missing index also fails, even though the .shp file itself reads.
    const auto no_index = thrown_by([&] { Shp_reader reader(base + ".shp", base + ".none"); });
    EXPECT_EQ(no_index.body, "Unable to open file \"" + base + ".none\"\n" + error_number_description(ENOENT));
}

TEST(Shape_decoders, RefuseOtherTypesBadGeometryAndMalformedContents)
{
    // Byte 44 is part 0's start index; 4 lies past the part's three points.
    Bytes bad_counts = polyline({first_part});
    put_le32(bad_counts, 44, 4);
    // The ring is closed but has only three points, one short of a polygon ring.
    Bytes short_ring = polygon({{{0, 0}, {1, 1}, {0, 0}}});
    struct Case {
        const char* what;
        std::function<void()> decode;
        std::string body;
        std::vector<std::string> trace;
    };
    const Case cases[] = {
        {"polygon as polyline", [] { shp_to_lines(polygon({square(0, 0, 1)})); },
         "Shape type \"5\" is not a Polyline.", {"shp_to_lines"}},
        {"null record as polyline", [] { shp_to_lines(null_shape()); }, "Shape type \"0\" is not a Polyline.",
         {"shp_to_lines"}},
        {"polyline as polygon", [] { shp_to_object(polyline({first_part})); }, "Shape type \"3\" is not a Polygon.",
         {"shp_to_object"}},
        {"polyline as point", [] { shp_to_point(polyline({first_part})); }, "Shape type \"3\" is not a Point.",
         {"shp_to_point"}},
        {"point of 28 bytes",
         [] {
             // A point record is exactly 20 bytes, so padding it to 28 is refused.
             Bytes content = point(1, 2);
             content.resize(28);
             shp_to_point(content);
         },
         "Incorrect length for point shape: \"28\"", {"shp_to_point"}},
        {"empty content", [] { shp_to_lines(Bytes{}); }, "A record content of 0 bytes holds no shape type",
         {"shp_to_lines"}},
        {"part of a single point", [] { shp_to_lines(polyline({{{1, 1}}, first_part})); },
         "Line must contain at least two points", {"shp_to_lines", "Geometry::Polyline::Polyline"}},
        {"ring of three points", [&] { shp_to_object(short_ring); },
         "Polygon requires at least four points, the first and last being the same",
         {"shp_to_object", "Geometry::Polygon::Polygon"}},
        {"part index past the points", [&] { shp_to_lines(bad_counts); },
         "Malformed polyline record: part 0 starts at point 4, outside the 3 points",
         {"shp_to_lines"}},
    };
    // When the geometry itself is refused, the trace also includes the Geometry constructor that
    // raised it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto failure = thrown_by(c.decode);
        EXPECT_EQ(failure.body, c.body);
        EXPECT_EQ(failure.trace, c.trace);
    }
    // Projected coordinates in metres are no longitudes.
    const auto metres = thrown_by([] { shp_to_lines(polyline({{{500000, 4000000}, {500100, 4000100}}})); });
    // rfind at position 0 tests for a prefix, because the message goes on past the bounds.
    EXPECT_EQ(metres.body.rfind("Longitudes must be between -180.0 and 180.0 degrees", 0), 0u) << metres.body;
    EXPECT_EQ(metres.trace.front(), "shp_to_lines");
}

// Writers leave rounding noise at the globe's edges (Natural Earth's
// countries hold 180.00000000000006): within a few float steps a coordinate
// is the bound, farther out it is refused.
TEST(Shape_decoders, CoordinatesAFewFloatStepsPastTheGlobesEdgesAreItsEdges)
{
    // Moves outward from the bound one representable double at a time, toward +infinity for
    // positive bounds and toward -infinity otherwise.
    const auto steps_beyond = [](double bound, int steps) {
        double value = bound;
        for (int i = 0; i < steps; ++i) value = std::nextafter(value, bound > 0 ? HUGE_VAL : -HUGE_VAL);
        return value;
    };
    // Two steps past 180 gives the noisy value quoted above, and one step below -90 gives the
    // other.
    ASSERT_EQ(180.00000000000006, steps_beyond(180, 2));
    ASSERT_EQ(-90.00000000000001, steps_beyond(-90, 1));

    const Coordinates noisy{{180.00000000000006, -90.00000000000001}, {179, -89}, {steps_beyond(-180, 4), 0},
                            {0, steps_beyond(90, 4)}};
    const Coordinates edges{{180, -90}, {179, -89}, {-180, 0}, {0, 90}};
    // Up to four steps out, each coordinate snaps to its bound; the points inside are unchanged.
    EXPECT_EQ(coordinates_of(shp_to_lines(polyline({noisy}))[0]), edges);
    // A ring whose first and last point carry the same noise stays closed.
    const Coordinates ring{{180.00000000000006, -90.00000000000001}, {170, -90.00000000000001}, {170, -80},
                           {180.00000000000006, -80}, {180.00000000000006, -90.00000000000001}};
    EXPECT_EQ(coordinates_of(shp_to_object(polygon({ring})).parent()),
              (Coordinates{{180, -90}, {170, -90}, {170, -80}, {180, -80}, {180, -90}}));
    // The point decoder snaps in the same way.
    const Geometry::Point corner = shp_to_point(point(-180.00000000000006, 90.00000000000001));
    EXPECT_EQ(corner.get_longitude().get_degrees(), -180);
    EXPECT_EQ(corner.get_latitude().get_degrees(), 90);

    struct Case {
        double longitude;
        double latitude;
        std::string refused;
    };
    // Five steps is already too far, so the tolerance lies between four and five steps; a
    // millionth of a degree past the bound is refused, and NaN is refused as a longitude.
    const Case beyond[] = {
        {steps_beyond(180, 5), 0, "Longitudes must be between -180.0 and 180.0 degrees"},
        {steps_beyond(-180, 5), 0, "Longitudes must be between -180.0 and 180.0 degrees"},
        {180.000001, 0, "Longitudes must be between -180.0 and 180.0 degrees"},
        {0, steps_beyond(-90, 5), "Latitudes must be between -90.0 and 90.0 degrees"},
        {0, 90.000001, "Latitudes must be between -90.0 and 90.0 degrees"},
        {std::nan(""), 0, "Longitudes must be between -180.0 and 180.0 degrees"},
    };
    for (const Case& c : beyond) {
        SCOPED_TRACE(std::to_string(c.longitude) + " " + std::to_string(c.latitude));
        const auto failure = thrown_by([&] { shp_to_lines(polyline({{{c.longitude, c.latitude}, {0, 0}}})); });
        EXPECT_EQ(failure.body.rfind(c.refused, 0), 0u) << failure.body;
    }
}

TEST(Shapefile_paths, CompanionNames)
{
    struct Case {
        std::string path;
        std::string shx;
    };
    const Case cases[] = {
        {"/maps/reaches.shp", "/maps/reaches.shx"},
        {"/maps/reaches", "/maps/reaches.shx"},
        {"/maps/reaches.SHP", "/maps/reaches.SHP.shx"},
        {".shp", ".shp.shx"},
        {"a.shp", "a.shx"},
    };
    // Only a lowercase .shp ending is replaced; any other name, an uppercase .SHP included, gets
    // .shx appended, and a bare .shp counts as a name without an extension.
    for (const Case& c : cases) EXPECT_EQ(create_shx_pathname(c.path), c.shx) << c.path;
    // The other companion names follow the same rule.
    EXPECT_EQ(create_shp_pathname(".shp"), ".shp.shp");
    EXPECT_EQ(create_dbf_pathname("r.shp"), "r.dbf");
    EXPECT_EQ(create_prj_pathname("r"), "r.prj");
}

TEST(Byte_order, BothOrdersAndTheNullPointer)
{
    const char bytes[4] = {0x01, 0x02, 0x03, 0x04};
    // true reads the bytes as little-endian and false as big-endian.
    EXPECT_EQ(Common::raw_memory_to_value<int>(bytes, true), 0x04030201);
    EXPECT_EQ(Common::raw_memory_to_value<int>(bytes, false), 0x01020304);
    char written[8] = {};
    Common::value_to_raw_memory<double>(-20.25, written, false);
    EXPECT_EQ(Common::raw_memory_to_value<double>(written, false), -20.25);
    // In big-endian order the first byte holds the sign and top exponent bits of -20.25, which
    // make 0xC0.
    EXPECT_EQ(static_cast<unsigned char>(written[0]), 0xC0u);

    Captured_reports reports;
    // A null pointer yields the type's maximum, 65535 for unsigned short, and each of the three
    // calls reports it.
    EXPECT_EQ(Common::raw_memory_to_value<int>(nullptr, true), std::numeric_limits<int>::max());
    EXPECT_EQ(Common::raw_memory_to_value<unsigned short>(nullptr, true), 65535);
    Common::value_to_raw_memory<int>(5, nullptr, true);
    EXPECT_EQ(occurrences(reports.text(), "Null pointer provided"), 3);
    // Of these reports, the one from the write names Common::value_to_raw_memory, once.
    EXPECT_EQ(occurrences(reports.text(), "Function: Common::value_to_raw_memory"), 1);
}

}  // namespace
