/*
 * Computes the sun's declination and Greenwich hour angle once for a universal time, then turns
 * them into azimuth and zenith for any number of points. initialize reduces the time to days and
 * centuries, solves for the eccentric and true anomaly, adds the arcsecond correction terms to get
 * apparent longitude and obliquity, and derives right ascension and hour angle. calculate_angles
 * reads only the stored declination sine and cosine and the negated hour angle, so calling
 * initialize again moves the same object to a new time.
 */
#include "geometry/solar_angles.h"

#include "foundation/user_message.h"

#include <cmath>
#include <limits>

namespace Geometry {

namespace {

// Multiplying by k turns degrees into radians before each trig call; dividing by k turns an
// inverse trig result back into degrees.
constexpr double k = degrees_to_radians_factor;

// The remainder of a division by 360, with the sign of x.
double r(double x) { return x - std::trunc(x / 360) * 360; }

// Converges in a handful of passes for every eccentricity the orbit formula
// gives; the bound only guards the loop.
constexpr int maximum_anomaly_passes = 100;

}  // namespace

Solar_angles::Solar_angles(const Time::Date_time& time)
{
    // Runs initialize under the constructor's qualified name, the form the failure traces in the
    // tests list.
    Common::traced("Geometry::Solar_angles::Solar_angles", [&] { initialize(time); });
}

void Solar_angles::initialize(const Time::Date_time& time)
{
    // 24:00:00 counts as the start of the next day, whose day of the year
    // (and, after 31 December, year) is already the next one.
    const int day = Time::day_of_year(time);
    long year = time.year();
    double seconds_of_day = 0;
    if (time.hour() == 24) {
        if (day == 1) ++year;
    } else {
        // trunc drops fractional seconds, so 12:30:15.7 gives 45015.
        seconds_of_day = std::trunc(time.hour() * 3600.0 + time.minute() * 60 + time.second());
    }
    // Degrees of rotation since midnight, 360 per 86400 seconds: noon gives 43200 / 240 = 180.
    const double g = seconds_of_day / 10 / 24;

    // Integer division truncates: 2000 gives (3652500 - 25) / 100 = 36524, and 1901 gives 365.
    const long days_before_year = ((year - 1900) * 36525 - 25) / 100;
    // 1 January 2000 at noon gives 1 + 36524 - 0.5 + 180 / 360 = 36525, so t is exactly 1.
    const double d = day + days_before_year - 0.5 + g / 360;
    const double t = d / 36525;
    const double big_d = 36525 * t;

    // r keeps the sign of its argument: r(725) is 5 and r(-370) is -10. The inner r shrinks the
    // large rate term before the constants are added.
    const double mean_longitude = r(r(0.9856473354 * big_d) + 279.69668 + 0.000303 * t * t);
    const double mean_anomaly = r(r(0.985600267 * big_d) + 358.47583 + t * t * (-3e-6 * t - 0.00015));
    const double e = (-1.26e-7 * t - 4.18e-5) * t + 0.01675104;

    // Repeats E = M + e sin E in radians until the relative change falls within the tolerance or
    // the pass limit is reached.
    double previous = mean_anomaly * k;
    double eccentric = mean_anomaly * k + e * std::sin(previous);
    for (int pass = 0; pass < maximum_anomaly_passes; ++pass) {
        const double relative_change = (eccentric - previous) / eccentric;
        // The test is written as a negation, so a NaN ratio, as from a zero eccentric anomaly,
        // also ends the loop.
        if (!(relative_change > 1.1920929e-7 || relative_change < -1.1920929e-7)) break;
        previous = eccentric;
        eccentric = mean_anomaly * k + e * std::sin(previous);
    }
    const double eccentric_degrees = eccentric / k;

    // When the sign of the result disagrees with sin E, 180 is added. A result that is still
    // negative is then wrapped into [0, 360).
    double true_anomaly = 2 * std::atan(std::sqrt((1 + e) / (1 - e)) * std::tan(0.5 * eccentric_degrees * k)) / k;
    if (std::sin(eccentric_degrees * k) * true_anomaly < 0) true_anomaly += 180;
    if (true_anomaly < 0) true_anomaly += 360;

    const double distance = 1 - e * std::cos(eccentric_degrees * k);
    const double sidereal = r(r(0.98564734 * big_d) + 279.6909832 + 0.00038708 * t * t);
    const double mean_obliquity = ((5.03e-7 * t - 1.64e-6) * t - 0.0130125) * t + 23.452294;

    const double moon_anomaly =
        r(r(477000 * t) + 296.104608 + ((1.4388e-5 * t + 0.00919167) * t + 198.8491083) * t);
    const double moon_elongation = r(r(444960 * t) + 350.737486 + (0.001436 * t + 307.1142167) * t);
    const double moon_node = r(r(-1800 * t) + 259.183275 + (0.0020778 * t - 134.142008) * t);
    const double moon_longitude = r(r(480960 * t) + 270.434164 + (-0.0011333 * t + 307.8831417) * t);

    // These terms are in arcseconds. They are divided by 3600 when they are added to the apparent
    // longitude and obliquity.
    const double lunar = 6.454 * std::sin(moon_elongation * k) + 0.013 * std::sin(3 * moon_elongation * k) +
                         0.177 * std::sin((moon_anomaly + moon_elongation) * k) -
                         0.424 * std::sin((moon_elongation - moon_anomaly) * k);
    const double nutation_longitude = 0.209 * std::sin(2 * moon_node * k) -
                                      (17.234 - 0.017 * t) * std::sin(moon_node * k) -
                                      0.204 * std::sin(2 * moon_longitude * k) -
                                      1.257 * std::sin(2 * mean_longitude * k) + 0.127 * std::sin(moon_anomaly * k);
    const double nutation_obliquity = 9.214 * std::cos(moon_node * k) + 0.546 * std::cos(2 * mean_longitude * k) -
                                      0.09 * std::cos(2 * moon_node * k) + 0.088 * std::cos(2 * moon_longitude * k);
    // The (1.882 - 0.016 T) coefficient is multiplied by k as well, as the
    // formula has always been computed.
    double planetary = 0.202 * std::sin((315.6 + 893.3 * t) * k) +
                       (0.266 * std::sin((119 * t + 31.8) * k) +
                        (1.882 - 0.016 * t) * k * std::sin((150.27 * t + 57.24) * k)) +
                       1.089 * t * t;
    planetary += 6.4 * std::sin((20.2 * t + 231.19) * k);

    const double apparent_longitude = mean_longitude + (true_anomaly - mean_anomaly) + (-20.47 / distance) / 3600 +
                                      lunar / 3600 + planetary / 3600 + nutation_longitude / 3600;
    const double obliquity = nutation_obliquity / 3600 + mean_obliquity;

    // The same quadrant correction is applied as for the true anomaly, ending in [0, 360).
    double right_ascension = std::atan(std::tan(apparent_longitude * k) * std::cos(obliquity * k)) / k;
    if (std::sin(apparent_longitude * k) * right_ascension < 0) right_ascension += 180;
    if (right_ascension < 0) right_ascension += 360;

    double h0 = sidereal - right_ascension;
    if (h0 > 180) h0 -= 360;
    const double declination = std::asin(std::sin(apparent_longitude * k) * std::sin(obliquity * k));
    // Adding g carries the hour angle through the day, and the result is wrapped to [-180, 180].
    // For example, h0 = 0 at noon gives 0 + 180 - 180 = 0.
    double greenwich_hour_angle = h0 + g - 180;
    if (greenwich_hour_angle > 180) greenwich_hour_angle -= 360;
    if (greenwich_hour_angle < -180) greenwich_hour_angle += 360;

    m_sin_declination = std::sin(declination);
    m_cos_declination = std::cos(declination);
    m_declination = declination;
    // Kept negated and in radians, so the local hour angle is one subtraction per point.
    m_hour_angle_offset = -greenwich_hour_angle * k;
    m_earth_sun_distance = distance;
}

void Solar_angles::calculate_angles(const Point& point, double& azimuth, double& zenith) const
{
    const double latitude = point.get_latitude().get_degrees() * k;
    const double hour_angle = point.get_longitude().get_degrees() * k - m_hour_angle_offset;
    // atan2 gives the azimuth measured from south, and 180 - a turns it clockwise from north. The
    // zenith comes from the spherical cosine rule.
    const double a = -std::atan2(m_cos_declination * std::sin(hour_angle),
                                 std::sin(latitude) * m_cos_declination * std::cos(hour_angle) -
                                     std::cos(latitude) * m_sin_declination);
    const double z = std::acos(std::cos(latitude) * m_cos_declination * std::cos(hour_angle) +
                               std::sin(latitude) * m_sin_declination);
    azimuth = 180 - a * radians_to_degrees_factor;
    zenith = z * radians_to_degrees_factor;
    // A zenith above 90 means the sun is below the horizon.
    if (zenith > 90) {
        azimuth = std::numeric_limits<double>::lowest();
        zenith = std::numeric_limits<double>::lowest();
    }
}

}  // namespace Geometry
