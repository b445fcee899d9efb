// The upstream station lists: comma-separated text files naming, for gauge
// stations of one region, the reaches that lie upstream of each.
//
// A data line holds a first value feedsum does not use, the gauge's station
// id, then the ids of its upstream reaches. Control characters (BEL, BS, TAB,
// LF, VT, FF, CR) are removed wherever they stand, a byte-order mark at the
// start of the file is skipped, and empty or blank upstream ids are dropped,
// so lists written on other systems, by spreadsheets or with trailing commas
// read the same. The first two fields keep their places: one of them empty or
// blank, on a line that holds anything but blanks and commas, fails the
// reading as a typo does, since dropping it would shift the ids after it.
// A line that holds nothing reads as a row without numbers.
// A reader reads its file whole when built. A field of a data line must be
// wholly a 32-bit whole number (blanks around it and a sign allowed): an id
// with a typo read as some other number would sum the wrong reaches with no
// word said, so such a field fails the reading, naming the file, the line and
// the field. A list that cannot be opened or read fails the reading too: its
// gauges would keep the fill value, and for good, since a file that has the
// new variable is never rewritten.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Station_attrib {
    std::int64_t column1 = 0;
    std::int64_t station_id = 0;
    std::vector<std::int32_t> upstream_ids;
};

class Upstream_stations_file_reader {
public:
    Upstream_stations_file_reader(std::string path, bool has_header);
    virtual ~Upstream_stations_file_reader() = default;

    // Fails on a list that cannot be read whole, holds a field that is not
    // a whole number, or leaves a line's first or second field empty.
    void loaddata();
    std::vector<Station_attrib> getdata() const { return rows; }
    std::vector<std::string> getheaderinfo();
    // Removes the control characters from line (in place) and splits it at
    // delimiter, dropping empty fields.
    std::vector<std::string> splitline(std::string& line, char delimiter) const;

private:
    std::vector<std::string> header_fields;
    std::vector<Station_attrib> rows;
    std::string path;
    bool has_header;
    bool header_consumed = false;
};
