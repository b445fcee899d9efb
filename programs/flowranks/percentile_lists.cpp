#include "programs/flowranks/percentile_lists.h"

#include "foundation/user_message.h"

#include <algorithm>
#include <limits>
#include <string>

namespace {

// Fibonacci hashing: feature ids are often close together, and the
// multiplication spreads neighbours over the whole table.
std::size_t hash_position(int id, int shift)
{
    return (static_cast<std::uint32_t>(id) * 0x9E3779B1u) >> shift;
}

}  // namespace

std::size_t Percentile_lists::position_of(int id) const
{
    std::size_t position = hash_position(id, m_shift);
    while (m_slot_at[position] != no_slot && m_id_at[position] != id) position = (position + 1) & m_mask;
    return position;
}

void Percentile_lists::index_columns(const std::vector<int>& column_ids, std::size_t values_per_column)
{
    if (column_ids.size() >= no_slot) throw Error_message("Too many features in the lookup files");
    // At most half full, so that probes stay short.
    int bits = 4;
    while ((std::size_t{1} << bits) < 2 * column_ids.size()) ++bits;
    m_shift = 32 - bits;
    m_mask = (std::size_t{1} << bits) - 1;
    m_id_at.assign(m_mask + 1, 0);
    m_slot_at.assign(m_mask + 1, no_slot);

    m_column_slot.resize(column_ids.size());
    std::vector<std::size_t> columns_of_slot;
    columns_of_slot.reserve(column_ids.size());
    for (std::size_t column = 0; column < column_ids.size(); ++column) {
        const std::size_t position = position_of(column_ids[column]);
        if (m_slot_at[position] == no_slot) {
            m_slot_at[position] = static_cast<std::uint32_t>(columns_of_slot.size());
            m_id_at[position] = column_ids[column];
            columns_of_slot.push_back(0);
        }
        ++columns_of_slot[m_slot_at[position]];
        m_column_slot[column] = m_slot_at[position];
    }

    const std::size_t slots = columns_of_slot.size();
    m_list_begin.resize(slots + 1);
    m_list_begin[0] = 0;
    for (std::size_t slot = 0; slot < slots; ++slot)
        m_list_begin[slot + 1] = m_list_begin[slot] + columns_of_slot[slot] * values_per_column;
    m_list_fill.assign(slots, 0);
    m_removed.assign(slots, 0);
    m_values.assign(m_list_begin[slots], 0.0f);
}

void Percentile_lists::sort_lists()
{
    for (std::size_t slot = 0; slot + 1 < m_list_begin.size(); ++slot)
        std::sort(m_values.begin() + static_cast<std::ptrdiff_t>(m_list_begin[slot]),
                  m_values.begin() + static_cast<std::ptrdiff_t>(m_list_begin[slot] + m_list_fill[slot]));
}

void Percentile_lists::remove(int id)
{
    if (m_slot_at.empty()) return;
    const std::size_t position = position_of(id);
    if (m_slot_at[position] != no_slot) m_removed[m_slot_at[position]] = 1;
}

std::span<const float> Percentile_lists::find(int id) const
{
    if (m_slot_at.empty()) return {};
    const std::size_t position = position_of(id);
    if (m_slot_at[position] == no_slot) return {};
    return list_of_slot(m_slot_at[position]);
}
