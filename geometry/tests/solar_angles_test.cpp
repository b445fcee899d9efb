#include "geometry/solar_angles.h"

#include "test_support/failure.h"

#include <limits>

using Geometry::Latitude;
using Geometry::Longitude;
using Geometry::Point;
using Geometry::Solar_angles;
using Time::Date_time;

namespace {

Point point(double longitude, double latitude) { return Point(Longitude(longitude), Latitude(latitude)); }

struct Angles {
    double azimuth;
    double zenith;
};

Angles angles(const Solar_angles& sun, const Point& from)
{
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
    EXPECT_NEAR(angles(sun, point(1.84, 30.07)).zenith, 30, 0.02);
    EXPECT_NEAR(angles(sun, point(1.84, 30.07)).azimuth, 180, 0.1);
}

TEST(SolarAngles, SunBelowTheHorizon)
{
    const Solar_angles sun(Date_time(2000, 12, 21, 12, 0, 0));
    const Angles night = angles(sun, point(-105, 40));
    EXPECT_EQ(night.azimuth, std::numeric_limits<double>::lowest());
    EXPECT_EQ(night.zenith, -1.7976931348623157e308);
}

TEST(SolarAngles, ReinitialisingMatchesANewComputation)
{
    Solar_angles sun(Date_time(2000, 6, 21, 12, 0, 0));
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
