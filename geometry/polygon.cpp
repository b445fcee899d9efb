/*
 * Implements closed rings of geographic and planar points through the Basic_polygon template.
 * Trait structs supply the limits type, the point-in-box test, the distance measure for the
 * nearest-segment search and the trace names. A ring is built either from a closed point list or
 * by chaining shared polyline pieces end to end, turning pieces round where needed. The
 * point_sequence helpers do indexing, limits and segment search, and ring_intervals does the scan.
 * The trailing wrappers adapt rings to polylines and the public polygon types to the template.
 */
#include "geometry/polygon.h"

#include "foundation/user_message.h"
#include "geometry/message_text.h"
#include "geometry/point_sequence.h"
#include "geometry/polyline.h"

#include <optional>
#include <string>
#include <utility>

namespace Geometry {
namespace Details {

Lat_lon_limits Geographic_ring_traits::make_limits(double min_x, double max_x, double min_y, double max_y)
{
    return Lat_lon_limits(Longitude(min_x), Longitude(max_x), Latitude(min_y), Latitude(max_y));
}

bool Geographic_ring_traits::within(const Lat_lon_limits& limits, const Cartesian_point& point)
{
    // Box test on plain degrees with edges included, so x of 10 passes longitude limits of 0 to
    // 10.
    return point.get_x() >= limits.min_lon().get_degrees() && point.get_x() <= limits.max_lon().get_degrees() &&
           point.get_y() >= limits.min_lat().get_degrees() && point.get_y() <= limits.max_lat().get_degrees();
}

double Geographic_ring_traits::distance(const Point& from, const Cartesian_point& to)
{
    // Geographic rings compare candidates by ellipsoidal metres and planar rings by Cartesian
    // distance, so closest_segment compares like with like within one ring kind.
    return from.distance(Point(Longitude(to.get_x()), Latitude(to.get_y())), Precision::ellipsoidal);
}

Cartesian_limits Planar_ring_traits::make_limits(double min_x, double max_x, double min_y, double max_y)
{
    return Cartesian_limits(min_x, max_x, min_y, max_y);
}

bool Planar_ring_traits::within(const Cartesian_limits& limits, const Cartesian_point& point)
{
    return limits.contains_point(point);
}

double Planar_ring_traits::distance(const Cartesian_point& from, const Cartesian_point& to)
{
    return from.distance(to);
}

namespace {

// "( x, y )" in the default stream form.
template <typename Coordinates, typename Point_type>
std::string point_text(const Point_type& point)
{
    return "( " + stream_text(Coordinates::x(point)) + ", " + stream_text(Coordinates::y(point)) + " )";
}

}  // namespace

template <typename Traits>
Basic_polygon<Traits>::Basic_polygon(const std::vector<Point_type>& points)
{
    Common::traced(Traits::constructor_trace, [&] {
        // Four is the least a closed ring can have: three corners plus the repeated first point,
        // as in A B C A.
        if (points.size() < 4) throw Error_message(Traits::too_few_points);
        if (points.front() != points.back()) throw Error_message("First and last point not same");
        m_points = points;
    });
}

template <typename Traits>
Basic_polygon<Traits>::Basic_polygon(std::vector<std::shared_ptr<typename Traits::Line_type>>& pieces)
{
    Common::traced(Traits::constructor_trace, [&] {
        // Consecutive pieces share their joining point.
        std::size_t total = 0;
        for (const auto& piece : pieces) total += piece->size();
        // Chaining n pieces drops n - 1 shared points and leaves total - n + 1 points, which must
        // reach 4. Two 2-point pieces give 4 - 2 + 1 = 3 and are refused.
        if (pieces.empty() || total + 1 < 4 + pieces.size())
            throw Error_message("Polygon requires at least four points, the first and last being the same");

        // The chain is worked out on positions and turn flags, so that the
        // caller's sequence and the shared pieces change only once the whole
        // ring has been assembled and found closed.
        struct Link {
            std::shared_ptr<typename Traits::Line_type> piece;
            bool reversed;
        };
        std::vector<Link> chain;
        chain.reserve(pieces.size());
        for (const auto& piece : pieces) chain.push_back({piece, false});
        const auto start_of = [](const Link& link) -> const Point_type& {
            return link.reversed ? link.piece->last() : link.piece->first();
        };
        const auto end_of = [](const Link& link) -> const Point_type& {
            return link.reversed ? link.piece->first() : link.piece->last();
        };

        // For each link, exactly one later piece must touch its end point. A piece that starts
        // there is swapped in next; a piece that ends there is flipped and then swapped in. No
        // candidate, or more than one, throws.
        for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
            const Point_type& end = end_of(chain[i]);
            std::size_t forward = 0;
            std::size_t reverse = 0;
            std::size_t forward_at = 0;
            std::size_t reverse_at = 0;
            for (std::size_t j = i + 1; j < chain.size(); ++j) {
                if (start_of(chain[j]) == end) {
                    ++forward;
                    forward_at = j;
                }
                if (end_of(chain[j]) == end) {
                    ++reverse;
                    reverse_at = j;
                }
            }
            // Example: with A p→q, B r→q and C r→p, B ends at q, so it is flipped to q→r and
            // placed second. C then starts at r, so the ring becomes p q r p.
            if (forward == 1 && reverse == 0) {
                std::swap(chain[i + 1], chain[forward_at]);
            } else if (reverse == 1 && forward == 0) {
                chain[reverse_at].reversed = !chain[reverse_at].reversed;
                std::swap(chain[i + 1], chain[reverse_at]);
            } else {
                throw Error_message(std::string(Traits::piece_prefix) + point_text<typename Traits::Coordinates>(start_of(chain[i])) +
                                    " and ending at " + point_text<typename Traits::Coordinates>(end) +
                                    (forward + reverse == 0 ? " has no other piece that connects to its end"
                                                            : " has multiple other pieces connecting to its ends"));
            }
        }

        std::vector<Point_type> ring;
        // Each link adds all its points but its last, and the final end point closes the ring,
        // giving total + 1 - pieces.size() points.
        ring.reserve(total + 1 - pieces.size());
        for (const Link& link : chain) {
            const int count = static_cast<int>(link.piece->size());
            // A reversed piece is read from index count - 1 downward. The loop stops before the
            // piece's first point, which the next link starts with.
            for (int k = 0; k + 1 < count; ++k) ring.push_back((*link.piece)[link.reversed ? count - 1 - k : k]);
        }
        ring.push_back(end_of(chain.back()));
        // The linking loop never compares the last link's end with the first link's start, so
        // closure is checked here.
        if (ring.front() != ring.back()) throw Error_message("First and last point not same");

        // Nothing below can fail.
        m_points = std::move(ring);
        // Flips each reversed piece in place and writes the chain order back, so afterwards pieces
        // lists them in ring order, each running forward.
        for (std::size_t i = 0; i < chain.size(); ++i) {
            if (chain[i].reversed) chain[i].piece->reverse();
            pieces[i] = chain[i].piece;
        }
    });
}

template <typename Traits>
auto Basic_polygon<Traits>::operator[](int index) -> Point_type&
{
    return Common::traced(Traits::index_trace,
                          [&]() -> Point_type& { return m_points[checked_point_index(index, m_points.size())]; });
}

template <typename Traits>
auto Basic_polygon<Traits>::operator[](int index) const -> const Point_type&
{
    return Common::traced(Traits::index_trace, [&]() -> const Point_type& {
        return m_points[checked_point_index(index, m_points.size())];
    });
}

template <typename Traits>
auto Basic_polygon<Traits>::limits() const -> Limits_type
{
    return points_limits(m_points, Traits::make_limits);
}

template <typename Traits>
Line_segment Basic_polygon<Traits>::get_segment(int index) const
{
    return Common::traced(Traits::segment_trace, [&] { return segment_between(m_points, index); });
}

template <typename Traits>
int Basic_polygon<Traits>::closest_segment(const Point_type& point, const Limits_type& limits) const
{
    return Common::traced(Traits::closest_segment_trace, [&] {
        // Segment i joins points i and i + 1, so a ring of n points has n - 1 segments. A
        // candidate whose nearest point falls outside limits yields nothing and is skipped.
        return closest_segment_index(
            static_cast<int>(m_points.size()) - 1, Cartesian_point(point), limits,
            [&](int i) { return get_segment(i); },
            [&](const Cartesian_point& nearest) -> std::optional<double> {
                if (!Traits::within(limits, nearest)) return std::nullopt;
                return Traits::distance(point, nearest);
            });
    });
}

template <typename Traits>
Interval_list Basic_polygon<Traits>::raster_intervals(const Grid& grid, int row)
{
    return Common::traced(Traits::scan_trace,
                          [&] { return ring_intervals<typename Traits::Coordinates>(m_points, grid, row); });
}

// Explicit instantiation lets the template bodies stay in this file.
template class Basic_polygon<Geographic_ring_traits>;
template class Basic_polygon<Planar_ring_traits>;

}  // namespace Details

namespace {

// The ring's points through its checked index operator.
template <typename Ring>
std::vector<typename Ring::Point_type> ring_points(const Ring& ring, const char* line_constructor)
{
    // Each index passes the ring's checked operator[], and the copy runs inside a trace named
    // after the polyline constructor.
    return Common::traced(line_constructor, [&] {
        std::vector<typename Ring::Point_type> points;
        points.reserve(ring.size());
        for (int i = 0; i < static_cast<int>(ring.size()); ++i) points.push_back(ring[i]);
        return points;
    });
}

}  // namespace

Polyline::Polyline(const Polygon& polygon)
    : Basic_polyline(ring_points(polygon, "Geometry::Polyline::Polyline"))
{
}

Cartesian_polyline::Cartesian_polyline(const Cartesian_polygon& polygon)
    : Basic_polyline(ring_points(polygon, "Geometry::Cartesian_polyline::Cartesian_polyline"))
{
}

Polygon::Polygon(const std::vector<Point>& points) : Basic_polygon(points) {}
Polygon::Polygon(std::vector<std::shared_ptr<Polyline>>& pieces) : Basic_polygon(pieces) {}

Cartesian_polygon::Cartesian_polygon(const std::vector<Cartesian_point>& points) : Basic_polygon(points) {}
Cartesian_polygon::Cartesian_polygon(std::vector<std::shared_ptr<Cartesian_polyline>>& pieces)
    : Basic_polygon(pieces)
{
}

}  // namespace Geometry
