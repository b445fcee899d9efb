/*
 * Builds geographic and planar boxes that refuse a minimum above its maximum, and widens a
 * geographic box by a distance. region_buffer moves each edge outward with find_edge, which
 * measures through a caller-supplied function and stops at the first step count reaching the
 * distance. East and west come first, measured at the box's most poleward latitude; north and
 * south follow along the meridian through the middle of the widened box.
 */
#include "geometry/bounding_box.h"

#include "foundation/user_message.h"
#include "geometry/message_text.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace Geometry {

Lat_lon_limits::Lat_lon_limits() : Basic_limits(Longitude(-180.0), Longitude(180.0), Latitude(-90.0), Latitude(90.0))
{
}

Lat_lon_limits::Lat_lon_limits(const Longitude& min_lon, const Longitude& max_lon, const Latitude& min_lat,
                               const Latitude& max_lat)
    : Basic_limits(min_lon, max_lon, min_lat, max_lat)
{
    Common::traced("Geometry::Lat_lon_limits::Lat_lon_limits", [&] {
        if (min_lat > max_lat)
            throw Error_message("Minimum latitude " + Details::stream_text(min_lat.get_degrees()) +
                                " exceeds maximum latitude " + Details::stream_text(max_lat.get_degrees()));
        // West must not exceed east, so a box crossing the 180 meridian cannot be written with
        // west greater than east and is refused.
        if (min_lon > max_lon)
            throw Error_message("Minimum longitude " + Details::stream_text(min_lon.get_degrees()) +
                                " exceeds maximum longitude " + Details::stream_text(max_lon.get_degrees()));
    });
}

Cartesian_limits::Cartesian_limits(double min_x, double max_x, double min_y, double max_y)
    : Basic_limits(min_x, max_x, min_y, max_y)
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

// The order is min_x, max_x, min_y, max_y. at() throws std::out_of_range for fewer than four
// values, and values past the fourth are ignored.
Cartesian_limits::Cartesian_limits(const std::vector<double>& values)
    : Cartesian_limits(values.at(0), values.at(1), values.at(2), values.at(3))
{
}

namespace {

// Moves one edge outward from start in steps of precision (direction +1 or
// -1) until the distance measured from start reaches the wanted distance,
// never past bound. measure gives the distance from start to a coordinate.
// The step count first doubles, then halves back once it overshoots.
double find_edge(double start, int direction, double bound, double precision, double distance,
                 const std::function<double(double)>& measure)
{
    // short_of and exact are reported only for a candidate within the bound. at_bound means the
    // candidate passed the bound and the bound itself measures no more than the distance.
    enum class Outcome { short_of, exact, beyond, at_bound };
    const auto candidate = [&](long long steps) {
        return direction > 0 ? start + steps * precision : start - steps * precision;
    };
    const auto capped = [&](double edge) { return direction > 0 ? std::min(edge, bound) : std::max(edge, bound); };
    const auto evaluate = [&](long long steps) {
        const double edge = candidate(steps);
        const bool past_bound = direction > 0 ? edge > bound : edge < bound;
        const double measured = measure(past_bound ? bound : edge);
        if (measured == distance) return past_bound ? Outcome::at_bound : Outcome::exact;
        if (measured < distance) return past_bound ? Outcome::at_bound : Outcome::short_of;
        return Outcome::beyond;
    };

    // Step counts 1, 3, 7, 15, ... (each 2^k - 1) are tried until one measures beyond the
    // distance; the count tried before it was short.
    long long steps = 0;
    long long increment = 1;
    for (;;) {
        steps += increment;
        increment *= 2;
        const Outcome outcome = evaluate(steps);
        if (outcome == Outcome::at_bound) return bound;
        if (outcome == Outcome::exact) return capped(candidate(steps));
        if (outcome == Outcome::beyond) break;
    }

    bool last_short = false;
    // Bisects between the last short count and the first beyond one. A first beyond at 7 leaves
    // the increment at 8, so 5 is probed, then 4 or 6. A first beyond at 1 leaves an increment of
    // 0, so there is nothing to bisect.
    increment /= 4;
    if (increment > 0) {
        steps -= increment;
        for (;;) {
            const Outcome outcome = evaluate(steps);
            if (outcome == Outcome::at_bound) return bound;
            if (outcome == Outcome::exact) return capped(candidate(steps));
            last_short = outcome == Outcome::short_of;
            increment /= 2;
            if (increment == 0) break;
            steps += last_short ? increment : -increment;
        }
    }
    // The last probe was short, so the answer is the next count, which was already probed beyond.
    // The result is the smallest reaching count when the measure grows with the count.
    if (last_short) ++steps;
    return capped(candidate(steps));
}

}  // namespace

Lat_lon_limits region_buffer(const Lat_lon_limits& limits, double distance, double precision)
{
    return Common::traced("Geometry::region_buffer", [&] {
        // Precision is in degrees, above 0 and at most 90, and 360 divided by it must fit an int;
        // a NaN fails the first test.
        if (!(precision > 0 && precision <= 90) || 360 / precision > 2147483647.0)
            throw Error_message("Invalid precision of " + Details::stream_text(precision) + " encountered");
        // A zero, negative or NaN distance returns the box unchanged.
        if (!(distance > 0)) return limits;

        // A degree of longitude spans the least distance at the most poleward latitude, so
        // measuring there widens the box enough for every latitude it covers.
        const double reference_latitude =
            std::max(std::fabs(limits.min_lat().get_degrees()), std::fabs(limits.max_lat().get_degrees()));
        const auto along_parallel = [&](double start) {
            const Point from{Longitude(start), Latitude(reference_latitude)};
            // Captures by value, so the returned measure outlives the call to along_parallel that
            // built it.
            return [from, reference_latitude](double longitude) {
                return from.distance(Point(Longitude(longitude), Latitude(reference_latitude)),
                                     Precision::ellipsoidal);
            };
        };
        const double east = find_edge(limits.max_lon().get_degrees(), +1, 180, precision, distance,
                                      along_parallel(limits.max_lon().get_degrees()));
        const double west = find_edge(limits.min_lon().get_degrees(), -1, -180, precision, distance,
                                      along_parallel(limits.min_lon().get_degrees()));

        // Taken from the widened edges, so north and south must be found after east and west.
        const double middle_longitude = (east + west) * 0.5;
        const auto along_meridian = [&](double start) {
            const Point from{Longitude(middle_longitude), Latitude(start)};
            return [from, middle_longitude](double latitude) {
                return from.distance(Point(Longitude(middle_longitude), Latitude(latitude)), Precision::ellipsoidal);
            };
        };
        const double north = find_edge(limits.max_lat().get_degrees(), +1, 90, precision, distance,
                                       along_meridian(limits.max_lat().get_degrees()));
        const double south = find_edge(limits.min_lat().get_degrees(), -1, -90, precision, distance,
                                       along_meridian(limits.min_lat().get_degrees()));

        // Each edge is its start plus or minus a whole multiple of precision, or the bound: with
        // max_lon 10 and precision 0.5, east is 10.5, 11 and so on. Edges only move outward, so
        // the constructor's order checks hold.
        return Lat_lon_limits(Longitude(west), Longitude(east), Latitude(south), Latitude(north));
    });
}

}  // namespace Geometry
