/*
 * Reads a shapefile's main file and optional index, hands out each record's content as raw bytes,
 * and decodes point, polyline and polygon contents into geographic values. A reader keeps one byte
 * position. get_next_shape_length reads and checks the 8-byte record header there and steps past
 * it. get_next_shape_representation then checks the content with shape_content_fault, copies it
 * and steps past it, while get_shape_representation either jumps to an index offset or walks
 * forward. The decoders run shape_content_fault again, since their content need not come from a
 * reader.
 */
#include "programs/tilepaint/shp_reader.h"

#include "foundation/string_utilities.h"
#include "foundation/user_message.h"
#include "programs/tilepaint/byte_order.h"

#include <algorithm>

namespace {

// The main file's header is 100 bytes and each record header 8. A polyline or polygon content puts
// 44 fixed bytes before its part indexes: the 4-byte type, a 32-byte box, then the part and point
// counts at bytes 36 and 40.
constexpr std::int64_t main_header_size = 100;
constexpr std::int64_t record_header_size = 8;
constexpr std::int64_t multipart_fixed_size = 44;

// Record headers and index entries are read big-endian; contents and the main header's shape type
// are read little-endian.
int le_int(const char* at) { return Common::raw_memory_to_value<int>(at, true); }
int be_int(const char* at) { return Common::raw_memory_to_value<int>(at, false); }
double le_double(const char* at) { return Common::raw_memory_to_value<double>(at, true); }

std::string number(std::int64_t value) { return std::to_string(value); }

int shape_type_of(const std::vector<char>& content)
{
    if (content.size() < 4)
        throw Error_message("A record content of " + number(static_cast<std::int64_t>(content.size())) +
                            " bytes holds no shape type");
    return le_int(content.data());
}

void check_multipart(const std::vector<char>& content, const char* kind)
{
    const std::string fault = shape_content_fault(content.data(), content.size());
    if (!fault.empty()) throw Error_message(std::string("Malformed ") + kind + " record: " + fault);
}

Geometry::Point point_at(const char* at)
{
    // Longitude first, so a point with both values out of range always
    // names the longitude. Writers leave rounding noise at the globe's
    // edges, which is taken as the edge.
    const Geometry::Longitude longitude = Geometry::Longitude::from_rounded(le_double(at));
    return Geometry::Point(longitude, Geometry::Latitude::from_rounded(le_double(at + 8)));
}

// The points first to end - 1 of a checked multipart content.
std::vector<Geometry::Point> points_between(const std::vector<char>& content, int parts, int first, int end)
{
    // Point data starts after the fixed bytes and one 4-byte index per part, and each point takes
    // 16 bytes: with 2 parts, point 0 is at byte 52 and point 3 at byte 100.
    const char* points = content.data() + multipart_fixed_size + 4 * static_cast<std::int64_t>(parts);
    std::vector<Geometry::Point> result;
    result.reserve(static_cast<std::size_t>(std::max(end - first, 0)));
    for (int i = first; i < end; ++i) result.push_back(point_at(points + 16 * static_cast<std::int64_t>(i)));
    return result;
}

// Only a trailing lower-case ".shp" after at least one character is replaced: "rivers.shp" becomes
// "rivers.dbf", while "rivers", "rivers.SHP" and ".shp" itself get the extension appended.
std::string with_extension(const std::string& path, const char* extension)
{
    if (path.size() > 4 && path.ends_with(".shp")) return path.substr(0, path.size() - 4) + extension;
    return path + extension;
}

}  // namespace

// The file is opened inside Common::traced, so a failure to open it carries this constructor's
// name; m_pathname is declared before m_stream and so is set first.
Shp_reader::Shp_reader(const std::string& shp_pathname)
    : m_pathname(shp_pathname),
      m_stream(Common::traced("Shp_reader::Shp_reader", [&] { return Buffered_file(shp_pathname); }))
{
    Common::traced("Shp_reader::Shp_reader", [&] { read_header(m_pathname, m_stream, m_shape_type); });
}

Shp_reader::Shp_reader(const std::string& shp_pathname, const std::string& shx_pathname) : Shp_reader(shp_pathname)
{
    Common::traced("Shp_reader::Shp_reader", [&] { read_offset_map(shx_pathname); });
}

void Shp_reader::read_header(const std::string& pathname, Buffered_file& stream, int& shape_type)
{
    Common::traced("Shp_reader::read_header", [&] {
        if (stream.size() < main_header_size)
            throw Error_message("Unable to read from file " + Common::quoted_path(pathname) + "\nThe file holds " +
                                number(stream.size()) + " bytes, fewer than the 100 of its header");
        // The shape type sits at byte 32 of the 100-byte header.
        shape_type = le_int(stream.bytes(0, main_header_size) + 32);
    });
}

void Shp_reader::read_offset_map(const std::string& shx_pathname)
{
    Common::traced("Shp_reader::read_offset_map", [&] {
        m_record_offsets.clear();
        m_shx_pathname = shx_pathname;
        Buffered_file index(shx_pathname);
        if (index.size() < main_header_size)
            throw Error_message("File " + Common::readable_path(shx_pathname) + " is too small for format");
        // Each entry is 8 bytes, offset then content length; a partial trailing entry is dropped,
        // so a 125-byte index gives 3 entries.
        const std::int64_t entries = (index.size() - main_header_size) / 8;
        const char* bytes = index.bytes(main_header_size, static_cast<std::size_t>(entries * 8));
        m_record_offsets.reserve(static_cast<std::size_t>(entries));
        for (std::int64_t i = 0; i < entries; ++i)
            m_record_offsets.push_back(2 * static_cast<long>(be_int(bytes + 8 * i)));
    });
}

std::string Shp_reader::record_position_text() const
{
    return "Record " + number(m_record_number) + " of shapefile " + Common::quoted_path(m_pathname) + " (at byte " +
           number(m_record_start) + ")";
}

long Shp_reader::get_next_shape_length()
{
    return Common::traced("Shp_reader::get_next_shape_length", [&]() -> long {
        const std::int64_t size = m_stream.size();
        // Being at or past the end is not an error: 0 tells the caller there are no more records.
        if (m_position >= size) return 0;
        m_record_start = m_position;
        if (m_position + record_header_size > size)
            throw Error_message(record_position_text() + " is cut short: the file ends inside its header");
        // The content length is the second big-endian integer of the header, in 16-bit words: 10
        // gives 20 bytes, the size of a point.
        const std::int64_t length = 2 * static_cast<std::int64_t>(be_int(m_stream.bytes(m_position, 8) + 4));
        // Every content starts with its shape type.
        if (length < 4)
            throw Error_message(record_position_text() + " declares an invalid content length of " + number(length) +
                                " bytes");
        const std::int64_t remaining = size - m_position - record_header_size;
        if (length > remaining)
            throw Error_message(record_position_text() + " declares " + number(length) +
                                " bytes of content, but the file ends " + number(remaining) + " bytes after its header");
        // Only the header is consumed; m_position now points at the content, which the caller must
        // step over before the next header is read, as get_next_shape_representation does.
        m_position += record_header_size;
        return static_cast<long>(length);
    });
}

std::vector<char> Shp_reader::get_next_shape_representation()
{
    return Common::traced("Shp_reader::get_next_shape_representation", [&] {
        const long length = get_next_shape_length();
        // At the end the record number is not advanced, so repeated calls keep returning empty.
        if (length == 0) return std::vector<char>();
        const char* bytes = m_stream.bytes(m_position, static_cast<std::size_t>(length));
        const std::string fault = shape_content_fault(bytes, static_cast<std::size_t>(length));
        if (!fault.empty()) throw Error_message(record_position_text() + ": " + fault);
        std::vector<char> content(bytes, bytes + length);
        m_position += length;
        ++m_record_number;
        return content;
    });
}

std::vector<char> Shp_reader::get_shape_representation(unsigned int record)
{
    return Common::traced("Shp_reader::get_shape_representation", [&] {
        // Without an index the reader walks from its current position, reading record + 1 contents
        // and keeping the last: record 2 read from the start yields records 0, 1 and 2 and returns
        // the third. Reaching the end returns empty.
        if (m_record_offsets.empty()) {
            std::vector<char> content;
            for (unsigned long i = 0; i <= record; ++i) {
                content = get_next_shape_representation();
                if (content.empty()) break;
            }
            return content;
        }
        if (record >= m_record_offsets.size())
            throw Error_message("Invalid shape number " + std::to_string(record) + " (out of " +
                                std::to_string(m_record_offsets.size()) + ")");
        const std::int64_t offset = m_record_offsets[record];
        // The offset must lie past the main header and leave room for a record header; the length
        // read next is checked by get_next_shape_length.
        if (offset < main_header_size || offset > m_stream.size() - record_header_size)
            throw Error_message("Index file " + Common::quoted_path(m_shx_pathname) + " places record " +
                                std::to_string(record) + " at byte " + number(offset) +
                                ", outside the records of shapefile " + Common::quoted_path(m_pathname) + " (" +
                                number(m_stream.size()) + " bytes)");
        // Setting the record number makes error messages use the index number, and later calls to
        // get_next_shape_representation continue after this record.
        m_position = offset;
        m_record_number = record;
        return get_next_shape_representation();
    });
}

std::string shape_content_fault(const char* content, std::size_t length)
{
    // Only polyline (3) and polygon (5) contents are checked beyond the type; other types pass
    // here, and shp_to_point checks a point's exact size itself.
    if (length < 4) return "a content of " + number(static_cast<std::int64_t>(length)) + " bytes holds no shape type";
    const int type = le_int(content);
    if (type != 3 && type != 5) return "";
    const auto size = static_cast<std::int64_t>(length);
    if (size < multipart_fixed_size)
        return "a polyline or polygon content of " + number(size) +
               " bytes is shorter than the 44 bytes before its parts";
    const int parts = le_int(content + 36);
    const int points = le_int(content + 40);
    if (parts < 0) return "the number of parts is negative (" + number(parts) + ")";
    if (points < 0) return "the number of points is negative (" + number(points) + ")";
    // Counted in 64 bits so large counts cannot overflow: 2 parts and 5 points need 44 + 8 + 80 =
    // 132 bytes.
    const std::int64_t needed = multipart_fixed_size + 4 * static_cast<std::int64_t>(parts) +
                                16 * static_cast<std::int64_t>(points);
    if (needed > size)
        return number(parts) + " parts and " + number(points) + " points need " + number(needed) +
               " bytes, but the content holds " + number(size);
    // shp_to_object builds its outer ring from part 0, so a polygon needs a part; a polyline with
    // none decodes to no lines.
    if (type == 5 && parts == 0) return "a polygon without parts";
    int previous = 0;
    // Each part start must lie between 0 and the point count and not fall below the one before; a
    // start equal to the point count gives an empty part. Part 0 need not start at 0.
    for (int i = 0; i < parts; ++i) {
        const int first = le_int(content + multipart_fixed_size + 4 * static_cast<std::int64_t>(i));
        if (first < 0 || first > points)
            return "part " + number(i) + " starts at point " + number(first) + ", outside the " + number(points) +
                   " points";
        if (i > 0 && first < previous)
            return "part " + number(i) + " starts at point " + number(first) + ", before part " + number(i - 1) +
                   " at point " + number(previous);
        previous = first;
    }
    return "";
}

Geometry::Point shp_to_point(const std::vector<char>& content)
{
    return Common::traced("shp_to_point", [&] {
        const int type = shape_type_of(content);
        if (type != 1) throw Error_message("Shape type \"" + number(type) + "\" is not a Point.");
        // A point content is exactly the 4-byte type plus two 8-byte coordinates.
        if (content.size() != 20)
            throw Error_message("Incorrect length for point shape: \"" +
                                number(static_cast<std::int64_t>(content.size())) + "\"");
        return point_at(content.data() + 4);
    });
}

std::vector<Geometry::Polyline> shp_to_lines(const std::vector<char>& content)
{
    return Common::traced("shp_to_lines", [&] {
        const int type = shape_type_of(content);
        if (type != 3) throw Error_message("Shape type \"" + number(type) + "\" is not a Polyline.");
        check_multipart(content, "polyline");
        const int parts = le_int(content.data() + 36);
        const int points = le_int(content.data() + 40);
        const char* indexes = content.data() + multipart_fixed_size;
        std::vector<Geometry::Polyline> lines;
        lines.reserve(static_cast<std::size_t>(parts));
        for (int i = 0; i < parts; ++i) {
            const int first = le_int(indexes + 4 * i);
            // A part ends where the next one starts, and the last at the point count: starts {0,
            // 3} with 5 points give points 0 to 2 and 3 to 4. Points before part 0's start are
            // left out.
            const int end = i + 1 < parts ? le_int(indexes + 4 * (i + 1)) : points;
            lines.emplace_back(points_between(content, parts, first, end));
        }
        return lines;
    });
}

Geometry::Object shp_to_object(const std::vector<char>& content)
{
    return Common::traced("shp_to_object", [&] {
        const int type = shape_type_of(content);
        if (type != 5) throw Error_message("Shape type \"" + number(type) + "\" is not a Polygon.");
        check_multipart(content, "polygon");
        const int parts = le_int(content.data() + 36);
        const int points = le_int(content.data() + 40);
        const char* indexes = content.data() + multipart_fixed_size;
        const auto end_of = [&](int part) { return part + 1 < parts ? le_int(indexes + 4 * (part + 1)) : points; };
        // The first ring always starts at point 0.
        Geometry::Object object(Geometry::Polygon(points_between(content, parts, 0, end_of(0))));
        // Every later part is handed to add_island_polygon of the object built from part 0.
        for (int i = 1; i < parts; ++i)
            object.add_island_polygon(Geometry::Polygon(points_between(content, parts, le_int(indexes + 4 * i), end_of(i))));
        return object;
    });
}

// These four differ only in the extension passed to with_extension.
std::string create_shp_pathname(const std::string& path) { return with_extension(path, ".shp"); }
std::string create_shx_pathname(const std::string& path) { return with_extension(path, ".shx"); }
std::string create_dbf_pathname(const std::string& path) { return with_extension(path, ".dbf"); }
std::string create_prj_pathname(const std::string& path) { return with_extension(path, ".prj"); }
