/*
 * Reads each region's station identifiers from its CSV file under PP_SUPPORT and keeps them per
 * region in a map. get_rfc_stationids answers from the map and, with load, calls load_station_data
 * once, then looks again without load, so no second read follows.
 */
#include "programs/subsetaudit/rfc_station.h"

#include "foundation/station_list.h"
#include "foundation/user_message.h"
#include "streamflow/filesystem_helper.h"

std::vector<int> Reader_station_csv::read_station_file(std::string path)
{
    return Common::traced("main::read_station_file", [&] { return Common::read_station_list(path); });
}

RFC_station::RFC_station(Environment_interface environment_interface) : environment(std::move(environment_interface))
{
}

std::vector<int> RFC_station::get_rfc_stationids(RfcAbbrev::ENUM region, bool load)
{
    const auto held = station_ids.find(region);
    if (held != station_ids.end()) return held->second;
    if (!load) return {};
    load_station_data(region);
    return get_rfc_stationids(region, false);
}

void RFC_station::load_station_data(RfcAbbrev::ENUM region)
{
    const std::string directory = environment.getvalue(EnvironVar::PP_SUPPORT) + "/rfc_station_ids";
    const auto paths = Filesystem_helper().getfilelist(directory, false, {"vorn"}, {}, ".csv");
    const std::string search = rfc_string_val(region, StringOptions::LOWER) + "rfc";
    // Walks the list from its end, so the last listed match wins; with no match the map stays
    // without the region.
    for (auto path = paths.rbegin(); path != paths.rend(); ++path) {
        if (path->find(search) == std::string::npos) continue;
        station_ids[region] = Reader_station_csv().read_station_file(*path);
        return;
    }
}
