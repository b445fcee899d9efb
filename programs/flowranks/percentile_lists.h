// The percentile flows of each feature of the lookup files, by feature id.
//
// The lookup files hold one column per feature; an id may head more than
// one column, and then its list gathers the values of all of them. A run
// classifies millions of flows against these lists, so they live in one flat
// array behind an open-addressing index built once, and each list is sorted
// once when complete instead of at every classification.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class Percentile_lists {
public:
    // One empty list for each distinct id; column j feeds the list of
    // column_ids[j], which receives values_per_column values from it.
    void index_columns(const std::vector<int>& column_ids, std::size_t values_per_column);

    // Appends the next value of column j to its id's list.
    void append(std::size_t column, float value)
    {
        const std::uint32_t slot = m_column_slot[column];
        m_values[m_list_begin[slot] + m_list_fill[slot]++] = value;
    }

    // Sorts every list ascending; call once all values are appended.
    void sort_lists();

    // The id has no list from then on; an id without one is passed over.
    void remove(int id);

    // The id's list, empty when it has none.
    std::span<const float> find(int id) const;
    // The list of the id heading column j, without a search.
    std::span<const float> column_list(std::size_t column) const { return list_of_slot(m_column_slot[column]); }

private:
    static constexpr std::uint32_t no_slot = UINT32_MAX;

    std::size_t position_of(int id) const;
    std::span<const float> list_of_slot(std::uint32_t slot) const
    {
        if (m_removed[slot]) return {};
        return {m_values.data() + m_list_begin[slot], m_list_fill[slot]};
    }

    // Open addressing with linear probing; m_slot_at holds no_slot where free.
    std::vector<int> m_id_at;
    std::vector<std::uint32_t> m_slot_at;
    std::size_t m_mask = 0;
    int m_shift = 32;

    std::vector<std::uint32_t> m_column_slot;
    std::vector<std::size_t> m_list_begin;  // one more than there are lists
    std::vector<std::uint32_t> m_list_fill;
    std::vector<unsigned char> m_removed;
    std::vector<float> m_values;
};
