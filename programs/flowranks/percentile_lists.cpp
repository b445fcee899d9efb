/*
 * Keeps the percentile values of every lookup column in one flat array and answers, for a feature
 * id, with that id's sorted values. index_columns must come first: it sizes the array, marks every
 * column plain and, when the ids are not strictly ascending, builds the station index and marks
 * the columns of a recurring id as shared. The caller then fills every value with set, calls
 * sort_lists once, and afterwards uses find, column_list and remove. Each lookup goes through
 * first_column, and the state of that column picks its own slice, the gathered list or nothing.
 */
#include "programs/flowranks/percentile_lists.h"

#include "foundation/user_message.h"

#include <algorithm>
#include <utility>

namespace {

// Six values, the usual list, sorted by a network of compare-exchanges.
void sort_six(float* v)
{
    // Puts the smaller of the two values at a and the larger at b; the twelve exchanges below, in
    // five rounds, leave all six in ascending order.
    auto exchange = [v](int a, int b) {
        const float low = std::min(v[a], v[b]);
        const float high = std::max(v[a], v[b]);
        v[a] = low;
        v[b] = high;
    };
    exchange(0, 5), exchange(1, 3), exchange(2, 4);
    exchange(1, 2), exchange(3, 4);
    exchange(0, 3), exchange(2, 5);
    exchange(0, 1), exchange(2, 3), exchange(4, 5);
    exchange(1, 2), exchange(3, 4);
}

}  // namespace

std::uint32_t Percentile_lists::first_column(int id) const
{
    // Bisection relies on the strictly ascending order checked in index_columns; the equality test
    // rejects an absent id, for which lower_bound gives the next larger id or the end.
    if (m_ids_ascending) {
        const auto found = std::lower_bound(m_ids->begin(), m_ids->end(), id);
        if (found == m_ids->end() || *found != id) return no_column;
        return static_cast<std::uint32_t>(found - m_ids->begin());
    }
    // The index answers with a negative number for an id it does not hold.
    const std::int64_t column = m_index.find(id);
    return column < 0 ? no_column : static_cast<std::uint32_t>(column);
}

void Percentile_lists::index_columns(const std::vector<int>& column_ids, std::size_t values_per_column)
{
    // Every column number must stay below no_column, which stands for an absent id.
    if (column_ids.size() >= no_column) throw Error_message("Too many features in the lookup files");
    m_ids = &column_ids;
    m_values_per_column = values_per_column;
    // Values are set before they are read; leaving the storage as the
    // system gives it saves a pass over a few dozen megabytes.
    m_values = std::make_unique_for_overwrite<float[]>(column_ids.size() * values_per_column);
    m_state.assign(column_ids.size(), plain);
    // Gathered lists from an earlier indexing are dropped.
    m_shared_lists.clear();
    // Ids listed in ascending order are each listed once and can be found
    // by bisection: no index to build.
    m_ids_ascending = std::adjacent_find(column_ids.begin(), column_ids.end(),
                                         [](int first, int second) { return first >= second; }) == column_ids.end();
    m_index = m_ids_ascending ? Common::Station_index() : Common::Station_index(column_ids);
    if (m_ids_ascending) return;
    // Where the index gives an id another column than the one it sits in, the id recurs: both
    // columns become shared, and operator[] creates the empty gathered list under the index's
    // column.
    for (std::size_t column = 0; column < column_ids.size(); ++column) {
        const auto first = static_cast<std::size_t>(m_index.find(column_ids[column]));
        if (first == column) continue;
        m_state[first] = shared;
        m_state[column] = shared;
        m_shared_lists[static_cast<std::uint32_t>(first)];
    }
}

void Percentile_lists::sort_lists()
{
    const std::size_t columns = m_state.size();
    // Six values, one per lookup file in the usual run, take the fixed network instead of
    // std::sort.
    if (m_values_per_column == 6) {
        for (std::size_t column = 0; column < columns; ++column) sort_six(m_values.get() + column * 6);
    } else {
        for (std::size_t column = 0; column < columns; ++column)
            std::sort(m_values.get() + column * m_values_per_column,
                      m_values.get() + (column + 1) * m_values_per_column);
    }
    if (m_shared_lists.empty()) return;
    // Each shared column's already sorted values are appended to the gathered list of its id's
    // first column, which is sorted at the end; for ids 7, 8, 7 with two values a column, 7's list
    // holds the four values of columns 0 and 2.
    for (std::size_t column = 0; column < columns; ++column) {
        if (m_state[column] != shared) continue;
        std::vector<float>& list = m_shared_lists[first_column((*m_ids)[column])];
        const float* begin = m_values.get() + column * m_values_per_column;
        list.insert(list.end(), begin, begin + m_values_per_column);
    }
    for (auto& [column, list] : m_shared_lists) std::sort(list.begin(), list.end());
}

void Percentile_lists::remove(int id)
{
    const std::uint32_t column = first_column(id);
    if (column == no_column) return;
    // Only the first column is marked; the id's other shared columns reach it through find in
    // column_list, so they answer empty as well.
    m_state[column] = removed;
    m_shared_lists.erase(column);
}

std::span<const float> Percentile_lists::find(int id) const
{
    const std::uint32_t column = first_column(id);
    if (column == no_column) return {};
    switch (m_state[column]) {
    // The column is widened before the multiplication so the offset cannot overflow 32 bits.
    case plain: return {m_values.get() + std::size_t{column} * m_values_per_column, m_values_per_column};
    case shared: {
        const auto list = m_shared_lists.find(column);
        if (list == m_shared_lists.end()) return {};
        return list->second;
    }
    default: return {};
    }
}
