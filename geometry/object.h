// One shape made of several rings: a parent ring with island, above and
// below rings. Object holds geographic rings (Polygon), Cartesian_object its
// planar twin (Cartesian_polygon).
//
// The rings are kept in one sequence grouped by kind: the parent first, then
// the islands, the above rings and the below rings, each kind in the order
// added. The kinds decide only where a ring is stored and in which range it
// is listed; visibility, limits, equality, the scan, the area and the point
// test treat every ring alike. Nothing checks that an island lies inside the
// parent or that rings do not cross.
#pragma once

#include "geometry/grid.h"
#include "geometry/polygon.h"
#include "geometry/scan_conversion.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Geometry {
namespace Details {

struct Geographic_object_traits {
    using Ring_type = Polygon;
    using Limits_type = Lat_lon_limits;
    static constexpr const char* add_island_trace = "Geometry::Object::add_island_polygon";
    static constexpr const char* add_above_trace = "Geometry::Object::add_above_polygon";
    static constexpr const char* add_below_trace = "Geometry::Object::add_below_polygon";
    static constexpr const char* erase_trace = "Geometry::Object::erase";
    static constexpr const char* scan_trace = "Geometry::Object::raster_intervals";
    static constexpr const char* area_trace = "Geometry::Object::area";
    static constexpr const char* contains_trace = "Geometry::Object::contains_point";
};

struct Planar_object_traits {
    using Ring_type = Cartesian_polygon;
    using Limits_type = Cartesian_limits;
    static constexpr const char* add_island_trace = "Geometry::Cartesian_object::add_island_polygon";
    static constexpr const char* add_above_trace = "Geometry::Cartesian_object::add_above_polygon";
    static constexpr const char* add_below_trace = "Geometry::Cartesian_object::add_below_polygon";
    static constexpr const char* erase_trace = "Geometry::Cartesian_object::erase";
    static constexpr const char* scan_trace = "Geometry::Cartesian_object::raster_intervals";
    static constexpr const char* area_trace = "Geometry::Cartesian_object::area";
    static constexpr const char* contains_trace = "Geometry::Cartesian_object::contains_point";
};

template <typename Traits>
class Basic_object {
public:
    using Ring_type = typename Traits::Ring_type;
    using Limits_type = typename Traits::Limits_type;
    using iterator = typename std::vector<Ring_type>::iterator;
    using const_iterator = typename std::vector<Ring_type>::const_iterator;

    iterator begin() { return m_rings.begin(); }
    const_iterator begin() const { return m_rings.begin(); }
    const_iterator cbegin() const { return m_rings.cbegin(); }
    iterator end() { return m_rings.end(); }
    const_iterator end() const { return m_rings.end(); }
    const_iterator cend() const { return m_rings.cend(); }

    iterator begin_island() { return begin() + 1; }
    const_iterator begin_island() const { return begin() + 1; }
    const_iterator cbegin_island() const { return cbegin() + 1; }
    iterator end_island() { return begin_island() + m_islands; }
    const_iterator end_island() const { return begin_island() + m_islands; }
    const_iterator cend_island() const { return cbegin_island() + m_islands; }

    iterator begin_above() { return end_island(); }
    const_iterator begin_above() const { return end_island(); }
    const_iterator cbegin_above() const { return cend_island(); }
    iterator end_above() { return begin_above() + m_aboves; }
    const_iterator end_above() const { return begin_above() + m_aboves; }
    const_iterator cend_above() const { return cbegin_above() + m_aboves; }

    iterator begin_below() { return end_above(); }
    const_iterator begin_below() const { return end_above(); }
    const_iterator cbegin_below() const { return cend_above(); }
    iterator end_below() { return begin_below() + m_belows; }
    const_iterator end_below() const { return begin_below() + m_belows; }
    const_iterator cend_below() const { return cbegin_below() + m_belows; }

    Ring_type& parent() { return m_rings.front(); }
    const Ring_type& parent() const { return m_rings.front(); }

    // The count of rings, the parent included.
    std::size_t size() const { return m_rings.size(); }
    std::uint32_t number_island_polygons() const { return m_islands; }
    std::uint32_t number_above_polygons() const { return m_aboves; }
    std::uint32_t number_below_polygons() const { return m_belows; }

    // Each adds a copy behind the rings of its kind already held.
    void add_island_polygon(const Ring_type& ring);
    void add_above_polygon(const Ring_type& ring);
    void add_below_polygon(const Ring_type& ring);

    // Removes one ring other than the parent and returns the position of
    // the ring that followed it. A failure leaves the object unchanged.
    iterator erase(iterator position);

    // True when the limits of some ring overlap the box (edges included).
    bool is_visible_in(const Limits_type& limits) const;
    // The box enclosing every ring.
    Limits_type limits() const;

    // The row's columns covered by an odd number of rings: islands cut
    // holes in the parent and a ring inside an island fills it again. May
    // move ring points lying exactly on cell centres.
    Interval_list raster_intervals(const Grid& grid, int row);

    // The same rings at the same positions; the kinds are not compared.
    friend bool operator==(const Basic_object& a, const Basic_object& b) { return a.m_rings == b.m_rings; }
    friend bool operator!=(const Basic_object& a, const Basic_object& b) { return !(a == b); }

protected:
    explicit Basic_object(const Ring_type& parent) : m_rings{parent} {}

    // The area shared by the twins, y read as latitude in degrees.
    double lattice_area(double resolution);
    // Whether the one-cell grid centred on (x, y) has its cell covered.
    bool covers_point(double x, double y);

private:
    void insert_ring(std::size_t position, const Ring_type& ring, std::uint32_t& count);

    std::vector<Ring_type> m_rings;
    std::uint32_t m_islands = 0;
    std::uint32_t m_aboves = 0;
    std::uint32_t m_belows = 0;
};

}  // namespace Details

class Object : public Details::Basic_object<Details::Geographic_object_traits> {
public:
    explicit Object(const Polygon& parent) : Basic_object(parent) {}

    // Square metres of the lattice cells of `resolution` degrees covered by
    // the object's scan (holes do not count).
    double area(double resolution);
    // Whether the point lies inside by the scan's rules, boundaries
    // included.
    bool contains_point(const Point& point);
};

class Cartesian_object : public Details::Basic_object<Details::Planar_object_traits> {
public:
    explicit Cartesian_object(const Cartesian_polygon& parent) : Basic_object(parent) {}

    // As for Object, y taken as latitude in degrees.
    double area(double resolution);
    bool contains_point(const Cartesian_point& point);
};

}  // namespace Geometry
