// Writes Esri shapefiles (.shp, .shx, .dbf and .prj) for the sample
// generators, the benchmarks and the tests:
//
//     Shapefile_writing::Shapefile_writer writer(base, 3, {{"STATION", 'N', 10}, {"ORDER", 'N', 4}});
//     writer.add(Shapefile_writing::polyline({{{-100, 40}, {-99.5, 40.5}}}), {"101", "3"});
//     writer.finish();
//
// Records go to the files as they are added, so a national network of
// millions of reaches is never held whole; the headers, which carry the
// file lengths, the bounding box and the record count, are written last.
// Record headers and index entries are big-endian, the rest little-endian.
//
// The byte images are built independently of tilepaint's readers, so the
// tests that read them back check the readers against the format, not
// against themselves.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Shapefile_writing {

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

inline std::int32_t get_le32(const Bytes& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes.at(at + i))) << (8 * i);
    return static_cast<std::int32_t>(value);
}

inline double get_le_double(const Bytes& bytes, std::size_t at)
{
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes.at(at + i))) << (8 * i);
    double value = 0;
    std::memcpy(&value, &bits, 8);
    return value;
}

// ---- Record contents, without their record headers.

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

// ---- Attribute columns and projections.

struct Column {
    std::string name;
    char type = 'C';
    int length = 10;
    int decimals = 0;
};

inline const char* const wgs84_prj =
    "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],"
    "PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]";
inline const char* const nad83_prj =
    "GEOGCS[\"GCS_North_American_1983\",DATUM[\"D_North_American_1983\",SPHEROID[\"GRS_1980\",6378137.0,"
    "298.257222101]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]";

// ---- The writer.

class Shapefile_writer {
public:
    // Writes base + ".shp", ".shx", ".dbf" and, unless prj is empty, ".prj".
    Shapefile_writer(const std::string& base, int shape_type, std::vector<Column> columns,
                     const std::string& prj = wgs84_prj)
        : Shapefile_writer(shape_type, std::move(columns))
    {
        m_shp_file.open(base + ".shp", std::ios::binary | std::ios::trunc);
        m_shx_file.open(base + ".shx", std::ios::binary | std::ios::trunc);
        m_dbf_file.open(base + ".dbf", std::ios::binary | std::ios::trunc);
        if (!m_shp_file || !m_shx_file || !m_dbf_file) throw std::runtime_error("Unable to create shapefile " + base);
        if (!prj.empty()) {
            std::ofstream prj_file(base + ".prj", std::ios::binary | std::ios::trunc);
            prj_file << prj;
            if (!prj_file) throw std::runtime_error("Unable to write " + base + ".prj");
        }
        m_shp = &m_shp_file;
        m_shx = &m_shx_file;
        m_dbf = &m_dbf_file;
        start();
    }

    // Writes into streams the caller owns, for byte images in memory; the
    // streams must allow seeking back to their start.
    Shapefile_writer(std::ostream& shp, std::ostream& shx, std::ostream& dbf, int shape_type, std::vector<Column> columns)
        : Shapefile_writer(shape_type, std::move(columns))
    {
        m_shp = &shp;
        m_shx = &shx;
        m_dbf = &dbf;
        start();
    }

    Shapefile_writer(const Shapefile_writer&) = delete;
    Shapefile_writer& operator=(const Shapefile_writer&) = delete;

    // One record: its content (null_shape, point, polyline, ...) and one
    // value per column. Numbers stand right-aligned in their column, texts
    // left-aligned, as dBASE stores them; a longer value is cut.
    void add(const Bytes& content, const std::vector<std::string>& values, bool deleted = false)
    {
        if (values.size() != m_columns.size()) throw std::logic_error("row and columns differ in number");
        widen_box(content);
        const auto words = static_cast<std::int32_t>(content.size() / 2);
        Bytes record_header(8, 0);
        put_be32(record_header, 0, static_cast<std::int32_t>(m_records + 1));
        put_be32(record_header, 4, words);
        Bytes index_entry(8, 0);
        put_be32(index_entry, 0, static_cast<std::int32_t>(m_shp_bytes / 2));
        put_be32(index_entry, 4, words);
        write(*m_shp, record_header);
        write(*m_shp, content);
        write(*m_shx, index_entry);
        m_shp_bytes += 8 + static_cast<std::int64_t>(content.size());

        std::string row(1, deleted ? '*' : ' ');
        for (std::size_t k = 0; k < m_columns.size(); ++k) {
            const auto width = static_cast<std::size_t>(m_columns[k].length);
            const std::string value = values[k].substr(0, width);
            const std::string padding(width - value.size(), ' ');
            const bool numeric = m_columns[k].type == 'N' || m_columns[k].type == 'F';
            row += numeric ? padding + value : value + padding;
        }
        m_dbf->write(row.data(), static_cast<std::streamsize>(row.size()));
        ++m_records;
    }

    // Writes the headers. Without end_marker the table ends without the
    // dBASE end-of-file byte, as some writers leave it.
    void finish(bool end_marker = true)
    {
        if (end_marker) m_dbf->put('\x1a');
        m_shp->seekp(0);
        write(*m_shp, file_header(m_shp_bytes));
        m_shx->seekp(0);
        write(*m_shx, file_header(100 + 8 * m_records));
        m_dbf->seekp(0);
        write(*m_dbf, dbf_header());
        m_shp->flush();
        m_shx->flush();
        m_dbf->flush();
        if (m_shp_file.is_open()) {
            m_shp_file.close();
            m_shx_file.close();
            m_dbf_file.close();
        }
        if (!*m_shp || !*m_shx || !*m_dbf) throw std::runtime_error("Unable to write a shapefile");
    }

private:
    Shapefile_writer(int shape_type, std::vector<Column> columns)
        : m_shape_type(shape_type), m_columns(std::move(columns))
    {
        for (const Column& column : m_columns) m_record_length += column.length;
        m_dbf_header_length = 32 + 32 * static_cast<int>(m_columns.size()) + 1;
    }

    // Room for the headers, written by finish.
    void start()
    {
        write(*m_shp, Bytes(100, 0));
        write(*m_shx, Bytes(100, 0));
        write(*m_dbf, Bytes(static_cast<std::size_t>(m_dbf_header_length), 0));
    }

    static void write(std::ostream& out, const Bytes& bytes)
    {
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    // The file's box takes in a point's position and a multipart shape's
    // own box; a null shape, or a content too short for its type, adds
    // nothing.
    void widen_box(const Bytes& content)
    {
        if (content.size() < 4) return;
        const std::int32_t type = get_le32(content, 0);
        double box[4];
        if (type == 1 && content.size() >= 20) {
            box[0] = box[2] = get_le_double(content, 4);
            box[1] = box[3] = get_le_double(content, 12);
        } else if ((type == 3 || type == 5) && content.size() >= 36) {
            for (int i = 0; i < 4; ++i) box[i] = get_le_double(content, 4 + 8 * static_cast<std::size_t>(i));
        } else {
            return;
        }
        for (int i = 0; i < 4; ++i)
            m_box[i] = !m_has_box ? box[i] : (i < 2 ? std::min(m_box[i], box[i]) : std::max(m_box[i], box[i]));
        m_has_box = true;
    }

    // The main file's header for a file of the given length; the index
    // file's header differs only in its length.
    Bytes file_header(std::int64_t bytes) const
    {
        Bytes header(100, 0);
        put_be32(header, 0, 9994);
        put_be32(header, 24, static_cast<std::int32_t>(bytes / 2));
        put_le32(header, 28, 1000);
        put_le32(header, 32, m_shape_type);
        for (int i = 0; i < 4; ++i) put_le_double(header, 36 + 8 * static_cast<std::size_t>(i), m_box[i]);
        return header;
    }

    Bytes dbf_header() const
    {
        Bytes header(static_cast<std::size_t>(m_dbf_header_length), 0);
        header[0] = 3;
        // The date of the last update, years counted from 1900; fixed, so
        // that a generator's runs repeat byte for byte.
        header[1] = 126;
        header[2] = 12;
        header[3] = 14;
        put_le32(header, 4, static_cast<std::int32_t>(m_records));
        put_le16(header, 8, static_cast<std::uint16_t>(m_dbf_header_length));
        put_le16(header, 10, static_cast<std::uint16_t>(m_record_length));
        for (std::size_t k = 0; k < m_columns.size(); ++k) {
            const std::size_t at = 32 + 32 * k;
            std::memcpy(&header[at], m_columns[k].name.data(), std::min<std::size_t>(m_columns[k].name.size(), 11));
            header[at + 11] = m_columns[k].type;
            header[at + 16] = static_cast<char>(m_columns[k].length);
            header[at + 17] = static_cast<char>(m_columns[k].decimals);
        }
        header.back() = 0x0D;
        return header;
    }

    int m_shape_type;
    std::vector<Column> m_columns;
    std::ofstream m_shp_file, m_shx_file, m_dbf_file;
    std::ostream* m_shp = nullptr;
    std::ostream* m_shx = nullptr;
    std::ostream* m_dbf = nullptr;
    std::int64_t m_shp_bytes = 100;
    std::int64_t m_records = 0;
    bool m_has_box = false;
    double m_box[4] = {0, 0, 0, 0};
    int m_record_length = 1;
    int m_dbf_header_length = 33;
};

}  // namespace Shapefile_writing
