/*
 * Converts a geographic point to degree coordinates and measures straight-line distance, which is
 * in degrees when the coordinates are.
 */
#include "geometry/cartesian_point.h"

#include "geometry/point.h"

#include <cmath>

namespace Geometry {

Cartesian_point::Cartesian_point(const Point& point)
    : m_x(point.get_longitude().get_degrees()), m_y(point.get_latitude().get_degrees())
{
}

double Cartesian_point::distance(const Cartesian_point& other) const
{
    return std::sqrt((m_x - other.m_x) * (m_x - other.m_x) + (m_y - other.m_y) * (m_y - other.m_y));
}

}  // namespace Geometry
