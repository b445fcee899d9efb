// Axis-aligned bounding boxes. A box never wraps round the antimeridian: it
// runs from its minimum to its maximum. All tests compare exactly.
#pragma once

#include <vector>

namespace Geometry {

class Cartesian_limits {
public:
    // A point at the origin, not checked.
    Cartesian_limits() = default;
    Cartesian_limits(double min_x, double max_x, double min_y, double max_y);
    // Elements 0 to 3 as min_x, max_x, min_y, max_y; fewer than four is
    // std::out_of_range.
    explicit Cartesian_limits(const std::vector<double>& values);

    double min_x() const { return m_min_x; }
    double max_x() const { return m_max_x; }
    double min_y() const { return m_min_y; }
    double max_y() const { return m_max_y; }

    // Boxes that only touch overlap.
    bool overlaps(const Cartesian_limits& other) const
    {
        return other.m_max_x >= m_min_x && m_max_x >= other.m_min_x && other.m_max_y >= m_min_y &&
               m_max_y >= other.m_min_y;
    }

    // Grows this box to the union of the two.
    void extend(const Cartesian_limits& other);

private:
    double m_min_x = 0;
    double m_max_x = 0;
    double m_min_y = 0;
    double m_max_y = 0;
};

}  // namespace Geometry
