// The geometry half of an Esri shapefile: the main file (".shp") and its
// index (".shx"). A Shp_reader hands out the content of one record at a time
// as raw bytes, in file order or by record number through the index; the
// decoders turn a record's content into geographic values. X is a longitude
// and Y a latitude in degrees; only point (1), polyline (3) and polygon (5)
// records are decoded.
//
// Nothing read from a file is trusted: record lengths and index offsets are
// checked against the main file's size, and part and point counts and part
// indexes against the record, before any byte is used. A damaged file gives
// an error naming the file, the record and its byte offset.
#pragma once

#include "geometry/object.h"
#include "geometry/point.h"
#include "geometry/polyline.h"
#include "programs/tilepaint/buffered_file.h"

#include <cstdint>
#include <string>
#include <vector>

class Shp_reader {
public:
    // For reading in file order.
    explicit Shp_reader(const std::string& shp_pathname);
    // For reading by record number through the index.
    Shp_reader(const std::string& shp_pathname, const std::string& shx_pathname);
    Shp_reader(const Shp_reader&) = delete;
    Shp_reader& operator=(const Shp_reader&) = delete;

    int get_shape_type() const { return m_shape_type; }

    // The content of the next record in the main file; empty at the end.
    std::vector<char> get_next_shape_representation();
    // Reads the next record header only: the content length in bytes, 0 at
    // the end of the file.
    long get_next_shape_length();
    // Record number `record`, from 0 in index order. Without index entries,
    // the record + 1-th record from the current position.
    std::vector<char> get_shape_representation(unsigned int record);

private:
    static void read_header(const std::string& pathname, Buffered_file& stream, int& shape_type);
    void read_offset_map(const std::string& shx_pathname);
    std::string record_position_text() const;

    std::string m_pathname;
    Buffered_file m_stream;
    int m_shape_type = 0;
    std::vector<long> m_record_offsets;
    std::string m_shx_pathname;

    // Byte offset of the next record header, and that record's number in
    // file order (for messages).
    std::int64_t m_position = 100;
    std::int64_t m_record_number = 0;
    // Start and number of the record whose header get_next_shape_length read.
    std::int64_t m_record_start = 100;
};

Geometry::Point shp_to_point(const std::vector<char>& content);
std::vector<Geometry::Polyline> shp_to_lines(const std::vector<char>& content);
Geometry::Object shp_to_object(const std::vector<char>& content);

// Why a record content cannot be read as what its shape type says (its
// counts, part indexes or length do not fit it); empty when it can.
std::string shape_content_fault(const char* content, std::size_t length);

std::string create_shp_pathname(const std::string& path);
std::string create_shx_pathname(const std::string& path);
std::string create_dbf_pathname(const std::string& path);
std::string create_prj_pathname(const std::string& path);
