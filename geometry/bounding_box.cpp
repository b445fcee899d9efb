#include "geometry/bounding_box.h"

#include "foundation/user_message.h"
#include "geometry/message_text.h"

namespace Geometry {

Cartesian_limits::Cartesian_limits(double min_x, double max_x, double min_y, double max_y)
    : m_min_x(min_x), m_max_x(max_x), m_min_y(min_y), m_max_y(max_y)
{
    Common::traced("Geometry::Cartesian_limits::Cartesian_limits", [&] {
        if (min_y > max_y)
            throw Error_message("Minimum Y-axis coordinate " + Details::stream_text(min_y) +
                                " exceeds maximum Y-axis coordinate " + Details::stream_text(max_y));
        if (min_x > max_x)
            throw Error_message("Minimum X-axis coordinate " + Details::stream_text(min_x) +
                                " exceeds maximum X-axis coordinate " + Details::stream_text(max_x));
    });
}

Cartesian_limits::Cartesian_limits(const std::vector<double>& values)
    : Cartesian_limits(values.at(0), values.at(1), values.at(2), values.at(3))
{
}

void Cartesian_limits::extend(const Cartesian_limits& other)
{
    if (other.m_min_x < m_min_x) m_min_x = other.m_min_x;
    if (other.m_max_x > m_max_x) m_max_x = other.m_max_x;
    if (other.m_min_y < m_min_y) m_min_y = other.m_min_y;
    if (other.m_max_y > m_max_y) m_max_y = other.m_max_y;
}

}  // namespace Geometry
