/*
 * Reads a station-id list line by line into 32-bit ids in file order, and refuses the whole file
 * at its first bad line.
 */
#include "foundation/station_list.h"

#include "foundation/lexical_cast.h"
#include "foundation/string_utilities.h"
#include "foundation/user_message.h"

#include <cstdint>
#include <fstream>
#include <limits>

namespace Common {

std::vector<std::int32_t> read_station_list(const std::string& path)
{
    std::ifstream file(path);
    if (!file) throw Error_message("Could not open the file at " + readable_path(path));
    std::vector<std::int32_t> ids;
    std::string line;
    // Counted from 1 and across header lines too, so the message names the line as an editor
    // numbers it.
    for (std::size_t line_number = 1; std::getline(file, line); ++line_number) {
        // Only the first line of a file can begin with the byte-order mark.
        if (line_number == 1) drop_byte_order_mark(line);
        remove_surrounding_blank_space(line);
        if (line == "HBQLink") continue;
        long long id = 0;
        // These bounds keep every accepted value within int32_t, so the cast below keeps it
        // unchanged.
        if (!Details::parse_signed(line, std::numeric_limits<std::int32_t>::min(),
                                   std::numeric_limits<std::int32_t>::max(), id))
            throw Error_message("Unable to cast \"" + readable_excerpt(line) + "\"\nLine " +
                                std::to_string(line_number) + " of file " + quoted_path(path));
        ids.push_back(static_cast<std::int32_t>(id));
    }
    // A read that fails part way (an I/O error, a directory) would otherwise
    // pass for the end of a shorter list.
    if (file.bad()) throw Error_message("Could not read the file at " + readable_path(path));
    return ids;
}

}  // namespace Common
