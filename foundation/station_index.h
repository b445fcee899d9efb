// The position of each station id in a list of ids, for look-ups one id at a
// time over national lists of millions of ids. Ids are int, which is the
// int32_t of the id variables in NetCDF files.
//
// An open-addressing table with linear probing, at most three quarters
// full: a look-up reads one or two neighbouring slots of one flat array,
// where a node-based map follows a pointer to a node elsewhere in memory,
// which costs a cache miss of its own on every look-up into a large list.
// Of equal ids the first keeps its position.
//
// Ids are first placed by their rank within the range of all of them, which
// keeps the table in id order: a caller that goes through a region's
// stations in ascending or descending order then walks the table instead of
// jumping across it, one cache miss per many look-ups. Ids crowded into part
// of their range would make long runs of occupied slots; when placing them
// takes more than a few probes each, the table is built again with Fibonacci
// hashing, which spreads any set of ids evenly.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Common {

class Station_index {
public:
    Station_index() = default;
    // ids holds at most 2^31 - 1 entries.
    explicit Station_index(const std::vector<int>& ids);

    // The position of the first id equal to id, or -1.
    std::int64_t find(int id) const
    {
        if (slots.empty()) return -1;
        for (std::size_t slot = home(id);; slot = (slot + 1) & mask) {
            const Slot& entry = slots[slot];
            if (entry.position < 0) return -1;
            if (entry.id == id) return entry.position;
        }
    }

private:
    struct Slot {
        int id = 0;
        std::int32_t position = -1;  // -1: empty
    };

    std::size_t home(int id) const
    {
        if (by_rank) {
            const double offset = static_cast<double>(static_cast<std::int64_t>(id) - smallest) * slots_per_id;
            return offset <= 0 ? 0 : std::min(static_cast<std::size_t>(offset), mask);
        }
        // Fibonacci hashing: consecutive ids spread over the whole table.
        return static_cast<std::size_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(id)) *
                                         0x9e3779b97f4a7c15ULL) >>
                                        shift);
    }

    // Places every id; false once the probes exceed probe_budget.
    bool place(const std::vector<int>& ids, std::size_t probe_budget);

    bool by_rank = false;
    std::int64_t smallest = 0;
    double slots_per_id = 0;  // slots per unit of the ids' range
    std::vector<Slot> slots;
    std::size_t mask = 0;
    unsigned shift = 64;
};

}  // namespace Common
