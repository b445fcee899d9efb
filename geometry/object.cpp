/*
 * Implements the ring container shared by geographic and planar objects and instantiates it for
 * both trait sets. Each add method inserts its ring into one vector at the end of its kind's range
 * and raises that kind's counter. erase works out from the position which counter to lower. The
 * counters mark the range boundaries that the iterator accessors use. Visibility and limits scan
 * every ring, and raster_intervals hands every ring to object_intervals.
 */
#include "geometry/object.h"

#include "foundation/user_message.h"

#include <algorithm>

namespace Geometry::Details {

template <typename Traits>
void Basic_object<Traits>::insert_ring(std::size_t position, const Ring_type& ring, std::uint32_t& count)
{
    m_rings.insert(m_rings.begin() + static_cast<std::ptrdiff_t>(position), ring);
    ++count;
}

template <typename Traits>
void Basic_object<Traits>::add_island_polygon(const Ring_type& ring)
{
    // Islands occupy indices 1 to m_islands. With two islands the new one lands at index 3, which
    // pushes the above and below rings back by one.
    Common::traced(Traits::add_island_trace, [&] { insert_ring(1 + m_islands, ring, m_islands); });
}

template <typename Traits>
void Basic_object<Traits>::add_above_polygon(const Ring_type& ring)
{
    Common::traced(Traits::add_above_trace,
                   [&] { insert_ring(std::size_t{1} + m_islands + m_aboves, ring, m_aboves); });
}

template <typename Traits>
void Basic_object<Traits>::add_below_polygon(const Ring_type& ring)
{
    Common::traced(Traits::add_below_trace,
                   [&] { insert_ring(std::size_t{1} + m_islands + m_aboves + m_belows, ring, m_belows); });
}

template <typename Traits>
auto Basic_object<Traits>::erase(iterator position) -> iterator
{
    return Common::traced(Traits::erase_trace, [&] {
        const auto index = position - m_rings.begin();
        // Every check runs before a counter or the vector changes.
        if (index == 0) throw Error_message("Cannot erase the parent polygon");
        if (index < 0 || index >= static_cast<std::ptrdiff_t>(m_rings.size()))
            throw Error_message("Input iterator does not refer to any polygon within the linked object");
        // With 2 islands and 1 above ring, index 2 lowers m_islands, index 3 lowers m_aboves and
        // index 4 lowers m_belows.
        if (index <= static_cast<std::ptrdiff_t>(m_islands))
            --m_islands;
        else if (index <= static_cast<std::ptrdiff_t>(m_islands + m_aboves))
            --m_aboves;
        else
            --m_belows;
        return m_rings.erase(position);
    });
}

template <typename Traits>
bool Basic_object<Traits>::is_visible_in(const Limits_type& limits) const
{
    return std::any_of(m_rings.begin(), m_rings.end(),
                       [&](const Ring_type& ring) { return ring.limits().overlaps(limits); });
}

template <typename Traits>
auto Basic_object<Traits>::limits() const -> Limits_type
{
    // The vector always holds the parent, because the constructor inserts it and erase refuses
    // index 0, so front() has a ring to read.
    Limits_type result = m_rings.front().limits();
    for (auto ring = m_rings.begin() + 1; ring != m_rings.end(); ++ring) result.extend(ring->limits());
    return result;
}

template <typename Traits>
Interval_list Basic_object<Traits>::raster_intervals(const Grid& grid, int row)
{
    return Common::traced(Traits::scan_trace, [&] {
        return object_intervals(m_rings, [&](Ring_type& ring) { return ring.raster_intervals(grid, row); });
    });
}

// Explicit instantiation lets the member definitions stay in this file.
template class Basic_object<Geographic_object_traits>;
template class Basic_object<Planar_object_traits>;

}  // namespace Geometry::Details
