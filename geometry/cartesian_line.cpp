/*
 * Stores a line either as slope and intercept or as one vertical x, chosen by the constructor.
 * Queries that need the slope test m_vertical first. perpendicular_line and intersection combine
 * into closest_point.
 */
#include "geometry/cartesian_line.h"

#include "foundation/user_message.h"
#include "geometry/message_text.h"

#include <cmath>

namespace Geometry {

Cartesian_line::Cartesian_line(double slope, double intercept) : m_slope(slope), m_intercept(intercept)
{
    Common::traced("Geometry::Cartesian_line::Cartesian_line", [&] {
        // Only infinity is refused. A vertical line cannot be written as slope and intercept; it
        // comes from the two-point constructor or the tag constructor.
        if (std::isinf(slope)) throw Error_message("Invalid slope \"" + Details::stream_text(slope) + "\" provided");
    });
}

// m_vertical_x takes p1's x even when the line is not vertical. It is read only when m_vertical is
// set.
Cartesian_line::Cartesian_line(const Cartesian_point& p1, const Cartesian_point& p2)
    : m_vertical_x(p1.get_x()), m_vertical(p1.get_x() == p2.get_x())
{
    if (!m_vertical) {
        // Example: (0, 1) and (2, 5) give slope 4 / 2 = 2 and intercept 1 - 0 * 2 = 1.
        m_slope = (p2.get_y() - p1.get_y()) / (p2.get_x() - p1.get_x());
        m_intercept = p1.get_y() - p1.get_x() * m_slope;
    }
}

double Cartesian_line::slope() const
{
    return Common::traced("Geometry::Cartesian_line::slope", [&] {
        if (m_vertical) throw Error_message("Attempting to get slope of a vertical line");
        return m_slope;
    });
}

double Cartesian_line::intercept() const
{
    return Common::traced("Geometry::Cartesian_line::intercept", [&] {
        if (m_vertical) throw Error_message("Attempting to get intercept of a vertical line");
        return m_intercept;
    });
}

double Cartesian_line::calculate_y_from_x(double x) const
{
    return Common::traced("Geometry::Cartesian_line::calculate_y_from_x", [&] {
        if (m_vertical) throw Error_message("Attempting to calculate y from x on a vertical line");
        return x * m_slope + m_intercept;
    });
}

double Cartesian_line::calculate_x_from_y(double y) const
{
    // Every y maps to the single x of a vertical line.
    if (m_vertical) return m_vertical_x;
    return (y - m_intercept) / m_slope;
}

bool Cartesian_line::is_on_line(const Cartesian_point& point) const
{
    if (m_vertical) return point.get_x() == m_vertical_x;
    // The comparison is exact, so a point computed with rounding can miss the line by one bit and
    // count as off it.
    return point.get_y() == calculate_y_from_x(point.get_x());
}

Cartesian_line Cartesian_line::perpendicular_line(const Cartesian_point& point) const
{
    return Common::traced("Geometry::Cartesian_line::perpendicular_line", [&] {
        // A vertical line gives a horizontal one, and a horizontal line a vertical one. Otherwise
        // the result has the negative reciprocal slope through the point: slope 2 through (1, 1)
        // gives slope -0.5 and intercept 1.5.
        if (m_vertical) return Cartesian_line(0, point.get_y());
        if (m_slope == 0) return Cartesian_line(Vertical_tag{}, point.get_x());
        const double slope = -1 / m_slope;
        return Cartesian_line(slope, point.get_y() - point.get_x() * slope);
    });
}

Cartesian_point Cartesian_line::intersection(const Cartesian_line& other) const
{
    return Common::traced("Geometry::Cartesian_line::intersection", [&] {
        const auto parallel = [] {
            return Error_message("Cannot uniquely determine the intersection of two parallel lines");
        };
        if (m_vertical) {
            if (other.m_vertical) throw parallel();
            return Cartesian_point(m_vertical_x, other.calculate_y_from_x(m_vertical_x));
        }
        if (other.m_vertical) return Cartesian_point(other.m_vertical_x, calculate_y_from_x(other.m_vertical_x));
        if (m_slope == other.m_slope) throw parallel();
        // This solves m1 x + b1 = m2 x + b2. For y = 2x + 1 and y = -0.5x + 1.5, x = 0.5 / 2.5 =
        // 0.2 and y = 1.4.
        const double x = (other.m_intercept - m_intercept) / (m_slope - other.m_slope);
        return Cartesian_point(x, calculate_y_from_x(x));
    });
}

Cartesian_point Cartesian_line::closest_point(const Cartesian_point& point) const
{
    // The perpendicular has the other orientation or a slope of opposite sign, so it never equals
    // this line's slope and intersection does not take its parallel branch.
    return Common::traced("Geometry::Cartesian_line::closest_point",
                          [&] { return intersection(perpendicular_line(point)); });
}

}  // namespace Geometry
