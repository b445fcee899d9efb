// A point in planar x/y coordinates: projected metres, or degrees where it
// stands in for a geographic point (x the longitude, y the latitude).
#pragma once

namespace Geometry {

class Point;

class Cartesian_point {
public:
    Cartesian_point(double x, double y) : m_x(x), m_y(y) {}
    // x the longitude's degrees, y the latitude's.
    explicit Cartesian_point(const Point& point);

    double get_x() const { return m_x; }
    double get_y() const { return m_y; }

    double distance(const Cartesian_point& other) const;

    friend bool operator==(const Cartesian_point& a, const Cartesian_point& b) { return a.m_x == b.m_x && a.m_y == b.m_y; }
    friend bool operator!=(const Cartesian_point& a, const Cartesian_point& b) { return !(a == b); }

private:
    double m_x;
    double m_y;
};

}  // namespace Geometry
