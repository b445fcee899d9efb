/*
 * Builds the table once from a list of ids. It sizes the table to a power of two, then tries
 * placing the ids by rank within a probe budget, and otherwise places them again by Fibonacci
 * hashing. find and home then read the table using the same mode, mask and shift.
 */
#include "foundation/station_index.h"

#include "foundation/user_message.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace Common {

Station_index::Station_index(const std::vector<int>& ids)
{
    if (ids.empty()) return;
    if (ids.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw Error_message("Too many station ids to index: " + std::to_string(ids.size()));
    std::size_t capacity = 8;
    unsigned bits = 3;
    // Doubles up to the first power of two above a third more than the ids: for 6 ids, 6 + 2 + 1 =
    // 9 exceeds 8, so capacity is 16, bits is 4, and shift is 60, keeping the hash's top four
    // bits.
    while (capacity < ids.size() + ids.size() / 3 + 1) {
        capacity *= 2;
        ++bits;
    }
    mask = capacity - 1;
    shift = 64 - bits;
    const auto [low, high] = std::minmax_element(ids.begin(), ids.end());
    smallest = *low;
    // Computed in double because the range of int ids can reach 2^32, which overflows int.
    slots_per_id = static_cast<double>(capacity) / (static_cast<double>(*high) - static_cast<double>(*low) + 1.0);
    by_rank = true;
    // The budget is four probes an id on average. place starts from a fresh empty table, so the
    // hashed pass needs no clearing.
    if (place(ids, 4 * ids.size())) return;
    by_rank = false;
    place(ids, SIZE_MAX);
}

bool Station_index::place(const std::vector<int>& ids, std::size_t probe_budget)
{
    slots.assign(mask + 1, Slot{});
    std::size_t probes = 0;
    for (std::size_t position = 0; position < ids.size(); ++position) {
        const int id = ids[position];
        for (std::size_t slot = home(id);; slot = (slot + 1) & mask) {
            Slot& entry = slots[slot];
            if (entry.position < 0) {
                entry = Slot{id, static_cast<std::int32_t>(position)};
                break;
            }
            if (entry.id == id) break;  // the first one stays
            if (++probes > probe_budget) return false;
        }
    }
    return true;
}

}  // namespace Common
