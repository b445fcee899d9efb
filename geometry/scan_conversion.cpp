#include "geometry/scan_conversion.h"

#include "foundation/user_message.h"
#include "geometry/polyline.h"
#include "geometry/scan_conversion_coordinates.h"

namespace Geometry::Details {

void merge_sorted_line_pairs(Interval_list& pairs)
{
    if (pairs.empty()) return;
    std::sort(pairs.begin(), pairs.end());
    std::size_t kept = 0;
    for (std::size_t i = 1; i < pairs.size(); ++i) {
        if (pairs[i].first <= pairs[kept].second)
            pairs[kept].second = std::max(pairs[kept].second, pairs[i].second);
        else
            pairs[++kept] = pairs[i];
    }
    pairs.resize(kept + 1);
}

Interval_list exclusive_or_of_pairs(const Interval_list& pairs)
{
    // Each pair toggles coverage at its first column and just past its last;
    // 64-bit edges keep a last column of INT_MAX from overflowing.
    std::vector<std::int64_t> edges;
    edges.reserve(pairs.size() * 2);
    for (const auto& [first, last] : pairs) {
        if (first > last) continue;
        edges.push_back(first);
        edges.push_back(static_cast<std::int64_t>(last) + 1);
    }
    std::sort(edges.begin(), edges.end());

    Interval_list result;
    bool inside = false;
    std::int64_t run_start = 0;
    for (std::size_t i = 0; i < edges.size();) {
        const std::int64_t at = edges[i];
        std::size_t toggles = 0;
        for (; i < edges.size() && edges[i] == at; ++i) ++toggles;
        // An even number of toggles at one column joins touching runs.
        if (toggles % 2 == 0) continue;
        if (inside)
            result.emplace_back(static_cast<int>(run_start), static_cast<int>(at - 1));
        else
            run_start = at;
        inside = !inside;
    }
    return result;
}

void sort_polygon_crosses(std::vector<Crossing>& crossings, bool column_order)
{
    // A plain exchange sort: a row holds few crossings, and the order of
    // equal keys it leaves is part of the walk's boundary rules.
    for (std::size_t i = 0; i + 1 < crossings.size(); ++i) {
        for (std::size_t j = i + 1; j < crossings.size(); ++j) {
            const bool exchange = column_order ? crossings[j].second > crossings[i].second
                                               : crossings[j].first < crossings[i].first;
            if (exchange) std::swap(crossings[i], crossings[j]);
        }
    }
}

}  // namespace Geometry::Details

namespace Geometry {

Interval_list Polyline::raster_intervals(const Grid& grid, int row) const
{
    return Common::traced("Geometry::Polyline::raster_intervals",
                          [&] { return Details::line_intervals<Details::Geographic_coordinates>(*this, grid, row); });
}

Interval_list Cartesian_polyline::raster_intervals(const Grid& grid, int row) const
{
    return Common::traced("Geometry::Cartesian_polyline::raster_intervals",
                          [&] { return Details::line_intervals<Details::Planar_coordinates>(*this, grid, row); });
}

}  // namespace Geometry
