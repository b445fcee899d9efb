// In-memory shapefile records: a shape with the texts of its attribute
// record, built from geometry values or from a record content read by
// Shp_reader, producing its record content (without the 8-byte record
// header), the content length, whether it is a null record and its bounding
// box. Offered for a shapefile writer; all numbers are written little-endian.
#pragma once

#include "geometry/bounding_box.h"
#include "geometry/object.h"
#include "geometry/point.h"
#include "geometry/polyline.h"

#include <string>
#include <vector>

// Its public getters are non-virtual, and each forwards to one protected pure virtual, so every
// derived shape answers the same four questions; copying is deleted and only moves are declared.
class Shape {
public:
    Shape(int shape_type, const std::vector<std::string>& attributes);
    virtual ~Shape() = default;
    Shape(Shape&& other) noexcept;
    Shape& operator=(Shape&& other) noexcept;
    Shape(const Shape&) = delete;
    Shape& operator=(const Shape&) = delete;

    int get_shape_type() const { return m_shape_type; }
    // Returns a copy of the attribute texts on each call.
    std::vector<std::string> get_attributes() const { return m_attributes; }

    // Built by the derived class on each call; the 8-byte record header is not part of it, so a
    // writer must add that itself.
    std::vector<char> get_shp_content() const { return internal_get_shp_content(); }
    // Content length in bytes: a point's 20 are its 4-byte shape type plus two 8-byte coordinates.
    int get_content_length() const { return internal_get_content_length(); }
    bool is_null() const { return internal_is_null(); }
    Geometry::Lat_lon_limits get_limits() const { return internal_get_limits(); }

protected:
    virtual std::vector<char> internal_get_shp_content() const = 0;
    virtual int internal_get_content_length() const = 0;
    virtual bool internal_is_null() const = 0;
    virtual Geometry::Lat_lon_limits internal_get_limits() const = 0;

    // For the derived move assignments, which copy rather than transfer.
    void copy_base(const Shape& other);

    // Shape type code as given to the constructor; get_shape_type reports it unchanged.
    int m_shape_type;
    std::vector<std::string> m_attributes;
};

// A record without geometry: only its shape type is written, so its content is fixed at 4 bytes
// and is_null is always true.
class Null_shape : public Shape {
public:
    explicit Null_shape(const std::vector<std::string>& attributes);
    Null_shape(Null_shape&& other) noexcept = default;
    Null_shape& operator=(Null_shape&& other);

protected:
    std::vector<char> internal_get_shp_content() const override;
    int internal_get_content_length() const override { return 4; }
    bool internal_is_null() const override { return true; }
    Geometry::Lat_lon_limits internal_get_limits() const override;
};

// Holds one point, taken either from a Geometry::Point or from a record content such as Shp_reader
// returns; its content always has the fixed length of 20 bytes.
class Point_shape : public Shape {
public:
    Point_shape(const Geometry::Point& point, const std::vector<std::string>& attributes);
    Point_shape(std::vector<char> content, const std::vector<std::string>& attributes);
    Point_shape(Point_shape&& other) noexcept = default;
    Point_shape& operator=(Point_shape&& other);

    Geometry::Point get_shape_point() const { return m_point; }

protected:
    std::vector<char> internal_get_shp_content() const override;
    // A 4-byte shape type, then X and Y as 8-byte doubles.
    int internal_get_content_length() const override { return 20; }
    bool internal_is_null() const override { return false; }
    Geometry::Lat_lon_limits internal_get_limits() const override;

private:
    Geometry::Point m_point;
};

// One or more lines in one record; the bounding box is kept in m_limits beside the lines and
// returned from there without walking the lines again.
class Polyline_shape : public Shape {
public:
    Polyline_shape(const std::vector<Geometry::Polyline>& lines, const std::vector<std::string>& attributes);
    Polyline_shape(const std::vector<char>& content, const std::vector<std::string>& attributes);
    Polyline_shape(Polyline_shape&& other) noexcept = default;
    Polyline_shape& operator=(Polyline_shape&& other);

    std::vector<Geometry::Polyline> get_shape_lines() const { return m_lines; }

    // Static, so counts and limits can be found for lines before any shape is built.
    static int find_num_points(const std::vector<Geometry::Polyline>& lines);
    static Geometry::Lat_lon_limits find_limits(const std::vector<Geometry::Polyline>& lines);

protected:
    std::vector<char> internal_get_shp_content() const override;
    // Not fixed as for null and point records, since a multipart content grows with its parts and
    // points: the reader's layout takes 44 bytes, 4 per part and 16 per point, so one line of 2
    // points needs 80.
    int internal_get_content_length() const override;
    bool internal_is_null() const override { return false; }
    Geometry::Lat_lon_limits internal_get_limits() const override { return m_limits; }

private:
    std::vector<Geometry::Polyline> m_lines;
    Geometry::Lat_lon_limits m_limits;
    int m_num_parts;
    int m_num_points;
};

// One Geometry::Object per record, with cached limits and counts kept as in Polyline_shape.
class Polygon_shape : public Shape {
public:
    Polygon_shape(const Geometry::Object& object, const std::vector<std::string>& attributes);
    Polygon_shape(std::vector<char> content, const std::vector<std::string>& attributes);
    Polygon_shape(Polygon_shape&& other) noexcept = default;
    Polygon_shape& operator=(Polygon_shape&& other);

    Geometry::Object get_shape_object() const { return m_object; }

    static int find_num_points(const Geometry::Object& object);

protected:
    std::vector<char> internal_get_shp_content() const override;
    int internal_get_content_length() const override;
    bool internal_is_null() const override { return false; }
    Geometry::Lat_lon_limits internal_get_limits() const override { return m_limits; }

private:
    Geometry::Object m_object;
    Geometry::Lat_lon_limits m_limits;
    int m_num_parts;
    int m_num_points;
};
