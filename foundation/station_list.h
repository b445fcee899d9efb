// Station-id lists: one-column CSV files of station ids, as the gauge
// extracts and the regional station lists come.
//
// One entry a line (a last line without a line feed is read too), after the
// byte-order mark that spreadsheets put in front of the file. Each line,
// without the blank space around it, is either the header word "HBQLink"
// (passed over wherever it stands; case matters) or one whole decimal
// integer that fits 32 signed bits, a sign allowed. Anything else, an empty
// line included, is refused.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Common {

// The ids in file order, duplicates kept. Fails with "Could not open the
// file at " or "Could not read the file at " and the path, or with "Unable
// to cast " and the refused line in double quotes (a readable excerpt of a
// long one), then a line naming the line's number and the file: "Line 3 of
// file "PATH"". Adds no name to the trace: each caller reports under its
// own.
std::vector<std::int32_t> read_station_list(const std::string& path);

}  // namespace Common
