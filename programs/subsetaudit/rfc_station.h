// The station identifiers of each region, read from the one-column CSV files
// in the "rfc_station_ids" directory under PP_SUPPORT.
//
// A station-id file holds one whole decimal integer a line; the header word
// "HBQLink" may stand on any line and is passed over. The file of a region is
// the last listed one whose path ends in ".csv" and contains "vorn" and the
// region's code followed by "rfc" (vorn_abrfc_station_ids.csv).
#pragma once

#include "programs/subsetaudit/rfc_handler.h"
#include "streamflow/environment.h"

#include <map>
#include <string>
#include <vector>

class Reader_station_csv {
public:
    virtual ~Reader_station_csv() = default;

    // The identifiers in file order, duplicates kept, as
    // Common::read_station_list reads them, reported under this name.
    std::vector<int> read_station_file(std::string path);
};

class RFC_station : public RFC_handler {
public:
    explicit RFC_station(Environment_interface environment);

    // The region's identifiers; with load, read from its file the first time.
    // A region without a file gives an empty list and is searched for again
    // at the next request.
    std::vector<int> get_rfc_stationids(RfcAbbrev::ENUM region, bool load);
    void load_station_data(RfcAbbrev::ENUM region);

private:
    std::map<RfcAbbrev::ENUM, std::vector<int>> station_ids;
    Environment_interface environment;
};
