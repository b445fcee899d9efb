/*
 * Checks Solar_angles, which is built for one Date_time (or reset with initialize) and then gives,
 * for any Point, the sun's azimuth in degrees clockwise from north and its zenith angle through
 * calculate_angles' reference outputs. The first tests pin known moments: a solstice, an equinox,
 * a night, a re-initialised object and the hour-24 end of day. The last test compares many dates
 * and places with the low-precision almanac formulas. When the sun is below the horizon, both
 * outputs are the lowest finite double.
 */
#include "geometry/solar_angles.h"

#include "test_support/failure.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>

using Geometry::Latitude;
using Geometry::Longitude;
using Geometry::Point;
using Geometry::Solar_angles;
using Time::Date_time;

namespace {

// Point takes longitude first, then latitude.
Point point(double longitude, double latitude) { return Point(Longitude(longitude), Latitude(latitude)); }

struct Angles {
    double azimuth;
    double zenith;
};

Angles angles(const Solar_angles& sun, const Point& from)
{
    // Both outputs start at zero, so a result that calculate_angles never writes shows up as zero.
    Angles result{0, 0};
    sun.calculate_angles(from, result.azimuth, result.zenith);
    return result;
}

// Seen from the north pole the zenith angle is 90 degrees less the
// declination.
double declination(const Solar_angles& sun) { return 90 - angles(sun, point(0, 90)).zenith; }

}  // namespace

TEST(SolarAngles, Solstice)
{
    const Solar_angles sun(Date_time(2000, 6, 21, 12, 0, 0));
    // Near the June solstice the declination is close to the obliquity of the ecliptic, about
    // 23.44 degrees.
    EXPECT_NEAR(declination(sun), 23.437, 0.005);
    const Angles noon = angles(sun, point(0, 0));
    EXPECT_NEAR(noon.zenith, 23.44, 0.01);
    // Just east of north: the sun culminates a little after noon.
    EXPECT_NEAR(noon.azimuth, 1.04, 0.05);
}

TEST(SolarAngles, Equinox)
{
    const Solar_angles sun(Date_time(2000, 3, 20, 12, 0, 0));
    EXPECT_NEAR(declination(sun), 0.07, 0.01);
    // The Greenwich hour angle is about -1.84 degrees: the sun stands over
    // longitude 1.84 at the latitude of its declination.
    EXPECT_NEAR(angles(sun, point(1.84, 0.07)).zenith, 0, 0.02);
    // Thirty degrees north of the subsolar point, on the same meridian, the zenith angle is 30 and
    // the sun stands due south (azimuth 180).
    EXPECT_NEAR(angles(sun, point(1.84, 30.07)).zenith, 30, 0.02);
    EXPECT_NEAR(angles(sun, point(1.84, 30.07)).azimuth, 180, 0.1);
}

TEST(SolarAngles, SunBelowTheHorizon)
{
    const Solar_angles sun(Date_time(2000, 12, 21, 12, 0, 0));
    const Angles night = angles(sun, point(-105, 40));
    // Below the horizon both angles are std::numeric_limits<double>::lowest(); the literal on the
    // next line is that same value written out.
    EXPECT_EQ(night.azimuth, std::numeric_limits<double>::lowest());
    EXPECT_EQ(night.zenith, -1.7976931348623157e308);
}

TEST(SolarAngles, ReinitialisingMatchesANewComputation)
{
    Solar_angles sun(Date_time(2000, 6, 21, 12, 0, 0));
    // The comparisons with fresh are exact, so initialize must leave nothing behind from the
    // earlier date.
    sun.initialize(Date_time(2010, 9, 1, 20, 30, 0));
    const Solar_angles fresh(Date_time(2010, 9, 1, 20, 30, 0));
    const Angles a = angles(sun, point(-75, 40));
    const Angles b = angles(fresh, point(-75, 40));
    EXPECT_EQ(a.azimuth, b.azimuth);
    EXPECT_EQ(a.zenith, b.zenith);
    // In the afternoon of the east coast the sun stands south-west.
    EXPECT_GT(a.azimuth, 180);
    EXPECT_LT(a.azimuth, 270);
}

TEST(SolarAngles, EndOfDayIsTheNextMidnight)
{
    // Hour 24 is accepted. The second case also rolls over into a new year.
    const std::vector<std::pair<Date_time, Date_time>> cases = {
        {Date_time(2015, 6, 1, 24, 0, 0), Date_time(2015, 6, 2, 0, 0, 0)},
        {Date_time(2015, 12, 31, 24, 0, 0), Date_time(2016, 1, 1, 0, 0, 0)},
    };
    for (const auto& [end_of_day, midnight] : cases) {
        const Angles a = angles(Solar_angles(end_of_day), point(120, -30));
        const Angles b = angles(Solar_angles(midnight), point(120, -30));
        EXPECT_EQ(a.azimuth, b.azimuth) << midnight;
        EXPECT_EQ(a.zenith, b.zenith) << midnight;
    }
}

namespace {

// The sun's zenith angle and azimuth by the low-precision formulas of the
// Astronomical Almanac (good to 0.01 degrees from 1950 to 2050), worked with
// the true pi from days since 2000 January 1 at noon.
Angles almanac_angles(int year, unsigned month, unsigned day, double hours, double longitude, double latitude)
{
    using namespace std::chrono;
    const double rad = std::numbers::pi / 180;
    // Days since 2000 January 1 at 12:00. For example, 2000-01-01 at 12:00 gives 0 - 0.5 + 12/24 =
    // 0.
    const double n = (sys_days{std::chrono::year{year} / month / day} - sys_days{2000y / January / 1}).count() - 0.5 +
                     hours / 24;
    const double mean_longitude = 280.460 + 0.9856474 * n;
    const double anomaly = (357.528 + 0.9856003 * n) * rad;
    const double ecliptic_longitude =
        (mean_longitude + 1.915 * std::sin(anomaly) + 0.020 * std::sin(2 * anomaly)) * rad;
    const double obliquity = (23.439 - 0.0000004 * n) * rad;
    const double right_ascension =
        std::atan2(std::cos(obliquity) * std::sin(ecliptic_longitude), std::cos(ecliptic_longitude));
    const double declination = std::asin(std::sin(obliquity) * std::sin(ecliptic_longitude));
    const double sidereal_hours = 18.697375 + 24.065709824279 * n;
    // Sidereal hours times 15 give degrees at Greenwich. Adding the east longitude and subtracting
    // the right ascension gives the local hour angle.
    const double hour_angle = (sidereal_hours * 15 + longitude) * rad - right_ascension;
    const double phi = latitude * rad;
    // The spherical law of cosines between the observer's zenith and the sun.
    const double zenith = std::acos(std::sin(phi) * std::sin(declination) +
                                    std::cos(phi) * std::cos(declination) * std::cos(hour_angle));
    // Clockwise from north.
    const double azimuth = std::atan2(-std::cos(declination) * std::sin(hour_angle),
                                      std::cos(phi) * std::sin(declination) -
                                          std::sin(phi) * std::cos(declination) * std::cos(hour_angle));
    double azimuth_degrees = azimuth / rad;
    // atan2 yields -180 to 180 degrees; this maps the result to 0 to 360.
    if (azimuth_degrees < 0) azimuth_degrees += 360;
    return {azimuth_degrees, zenith / rad};
}

}  // namespace

TEST(SolarAngles, AgreesWithTheAlmanacFormula)
{
    struct Moment {
        int year;
        unsigned month, day;
        int hour, minute;
    };
    // Every moment lies between 1950 and 2050, where the almanac formulas hold to 0.01 degrees.
    const Moment moments[] = {
        {1960, 2, 29, 6, 15}, {1987, 4, 10, 19, 21}, {2000, 1, 1, 12, 0},  {2003, 10, 30, 3, 5},
        {2015, 7, 4, 17, 40}, {2026, 12, 14, 21, 0}, {2044, 5, 31, 9, 30},
    };
    const std::pair<double, double> places[] = {{0, 0},      {-105, 40},   {-75, 40},  {151.2, -33.9}, {-157.9, 21.3},
                                                {139.7, 35.7}, {-70, -60}, {25, 70},   {90, 10},       {-120, 55}};
    double worst_zenith = 0, worst_azimuth = 0;
    int daytime = 0;
    for (const auto& m : moments) {
        const Solar_angles sun(
            Date_time(m.year, static_cast<int>(m.month), static_cast<int>(m.day), m.hour, m.minute, 0));
        for (const auto& [longitude, latitude] : places) {
            const Angles expected =
                almanac_angles(m.year, m.month, m.day, m.hour + m.minute / 60.0, longitude, latitude);
            const Angles got = angles(sun, point(longitude, latitude));
            // A sun clearly below the horizon must give the sentinel, not an angle.
            if (expected.zenith > 90.05) {
                EXPECT_EQ(got.zenith, std::numeric_limits<double>::lowest()) << m.year << " " << longitude;
                continue;
            }
            // This skips the band around the horizon, where the two methods may place the sun on
            // different sides. It also skips zenith angles under one degree, where the azimuth is
            // ill-defined.
            if (expected.zenith > 89.95 || expected.zenith < 1) continue;
            ++daytime;
            worst_zenith = std::max(worst_zenith, std::fabs(got.zenith - expected.zenith));
            double azimuth_difference = std::fabs(got.azimuth - expected.azimuth);
            // The shorter way round the circle: 359 against 1 gives 358, which becomes 2.
            azimuth_difference = std::min(azimuth_difference, 360 - azimuth_difference);
            // As an arc across the sky: near the zenith the azimuth says little.
            worst_azimuth =
                std::max(worst_azimuth, azimuth_difference * std::sin(expected.zenith * std::numbers::pi / 180));
        }
    }
    // Guards against the tolerances passing because almost every case was skipped.
    EXPECT_GT(daytime, 20);
    EXPECT_LT(worst_zenith, 0.02);
    EXPECT_LT(worst_azimuth, 0.02);
}
