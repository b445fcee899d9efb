// The percentile flows of each feature of the lookup files, by feature id.
//
// The lookup files hold one column per feature and the same number of
// values (one per file) in every column. An id usually heads one column;
// one that heads several gets the values of all of them. A run classifies
// millions of flows against these lists, so the values stay in one flat
// array, column by column, each column sorted once when complete. Ids in
// ascending order are found by bisection, others through the station index;
// a caller that knows which column to expect an id in skips the
// search.
#pragma once

#include "foundation/station_index.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

class Percentile_lists {
public:
    Percentile_lists() = default;
    // The lists keep pointing at the ids they were built on.
    Percentile_lists(const Percentile_lists&) = delete;
    Percentile_lists& operator=(const Percentile_lists&) = delete;

    // One empty list for each distinct id of column_ids, which must outlive
    // the lists; each column is to receive values_per_column values.
    void index_columns(const std::vector<int>& column_ids, std::size_t values_per_column);

    // Value number `value` (from 0) of the column.
    void set(std::size_t column, std::size_t value, float unpacked)
    {
        m_values[column * m_values_per_column + value] = unpacked;
    }

    // Sorts every list ascending, gathering the lists of ids that head more
    // than one column; call once all values are set.
    void sort_lists();

    // The id has no list from then on; an id without one is passed over.
    void remove(int id);

    // The id's list, empty when it has none.
    std::span<const float> find(int id) const;
    // The same for the id heading the column.
    std::span<const float> column_list(std::size_t column) const
    {
        if (m_state[column] == plain)
            return {m_values.get() + column * m_values_per_column, m_values_per_column};
        return find((*m_ids)[column]);
    }

private:
    static constexpr std::uint32_t no_column = UINT32_MAX;
    // What a column's list is.
    static constexpr unsigned char plain = 0;     // its own values
    static constexpr unsigned char shared = 1;    // its id heads other columns too
    static constexpr unsigned char removed = 2;   // none

    // The first column of the id, or no_column.
    std::uint32_t first_column(int id) const;

    const std::vector<int>* m_ids = nullptr;
    bool m_ids_ascending = false;
    std::size_t m_values_per_column = 0;
    // The first column of each id, when they are not ascending.
    Common::Station_index m_index;
    std::vector<unsigned char> m_state;
    std::unique_ptr<float[]> m_values;
    // The gathered lists of ids heading several columns, by first column.
    std::unordered_map<std::uint32_t, std::vector<float>> m_shared_lists;
};
