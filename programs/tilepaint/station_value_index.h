// A hash index over one time step's station values, built once per layer so
// that the look-up per reach or per cached pixel does not search a tree.
#pragma once

#include <map>
#include <unordered_map>

class Station_value_index {
public:
    explicit Station_value_index(const std::map<int, float>& values)
    {
        m_values.reserve(values.size());
        for (const auto& [station, value] : values) m_values.emplace(station, value);
    }
    // Null when the station has no value.
    const float* find(int station) const
    {
        const auto found = m_values.find(station);
        return found == m_values.end() ? nullptr : &found->second;
    }

private:
    std::unordered_map<int, float> m_values;
};
