#include "streamflow/station_base.h"

#include <algorithm>
#include <cstdint>

Station_base::Station_base(const std::string& path, std::shared_ptr<Log_manager> log,
                           Environment_interface environment)
    : Netcdf_base(path, std::move(log), std::move(environment))
{
}

Station_index::Station_index(const std::vector<int>& identifiers)
{
    if (identifiers.empty()) return;
    // At least a third of the slots stay empty, which keeps probe runs short.
    std::size_t capacity = 2;
    int bits = 1;
    while (capacity < identifiers.size() + identifiers.size() / 2) {
        capacity *= 2;
        ++bits;
    }
    shift = 64 - bits;
    const auto [low, high] = std::minmax_element(identifiers.begin(), identifiers.end());
    smallest = *low;
    slots_per_id = static_cast<double>(capacity) / (static_cast<double>(*high) - static_cast<double>(*low) + 1.0);
    by_rank = true;
    if (place(identifiers, 4 * identifiers.size())) return;
    by_rank = false;
    place(identifiers, SIZE_MAX);
}

bool Station_index::place(const std::vector<int>& identifiers, std::size_t probe_budget)
{
    const std::size_t capacity = std::size_t{1} << (64 - shift);
    slots.assign(capacity, Slot{0, -1});
    const std::size_t mask = capacity - 1;
    std::size_t probes = 0;
    for (std::size_t position = 0; position < identifiers.size(); ++position) {
        const int id = identifiers[position];
        for (std::size_t slot = slot_of(id);; slot = (slot + 1) & mask) {
            if (slots[slot].position < 0) {
                slots[slot] = Slot{id, static_cast<std::int32_t>(position)};
                break;
            }
            if (slots[slot].id == id) break;  // the first one stays
            if (++probes > probe_budget) return false;
        }
    }
    return true;
}

std::size_t Station_index::slot_of(int id) const
{
    if (by_rank) {
        const double offset = static_cast<double>(static_cast<std::int64_t>(id) - smallest) * slots_per_id;
        const auto slot = static_cast<std::size_t>(std::max(0.0, offset));
        return std::min(slot, slots.size() - 1);
    }
    return static_cast<std::size_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(id)) *
                                     0x9E3779B97F4A7C15ULL) >> shift);
}

std::int64_t Station_index::find(int id) const
{
    if (slots.empty()) return -1;
    const std::size_t mask = slots.size() - 1;
    for (std::size_t slot = slot_of(id);; slot = (slot + 1) & mask) {
        if (slots[slot].position < 0) return -1;
        if (slots[slot].id == id) return slots[slot].position;
    }
}

std::int64_t Station_base::getstationidx(const int& id) { return station_positions.find(id); }

namespace {

bool integral_type(int type)
{
    switch (type) {
    case NC_BYTE:
    case NC_SHORT:
    case NC_INT:
    case NC_UBYTE:
    case NC_USHORT:
    case NC_UINT:
    case NC_INT64:
    case NC_UINT64:
        return true;
    default:
        return false;
    }
}

}  // namespace

void Station_base::read_station_variable(const std::string& name, const Station_read_reports& reports)
{
    if (!variable_exists(name)) {
        if (reports.missing_variable_as_invalid)
            report("Invalid variable name " + name + "\nin file" + filename, reports.function_name);
        else
            report("Unknown variable name " + name + " in file " + filename, reports.function_name);
    }
    const auto dimensions = positional_diminfo(name);
    if (dimensions.empty() && !reports.report_missing_dimensions) return;
    if (!loadable_dimension_count(dimensions, name, reports.function_name)) return;
    const int type = getdatatype(name);
    if (!integral_type(type)) {
        report("Invalid data type " + std::to_string(type) + " for station variable " + name + "\nin file" +
                   filename + "\nexpected an integer type",
               reports.function_name);
        return;
    }
    const auto count = loadable_count(dimensions, name, reports.function_name);
    if (!count) return;
    std::vector<int> identifiers(*count, 0);
    read_indexed_extents(nc_get_vara_int, name, getvarid(name), dimensions, identifiers.data());

    Station_index positions(identifiers);
    stationids = std::move(identifiers);
    station_positions = std::move(positions);
}
