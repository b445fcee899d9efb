// A NetCDF file whose variables have one row per station (river feature).
//
// The station list gives each station's row: the position of its identifier.
// Concrete files fill it their own way; look-ups go through a hash index
// built with the list, since a national list holds millions of identifiers
// and a comparison asks for one station after another.
#pragma once

#include "streamflow/netcdf_base.h"

#include <cstdint>
#include <vector>

// Position of the first occurrence of each identifier: an open-addressing
// table in one flat array, so that a look-up touches one or two cache lines
// where a node-based map chases pointers through millions of nodes.
//
// Identifiers are first placed by their rank within the range of all of
// them, which keeps the table in identifier order: comparisons that go
// through a region's stations in ascending or descending order then walk the
// table instead of jumping across it. Identifiers crowded into part of their
// range would make long runs of occupied slots; when placing them takes more
// than a few probes each, the table is built again with a multiplicative
// hash that spreads any set evenly.
class Station_index {
public:
    // Station lists are loaded with at most 2^31 - 1 entries.
    explicit Station_index(const std::vector<int>& identifiers = {});
    std::int64_t find(int id) const;

private:
    struct Slot {
        std::int32_t id;
        std::int32_t position;  // -1 for an empty slot
    };
    std::size_t slot_of(int id) const;
    // Places every identifier; false when the probes exceed the budget.
    bool place(const std::vector<int>& identifiers, std::size_t probe_budget);

    std::vector<Slot> slots;
    bool by_rank = false;
    std::int64_t smallest = 0;
    double slots_per_id = 0;  // slots per unit of identifier range
    int shift = 64;
};

class Station_base : public Netcdf_base {
public:
    Station_base(const std::string& path, std::shared_ptr<Log_manager> log, Environment_interface environment);

    virtual void loadstationdata() = 0;
    // The position of the first identifier equal to id, or -1.
    virtual std::int64_t getstationidx(const int& id);
    std::vector<int> getstationdata() const { return stationids; }

protected:
    // How a file reports the two problems whose texts differ between files.
    struct Station_read_reports {
        std::string function_name;
        bool missing_variable_as_invalid;  // "Invalid variable name" or "Unknown variable name"
        bool report_missing_dimensions;    // whether a variable without dimensions gets the count report too
    };

    // Reads the integer variable name into the station list and indexes it.
    // Problems are reported and leave the list as it was.
    void read_station_variable(const std::string& name, const Station_read_reports& reports);

    std::vector<int> stationids;

private:
    Station_index station_positions;
};
