// A hash index over one time step's station values, built once so that the
// look-up per reach, or per pixel drawn from the pixel cache, neither
// searches a tree nor chases a node: open addressing with linear probing
// over one flat table of 8-byte slots, at most two thirds full.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <vector>

class Station_value_index {
public:
    explicit Station_value_index(const std::map<int, float>& values)
    {
        std::size_t capacity = 16;
        int bits = 4;
        while (capacity * 2 < values.size() * 3) {
            capacity *= 2;
            ++bits;
        }
        m_mask = capacity - 1;
        m_shift = 64 - bits;
        m_slots.assign(capacity, Slot{empty, 0});
        for (const auto& [station, value] : values) {
            if (station == empty) {
                m_empty_station_value = value;
                m_has_empty_station = true;
                continue;
            }
            std::size_t at = slot_of(station);
            while (m_slots[at].station != empty) at = (at + 1) & m_mask;
            m_slots[at] = Slot{station, value};
        }
    }
    // Null when the station has no value.
    const float* find(int station) const
    {
        if (station == empty) return m_has_empty_station ? &m_empty_station_value : nullptr;
        for (std::size_t at = slot_of(station);; at = (at + 1) & m_mask) {
            const Slot& slot = m_slots[at];
            if (slot.station == station) return &slot.value;
            if (slot.station == empty) return nullptr;
        }
    }

private:
    // The one id that marks a free slot; a station that has it is kept aside.
    static constexpr int empty = std::numeric_limits<int>::min();
    struct Slot {
        int station;
        float value;
    };
    // Station ids are often consecutive; the top bits of a multiplicative
    // hash spread them.
    std::size_t slot_of(int station) const
    {
        return static_cast<std::size_t>(
            (static_cast<std::uint64_t>(static_cast<std::uint32_t>(station)) * 0x9E3779B97F4A7C15ull) >> m_shift);
    }
    std::size_t m_mask = 0;
    int m_shift = 60;
    std::vector<Slot> m_slots;
    bool m_has_empty_station = false;
    float m_empty_station_value = 0;
};
