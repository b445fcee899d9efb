// An infinite straight line in the plane: y = slope * x + intercept, or a
// vertical line x = vertical_x. All tests compare exactly.
#pragma once

#include "geometry/cartesian_point.h"

namespace Geometry {

class Cartesian_line {
public:
    // A NaN slope is accepted; an infinite one is refused.
    Cartesian_line(double slope, double intercept);
    // Vertical when the x coordinates are equal (also for one point twice).
    Cartesian_line(const Cartesian_point& p1, const Cartesian_point& p2);

    // Both fail on a vertical line.
    double slope() const;
    double intercept() const;
    bool is_vertical() const { return m_vertical; }

    // Fails on a vertical line.
    double calculate_y_from_x(double x) const;
    // A horizontal line divides by zero without an error.
    double calculate_x_from_y(double y) const;
    bool is_on_line(const Cartesian_point& point) const;

    Cartesian_line perpendicular_line(const Cartesian_point& point) const;
    // Parallel lines, coincident ones included, fail.
    Cartesian_point intersection(const Cartesian_line& other) const;
    // The foot of the perpendicular from the point.
    Cartesian_point closest_point(const Cartesian_point& point) const;

private:
    struct Vertical_tag {};
    Cartesian_line(Vertical_tag, double x) : m_vertical_x(x), m_vertical(true) {}

    double m_slope = 0;
    double m_intercept = 0;
    double m_vertical_x = 0;
    bool m_vertical = false;
};

}  // namespace Geometry
