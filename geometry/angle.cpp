/*
 * Builds and checks angle values: the component constructor takes only same-signed components
 * within the minute and second ranges, the decimal constructor splits an angle after refusing what
 * an int cannot hold, and onto_edge moves rounding just past a bound onto that bound.
 */
#include "geometry/angle.h"

#include "foundation/user_message.h"
#include "geometry/message_text.h"

#include <cmath>

namespace Geometry {

Degrees_minutes_seconds::Degrees_minutes_seconds(int degrees, int minutes, double seconds)
    : m_degrees(degrees), m_minutes(minutes), m_seconds(seconds)
{
    // The sign test runs first, so a NaN in the seconds is refused there; it would pass the
    // seconds test below, since fabs(NaN) >= 60 is false.
    check_components_same_sign();
    // In 64 bits, so the magnitude of the lowest int is representable.
    const long long minutes_magnitude = std::llabs(static_cast<long long>(minutes));
    if (minutes_magnitude > 59)
        throw Error_message("The magnitude of the input minutes \"" + Details::stream_text(minutes_magnitude) +
                            "\" is outside of accepted range [0, 60)");
    if (std::fabs(seconds) >= 60)
        throw Error_message("The magnitude of the input seconds \"" + Details::stream_text(std::fabs(seconds)) +
                            "\" is outside of accepted range [0.0, 60.0)");
}

Degrees_minutes_seconds::Degrees_minutes_seconds(double degrees)
{
    Common::traced("Geometry::Degrees_minutes_seconds::Degrees_minutes_seconds", [&] {
        // Converting NaN to int would be undefined, as would any value
        // outside the int range.
        if (std::isnan(degrees)) throw Error_message("The input degrees are not a number");
        if (degrees < -2147483648.0 || degrees > 2147483647.0)
            throw Error_message("The magnitude of the input degrees " + Details::stream_text(degrees) +
                                " is too large");
        // The casts truncate toward zero, so each part keeps the angle's sign: -10.5125 gives -10,
        // then -30.75 and so -30 minutes, then -0.75 * 60 = -45 seconds.
        m_degrees = static_cast<int>(degrees);
        const double fraction = (degrees - m_degrees) * 60;
        m_minutes = static_cast<int>(fraction);
        m_seconds = (fraction - m_minutes) * 60;
    });
}

void Degrees_minutes_seconds::check_components_same_sign() const
{
    // A NaN fails both tests.
    const bool non_negative = m_degrees >= 0 && m_minutes >= 0 && m_seconds >= 0;
    const bool non_positive = m_degrees <= 0 && m_minutes <= 0 && m_seconds <= 0;
    // Zero counts as either sign, so (0, -5, -3.5) passes as non-positive.
    if (!non_negative && !non_positive)
        throw Error_message("Degrees, minutes, and seconds components were (" + Details::stream_text(m_degrees) +
                            ", " + Details::stream_text(m_minutes) + ", " + Details::stream_text(m_seconds) +
                            "), but they must be either all non-negative or all non-positive");
}

double Details::onto_edge(double degrees, double bound)
{
    const double magnitude = std::abs(degrees);
    // One ulp above the bound: for 180 it is 2^-45, about 2.8e-14, so magnitudes up to 180 + 4 *
    // 2^-45 become -180 or 180. NaN and infinity fail the test and come back unchanged.
    const double step = std::nextafter(bound, HUGE_VAL) - bound;
    if (magnitude > bound && magnitude <= bound + edge_rounding_steps * step) return std::copysign(bound, degrees);
    return degrees;
}

}  // namespace Geometry
