/*
 * Builds the record content of null, point, polyline and polygon shapes as byte vectors in
 * shapefile layout, along with each shape's bounding limits. Each content starts with its shape
 * type number at offset 0: 0, 1, 3 or 5. Polylines and polygons share multipart_content, which
 * writes the header, one start index per part, and then the points. These two shapes compute their
 * limits and their part and point counts once at construction, and derive the content length from
 * those counts. Move assignment copies the base fields through copy_base and then moves the
 * shape's own geometry.
 */
#include "programs/tilepaint/shape.h"

#include "foundation/user_message.h"
#include "programs/tilepaint/byte_order.h"
#include "programs/tilepaint/shp_reader.h"

namespace {

void put_int(std::vector<char>& content, std::size_t offset, int value)
{
    // The caller sizes content so that the bytes at offset fit.
    Common::value_to_raw_memory<int>(value, content.data() + offset, true);
}

void put_double(std::vector<char>& content, std::size_t offset, double value)
{
    Common::value_to_raw_memory<double>(value, content.data() + offset, true);
}

// Header, part indexes and points of a polyline or polygon content; parts is
// any range of point sequences with size() and operator[](int).
template <typename Parts>
std::vector<char> multipart_content(int shape_type, int length, const Geometry::Lat_lon_limits& limits, int num_parts,
                                    int num_points, const Parts& parts)
{
    // The buffer is zero-filled at the precomputed length, which must cover 44 + 4 × parts + 16 ×
    // points bytes. One part of 3 points needs 44 + 4 + 48 = 96.
    std::vector<char> content(static_cast<std::size_t>(length), 0);
    put_int(content, 0, shape_type);
    // The bounding box is written as min x (longitude), min y, max x, max y.
    put_double(content, 4, limits.min_lon().get_degrees());
    put_double(content, 12, limits.min_lat().get_degrees());
    put_double(content, 20, limits.max_lon().get_degrees());
    put_double(content, 28, limits.max_lat().get_degrees());
    put_int(content, 36, num_parts);
    put_int(content, 40, num_points);
    std::size_t index_at = 44;
    // Points follow the part index array. With 2 parts they start at byte 52.
    std::size_t point_at = 44 + 4 * static_cast<std::size_t>(num_parts);
    int first = 0;
    for (const auto& part : parts) {
        // Each part's index is the number of points before it. Parts of 3 and 4 points get indexes
        // 0 and 3.
        put_int(content, index_at, first);
        index_at += 4;
        const int size = static_cast<int>(part.size());
        for (int i = 0; i < size; ++i) {
            put_double(content, point_at, part[i].get_longitude().get_degrees());
            put_double(content, point_at + 8, part[i].get_latitude().get_degrees());
            point_at += 16;
        }
        first += size;
    }
    return content;
}

}  // namespace

Shape::Shape(int shape_type, const std::vector<std::string>& attributes)
    : m_shape_type(shape_type), m_attributes(attributes)
{
}

// Moves the attributes and copies the type.
Shape::Shape(Shape&& other) noexcept : m_shape_type(other.m_shape_type), m_attributes(std::move(other.m_attributes)) {}

Shape& Shape::operator=(Shape&& other) noexcept
{
    if (this != &other) {
        m_shape_type = other.m_shape_type;
        m_attributes = std::move(other.m_attributes);
    }
    return *this;
}

// Copies rather than moves the base fields; the derived move assignments call it before moving
// their own geometry.
void Shape::copy_base(const Shape& other)
{
    m_shape_type = other.m_shape_type;
    m_attributes = other.m_attributes;
}

Null_shape::Null_shape(const std::vector<std::string>& attributes) : Shape(0, attributes) {}

Null_shape& Null_shape::operator=(Null_shape&& other)
{
    Common::traced("Null_shape::operator=", [&] {
        if (this != &other) copy_base(other);
    });
    return *this;
}

std::vector<char> Null_shape::internal_get_shp_content() const
{
    // A null shape's content is only its 4-byte type.
    std::vector<char> content(4, 0);
    put_int(content, 0, 0);
    return content;
}

Geometry::Lat_lon_limits Null_shape::internal_get_limits() const
{
    // A null shape has no bounds, so asking for them always throws.
    throw Error_message("Error: Null Shapes do not have bounds.");
}

Point_shape::Point_shape(const Geometry::Point& point, const std::vector<std::string>& attributes)
    : Shape(1, attributes), m_point(point)
{
}

Point_shape::Point_shape(std::vector<char> content, const std::vector<std::string>& attributes)
    : Shape(1, attributes), m_point(shp_to_point(content))
{
}

Point_shape& Point_shape::operator=(Point_shape&& other)
{
    Common::traced("Point_shape::operator=", [&] {
        if (this == &other) return;
        copy_base(other);
        m_point = other.m_point;
    });
    return *this;
}

std::vector<char> Point_shape::internal_get_shp_content() const
{
    // 20 bytes: the type, then x (longitude) and y (latitude) as doubles.
    std::vector<char> content(20, 0);
    put_int(content, 0, 1);
    put_double(content, 4, m_point.get_longitude().get_degrees());
    put_double(content, 12, m_point.get_latitude().get_degrees());
    return content;
}

Geometry::Lat_lon_limits Point_shape::internal_get_limits() const
{
    // A point's box has equal minimum and maximum on both axes.
    return Geometry::Lat_lon_limits(m_point.get_longitude(), m_point.get_longitude(), m_point.get_latitude(),
                                    m_point.get_latitude());
}

Polyline_shape::Polyline_shape(const std::vector<Geometry::Polyline>& lines,
                               const std::vector<std::string>& attributes)
    : Shape(3, attributes),
      m_lines(lines),
      m_limits(find_limits(m_lines)),
      m_num_parts(static_cast<int>(m_lines.size())),
      m_num_points(find_num_points(m_lines))
{
}

// The content is decoded first. Decoding to no lines makes find_limits throw.
Polyline_shape::Polyline_shape(const std::vector<char>& content, const std::vector<std::string>& attributes)
    : Polyline_shape(shp_to_lines(content), attributes)
{
}

Polyline_shape& Polyline_shape::operator=(Polyline_shape&& other)
{
    Common::traced("Polyline_shape::operator=", [&] {
        if (this == &other) return;
        copy_base(other);
        m_lines = std::move(other.m_lines);
        m_limits = other.m_limits;
        m_num_parts = other.m_num_parts;
        m_num_points = other.m_num_points;
    });
    return *this;
}

int Polyline_shape::find_num_points(const std::vector<Geometry::Polyline>& lines)
{
    int total = 0;
    for (const Geometry::Polyline& line : lines) total += line.size();
    return total;
}

Geometry::Lat_lon_limits Polyline_shape::find_limits(const std::vector<Geometry::Polyline>& lines)
{
    if (lines.empty()) throw Error_message("Cannot determine limits: Polyline shapes with no lines are invalid.");
    // Starting from the first line's limits means no empty seed is needed. Extending again by the
    // first line leaves them unchanged.
    Geometry::Lat_lon_limits limits = lines.front().limits();
    for (const Geometry::Polyline& line : lines) limits.extend(line.limits());
    return limits;
}

// Two parts of 10 points in all give 44 + 8 + 160 = 212 bytes.
int Polyline_shape::internal_get_content_length() const { return 44 + 4 * m_num_parts + 16 * m_num_points; }

std::vector<char> Polyline_shape::internal_get_shp_content() const
{
    return multipart_content(3, internal_get_content_length(), m_limits, m_num_parts, m_num_points, m_lines);
}

Polygon_shape::Polygon_shape(const Geometry::Object& object, const std::vector<std::string>& attributes)
    : Shape(5, attributes),
      m_object(object),
      m_limits(m_object.limits()),
      m_num_parts(static_cast<int>(m_object.size())),
      m_num_points(find_num_points(m_object))
{
}

Polygon_shape::Polygon_shape(std::vector<char> content, const std::vector<std::string>& attributes)
    : Polygon_shape(shp_to_object(content), attributes)
{
}

Polygon_shape& Polygon_shape::operator=(Polygon_shape&& other)
{
    Common::traced("Polygon_shape::operator=", [&] {
        if (this == &other) return;
        copy_base(other);
        m_object = std::move(other.m_object);
        m_limits = other.m_limits;
        m_num_parts = other.m_num_parts;
        m_num_points = other.m_num_points;
    });
    return *this;
}

int Polygon_shape::find_num_points(const Geometry::Object& object)
{
    int total = 0;
    // Each ring of the object is one part, and its points add to the total.
    for (auto ring = object.begin(); ring != object.end(); ++ring) total += static_cast<int>(ring->size());
    return total;
}

int Polygon_shape::internal_get_content_length() const { return 44 + 4 * m_num_parts + 16 * m_num_points; }

std::vector<char> Polygon_shape::internal_get_shp_content() const
{
    // The object's rings are written as the polygon's parts, in the object's order.
    return multipart_content(5, internal_get_content_length(), m_limits, m_num_parts, m_num_points, m_object);
}
