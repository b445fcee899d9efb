// Small shapefile fixtures stated as a table of shapes and attribute rows,
// written by the generators' shapefile writer, so a test states its
// geometry in a few lines:
//
//     shapefile_test::Shapefile file;
//     file.columns = {{"STATION", 'N', 10}, {"ORDER", 'N', 4}};
//     file.add(shapefile_test::polyline({{{-100, 40}, {-99.5, 40.5}}}), {"101", "3"});
//     file.add(shapefile_test::polyline({{{-98, 41}, {-97, 41}}}), {"102", "1"}, true);  // deleted row
//     shapefile_test::write_shapefile(directory + "/reaches", file);
//
// The byte images in memory (shp_bytes, dbf_bytes) and the put_ helpers
// let a test damage a file on purpose.
#pragma once

#include "tools/shapefile_writer.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace shapefile_test {

using namespace Shapefile_writing;

struct Row {
    std::vector<std::string> values;
    bool deleted = false;
};

// A closed square ring, for polygon fixtures.
inline Coordinates square(double west, double south, double side)
{
    return {{west, south}, {west, south + side}, {west + side, south + side}, {west + side, south}, {west, south}};
}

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

struct Images {
    Bytes shp, shx, dbf;
};

// The three files' bytes; the table's rows pair with the contents in turn.
inline Images images(int shape_type, const std::vector<Bytes>& contents, const std::vector<Column>& columns,
                     const std::vector<Row>& rows, bool end_marker = true)
{
    if (contents.size() != rows.size()) throw std::logic_error("contents and rows differ in number");
    std::ostringstream shp, shx, dbf;
    Shapefile_writer writer(shp, shx, dbf, shape_type, columns);
    for (std::size_t i = 0; i < contents.size(); ++i) writer.add(contents[i], rows[i].values, rows[i].deleted);
    writer.finish(end_marker);
    const auto bytes = [](const std::ostringstream& out) {
        const std::string text = out.str();
        return Bytes(text.begin(), text.end());
    };
    return Images{bytes(shp), bytes(shx), bytes(dbf)};
}

// Main file (index false) or index file (index true) of the contents.
inline Bytes shp_bytes(int shape_type, const std::vector<Bytes>& contents, bool index = false)
{
    const Images files = images(shape_type, contents, {}, std::vector<Row>(contents.size()));
    return index ? files.shx : files.shp;
}

// The attribute table alone; the shapes beside it are null.
inline Bytes dbf_bytes(const std::vector<Column>& columns, const std::vector<Row>& rows, bool end_marker = true)
{
    return images(0, std::vector<Bytes>(rows.size(), null_shape()), columns, rows, end_marker).dbf;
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
    if (file.contents.size() != file.rows.size()) throw std::logic_error("contents and rows differ in number");
    Shapefile_writer writer(base, file.shape_type, file.columns, file.prj);
    for (std::size_t i = 0; i < file.contents.size(); ++i)
        writer.add(file.contents[i], file.rows[i].values, file.rows[i].deleted);
    writer.finish(file.end_marker);
}

}  // namespace shapefile_test
