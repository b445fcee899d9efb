#include "streamflow/configuration_properties.h"

#include "streamflow/tokenstream.h"

#include "foundation/string_utilities.h"
#include "foundation/user_message.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>

Configuration_property::Configuration_property(std::string section_name, std::string key_name,
                                               std::string value_text)
    : section(std::move(section_name)), key(std::move(key_name)), value(std::move(value_text))
{
}

namespace {

// A number token keeps the text of the token before it; the properties file
// wants the value as written, which is the part of the line the number
// was read from.
std::string written_number(const std::string& line, std::streamoff start, std::streamoff end)
{
    const std::size_t first = line.find_first_not_of(" \t\r\v\f", static_cast<std::size_t>(start));
    const std::size_t last = end < 0 ? line.size() : static_cast<std::size_t>(end);
    if (first == std::string::npos || first >= last) return "";
    return line.substr(first, last - first);
}

}  // namespace

template <>
void File_reader<std::vector<Configuration_property>>::read(std::string path)
{
    std::ifstream file(path);
    if (!file) throw Error_message("Couldn't open file " + Common::readable_path(path));
    std::string line;
    for (bool first = true; std::getline(file, line); first = false) {
        // Past the byte-order mark an editor may have saved in front, which
        // would give three tokens of its own.
        if (first) Common::drop_byte_order_mark(line);
        std::array<std::string, 3> parts;
        std::istringstream stream(line);
        Tokenstream tokens(stream);
        tokens.set_split_list({'/', ' '});
        std::size_t taken = 0;
        for (;;) {
            const std::streamoff start = stream.tellg();
            const Token token = tokens.get();
            if (token.kind == Tokenstream::end_kind) break;
            if (taken == parts.size())
                throw Error_message("Problem reading configuration file " + Common::readable_path(path) +
                                    " unexpected number of tokens");
            parts[taken++] =
                token.kind == Tokenstream::number_kind ? written_number(line, start, stream.tellg()) : token.text;
        }
        data.emplace_back(parts[0], parts[1], parts[2]);
    }
}

Configuration_properties::Configuration_properties(std::string path)
{
    File_reader<std::vector<Configuration_property>> reader;
    reader.read(path);
    properties = reader.get_data();
}

std::string Configuration_properties::get_string_value(std::string section, std::string key) const
{
    const auto found = std::find(properties.begin(), properties.end(), Configuration_property(section, key, ""));
    return found == properties.end() ? std::string() : found->value;
}
