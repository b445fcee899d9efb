// The upstream station lists: comma-separated text files naming, for gauge
// stations of one region, the reaches that lie upstream of each.
//
// A data line holds a first value feedsum does not use, the gauge's station
// id, then the ids of its upstream reaches. Control characters (BEL, BS, TAB,
// LF, VT, FF, CR) are removed wherever they stand and empty fields dropped,
// so lists written on other systems or with trailing commas read the same.
// A reader reads its file whole when built and never throws: a problem is
// reported through a message output named "Unspecified", without a trace,
// and leaves the rows read so far.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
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

// A field as a whole number: blanks skipped, a sign, the digits up to the
// first other character (none gives 0), clamped to 64 bits, then cut to its
// low 32 bits read as signed.
std::int32_t read_list_number(std::string_view field);
