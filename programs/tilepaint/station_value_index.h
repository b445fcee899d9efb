// One time step's station values by station id, for the look-up per reach,
// or per pixel drawn from the pixel cache. The ids go into a station index
// built once; the values lie beside it in the same order, so a look-up reads
// one slot of the index and one value.
#pragma once

#include "foundation/station_index.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

class Station_value_index {
public:
    explicit Station_value_index(const std::map<int, float>& values)
    {
        std::vector<int> stations;
        stations.reserve(values.size());
        m_values.reserve(values.size());
        for (const auto& [station, value] : values) {
            stations.push_back(station);
            m_values.push_back(value);
        }
        m_positions = Common::Station_index(stations);
    }
    // Null when the station has no value.
    const float* find(int station) const
    {
        const std::int64_t position = m_positions.find(station);
        return position < 0 ? nullptr : &m_values[static_cast<std::size_t>(position)];
    }

private:
    Common::Station_index m_positions;
    std::vector<float> m_values;
};
