// The position of the sun for a date and time, and its azimuth and zenith
// angle seen from a point.
#pragma once

#include "foundation/date_time.h"
#include "geometry/point.h"

namespace Geometry {

class Solar_angles {
public:
    // The time is taken as universal time.
    explicit Solar_angles(const Time::Date_time& time);
    void initialize(const Time::Date_time& time);

    // Degrees: the azimuth clockwise from north, the zenith angle from the
    // vertical. With the sun below the horizon both are the lowest finite
    // double.
    void calculate_angles(const Point& point, double& azimuth, double& zenith) const;

private:
    double m_sin_declination = 0;
    double m_cos_declination = 0;
    double m_declination = 0;
    // The sun's Greenwich hour angle in radians, negated: a longitude in
    // radians minus this is the local hour angle.
    double m_hour_angle_offset = 0;
    // Astronomical units.
    double m_earth_sun_distance = 0;
};

}  // namespace Geometry
