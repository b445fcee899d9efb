// Writes small Esri shapefiles (.shp, .shx, .dbf and .prj) from a table of
// shapes and attribute rows, so a test states its geometry in a few lines:
//
//     shapefile_test::Shapefile file;
//     file.columns = {{"STATION", 'N', 10}, {"ORDER", 'N', 4}};
//     file.add(shapefile_test::polyline({{{-100, 40}, {-99.5, 40.5}}}), {"101", "3"});
//     file.add(shapefile_test::polyline({{{-98, 41}, {-97, 41}}}), {"102", "1"}, true);  // deleted row
//     shapefile_test::write_shapefile(directory + "/reaches", file);
//
// The byte images are built independently of the readers under test, and
// the pieces (shp_bytes, dbf_bytes, the put_ helpers) let a test damage a
// file on purpose.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace shapefile_test {

using Bytes = std::vector<char>;
// (longitude, latitude) pairs in degrees.
using Coordinates = std::vector<std::pair<double, double>>;

inline void put_le32(Bytes& bytes, std::size_t at, std::int32_t value)
{
    for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<char>((static_cast<std::uint32_t>(value) >> (8 * i)) & 0xff);
}

inline void put_be32(Bytes& bytes, std::size_t at, std::int32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.at(at + i) = static_cast<char>((static_cast<std::uint32_t>(value) >> (8 * (3 - i))) & 0xff);
}

inline void put_le16(Bytes& bytes, std::size_t at, std::uint16_t value)
{
    bytes.at(at) = static_cast<char>(value & 0xff);
    bytes.at(at + 1) = static_cast<char>(value >> 8);
}

inline void put_le_double(Bytes& bytes, std::size_t at, double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, 8);
    for (int i = 0; i < 8; ++i) bytes.at(at + i) = static_cast<char>((bits >> (8 * i)) & 0xff);
}

inline Bytes null_shape() { return Bytes{0, 0, 0, 0}; }

inline Bytes point(double longitude, double latitude)
{
    Bytes content(20, 0);
    put_le32(content, 0, 1);
    put_le_double(content, 4, longitude);
    put_le_double(content, 12, latitude);
    return content;
}

// A polyline (3) or polygon (5) content: one part per coordinate list.
inline Bytes multipart(int shape_type, const std::vector<Coordinates>& parts)
{
    std::size_t points = 0;
    double box[4] = {0, 0, 0, 0};
    bool first = true;
    for (const Coordinates& part : parts) {
        for (const auto& [x, y] : part) {
            if (first || x < box[0]) box[0] = x;
            if (first || y < box[1]) box[1] = y;
            if (first || x > box[2]) box[2] = x;
            if (first || y > box[3]) box[3] = y;
            first = false;
        }
        points += part.size();
    }
    Bytes content(44 + 4 * parts.size() + 16 * points, 0);
    put_le32(content, 0, shape_type);
    for (int i = 0; i < 4; ++i) put_le_double(content, 4 + 8 * i, box[i]);
    put_le32(content, 36, static_cast<std::int32_t>(parts.size()));
    put_le32(content, 40, static_cast<std::int32_t>(points));
    std::size_t index_at = 44;
    std::size_t point_at = 44 + 4 * parts.size();
    std::int32_t start = 0;
    for (const Coordinates& part : parts) {
        put_le32(content, index_at, start);
        index_at += 4;
        for (const auto& [x, y] : part) {
            put_le_double(content, point_at, x);
            put_le_double(content, point_at + 8, y);
            point_at += 16;
        }
        start += static_cast<std::int32_t>(part.size());
    }
    return content;
}

inline Bytes polyline(const std::vector<Coordinates>& parts) { return multipart(3, parts); }
inline Bytes polygon(const std::vector<Coordinates>& rings) { return multipart(5, rings); }

// A closed square ring, for polygon fixtures.
inline Coordinates square(double west, double south, double side)
{
    return {{west, south}, {west, south + side}, {west + side, south + side}, {west + side, south}, {west, south}};
}

struct Column {
    std::string name;
    char type = 'C';
    int length = 10;
    int decimals = 0;
};

struct Row {
    std::vector<std::string> values;
    bool deleted = false;
};

const char* const wgs84_prj =
    "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],"
    "PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]";

struct Shapefile {
    int shape_type = 3;
    std::vector<Bytes> contents;
    std::vector<Column> columns{{"ID", 'N', 10, 0}};
    std::vector<Row> rows;
    // Written as the .prj file; none is written when empty.
    std::string prj = wgs84_prj;
    // The dBASE end-of-file marker after the last row.
    bool end_marker = true;

    void add(const Bytes& content, const std::vector<std::string>& values, bool deleted = false)
    {
        contents.push_back(content);
        rows.push_back(Row{values, deleted});
    }
};

// Main file (index false) or index file (index true) of the contents.
inline Bytes shp_bytes(int shape_type, const std::vector<Bytes>& contents, bool index = false)
{
    Bytes bytes(100, 0);
    put_be32(bytes, 0, 9994);
    put_le32(bytes, 28, 1000);
    put_le32(bytes, 32, shape_type);
    std::int64_t offset = 100;
    for (const Bytes& content : contents) {
        const auto words = static_cast<std::int32_t>(content.size() / 2);
        Bytes header(8, 0);
        if (index) {
            put_be32(header, 0, static_cast<std::int32_t>(offset / 2));
        } else {
            put_be32(header, 0, static_cast<std::int32_t>(&content - contents.data() + 1));
        }
        put_be32(header, 4, words);
        bytes.insert(bytes.end(), header.begin(), header.end());
        if (!index) bytes.insert(bytes.end(), content.begin(), content.end());
        offset += 8 + static_cast<std::int64_t>(content.size());
    }
    put_be32(bytes, 24, static_cast<std::int32_t>(bytes.size() / 2));
    return bytes;
}

inline Bytes dbf_bytes(const std::vector<Column>& columns, const std::vector<Row>& rows, bool end_marker = true)
{
    const std::size_t header_length = 32 + 32 * columns.size() + 1;
    std::size_t record_length = 1;
    for (const Column& column : columns) record_length += static_cast<std::size_t>(column.length);
    Bytes bytes(header_length, 0);
    bytes[0] = 0x03;
    bytes[1] = 126;
    bytes[2] = 1;
    bytes[3] = 1;
    put_le32(bytes, 4, static_cast<std::int32_t>(rows.size()));
    put_le16(bytes, 8, static_cast<std::uint16_t>(header_length));
    put_le16(bytes, 10, static_cast<std::uint16_t>(record_length));
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const std::size_t at = 32 + 32 * c;
        std::memcpy(&bytes[at], columns[c].name.data(), std::min<std::size_t>(columns[c].name.size(), 11));
        bytes[at + 11] = columns[c].type;
        bytes[at + 16] = static_cast<char>(columns[c].length);
        bytes[at + 17] = static_cast<char>(columns[c].decimals);
    }
    bytes[header_length - 1] = 0x0D;
    for (const Row& row : rows) {
        if (row.values.size() != columns.size()) throw std::logic_error("row and columns differ in number");
        bytes.push_back(row.deleted ? '*' : ' ');
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const auto width = static_cast<std::size_t>(columns[c].length);
            std::string value = row.values[c].substr(0, width);
            const bool numeric = columns[c].type == 'N' || columns[c].type == 'F';
            const std::string padding(width - value.size(), ' ');
            value = numeric ? padding + value : value + padding;
            bytes.insert(bytes.end(), value.begin(), value.end());
        }
    }
    if (end_marker) bytes.push_back(0x1A);
    return bytes;
}

inline void write_bytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) throw std::runtime_error("Unable to write " + path);
}

// Writes base + ".shp", ".shx", ".dbf" and, unless file.prj is empty, ".prj".
inline void write_shapefile(const std::string& base, const Shapefile& file)
{
    write_bytes(base + ".shp", shp_bytes(file.shape_type, file.contents));
    write_bytes(base + ".shx", shp_bytes(file.shape_type, file.contents, true));
    write_bytes(base + ".dbf", dbf_bytes(file.columns, file.rows, file.end_marker));
    if (!file.prj.empty()) write_bytes(base + ".prj", Bytes(file.prj.begin(), file.prj.end()));
}

}  // namespace shapefile_test
