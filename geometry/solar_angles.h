// The position of the sun for a date and time, and its azimuth and zenith
// angle seen from a point.
//
// Newcomb's theory of the sun in the form the almanacs used before 1984:
// mean longitude, mean anomaly, eccentricity and obliquity as polynomials in
// Julian centuries from 1900 January 0.5 (the coefficients of Meeus,
// "Astronomical Formulae for Calculators", chapter 18), Kepler's equation
// solved by iteration, the chief lunar and planetary perturbations, nutation
// and aberration; the hour angle from the mean sidereal time. pi is taken as
// 3.141592654, as everywhere in the library.
//
// Accuracy: against the low-precision formulas of the Astronomical Almanac
// (themselves good to 0.01 degrees from 1950 to 2050) the zenith angle agrees
// within 0.004 degrees and the azimuth, as an arc across the sky, within
// 0.007 degrees at daytime positions from 1960 to 2044; the declination at
// the June solstice of 2000 is 23.437 degrees within 0.005.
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
