#include "programs/feedsum/upstream_stations_file_reader.h"

#include "foundation/lexical_cast.h"
#include "foundation/string_utilities.h"
#include "foundation/user_message_output.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>
#include <limits>
#include <string_view>

namespace {

bool is_removed_control(char c)
{
    switch (c) {
    case '\a':
    case '\b':
    case '\f':
    case '\r':
    case '\t':
    case '\v':
    case '\n':
        return true;
    default:
        return false;
    }
}

// With the system's reason where it gave one.
[[noreturn]] void fail(const std::string& text)
{
    const int error_number = errno;
    if (error_number == 0) throw Error_message(text);
    throw System_error_message(text, error_number);
}

// Blanks and nothing else, as a line may hold after cleaning.
bool only_blanks(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

// Blanks and commas and nothing else: a spreadsheet's empty row (",,,,").
bool holds_nothing(std::string_view line) { return line.find_first_not_of(" ,") == std::string_view::npos; }

// The field as a whole number: blanks around it and a sign allowed, nothing
// else, and within 32 signed bits.
std::int32_t list_number(const std::string& field, std::size_t line_number, const std::string& path)
{
    long long value = 0;
    if (!Common::Details::parse_signed(field, std::numeric_limits<std::int32_t>::min(),
                                       std::numeric_limits<std::int32_t>::max(), value))
        throw Error_message("Line " + std::to_string(line_number) + " of upstream station list " +
                            Common::readable_path(path) + " holds the field \"" + Common::readable_excerpt(field) +
                            "\", which is not a 32-bit whole number");
    return static_cast<std::int32_t>(value);
}

// The first two fields are read by their places. Dropped as an empty
// upstream id is, an empty one would move the fields after it up: "1, ,11,101"
// would sum reach 101 into gauge 11, and ",12,103" give gauge 12 nothing.
[[noreturn]] void refuse_empty_leading_field(std::size_t field_number, std::size_t line_number,
                                             const std::string& path)
{
    throw Error_message("Line " + std::to_string(line_number) + " of upstream station list " +
                        Common::readable_path(path) + " has an empty or blank field " + std::to_string(field_number) +
                        (field_number == 1 ? " (the row number)" : " (the gauge's station id)") +
                        "; only fields from the third on may be left empty");
}

}  // namespace

Upstream_stations_file_reader::Upstream_stations_file_reader(std::string file_path, bool header)
    : path(std::move(file_path)), has_header(header)
{
    loaddata();
}

std::vector<std::string> Upstream_stations_file_reader::splitline(std::string& line, char delimiter) const
{
    std::erase_if(line, is_removed_control);
    std::vector<std::string> fields;
    std::size_t begin = 0;
    while (begin <= line.size()) {
        std::size_t end = line.find(delimiter, begin);
        if (end == std::string::npos) end = line.size();
        if (end > begin) fields.push_back(line.substr(begin, end - begin));
        begin = end + 1;
    }
    return fields;
}

void Upstream_stations_file_reader::loaddata()
{
    errno = 0;
    std::ifstream file(path, std::ios::binary);
    if (!file) fail("Couldn't open file " + Common::readable_path(path));
    std::string contents;
    std::array<char, 1 << 16> buffer;
    while (file.read(buffer.data(), buffer.size()) || file.gcount() > 0)
        contents.append(buffer.data(), static_cast<std::size_t>(file.gcount()));
    if (file.bad()) fail("Couldn't read file " + Common::readable_path(path));
    file.close();

    // Spreadsheets save their CSV files with a byte-order mark, which would
    // otherwise stick to the first field.
    const std::string_view text = Common::skip_byte_order_mark(contents);
    std::string line;
    std::string field;
    std::size_t line_number = 0;
    for (std::size_t begin = 0; begin < text.size();) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string_view::npos) end = text.size();
        line.assign(text.substr(begin, end - begin));
        begin = end + 1;
        ++line_number;
        if (has_header && !header_consumed) {
            header_fields = splitline(line, ',');
            header_consumed = true;
            continue;
        }
        // As splitline, without a string for every field: a list line can
        // hold a hundred thousand ids.
        std::erase_if(line, is_removed_control);
        Station_attrib row;
        // A line that holds nothing, a spreadsheet's empty row among them,
        // reads as an empty one: a row without numbers.
        if (holds_nothing(line)) {
            rows.push_back(std::move(row));
            continue;
        }
        row.upstream_ids.reserve(static_cast<std::size_t>(std::count(line.begin(), line.end(), ',')));
        std::size_t field_number = 0;
        for (std::size_t field_begin = 0; field_begin <= line.size();) {
            std::size_t field_end = line.find(',', field_begin);
            if (field_end == std::string::npos) field_end = line.size();
            const std::string_view field_text(line.data() + field_begin, field_end - field_begin);
            ++field_number;
            if (only_blanks(field_text)) {
                if (field_number <= 2) refuse_empty_leading_field(field_number, line_number, path);
                // An empty upstream id is dropped, and so is one of blanks,
                // which spreadsheets write after the last id (", ").
            } else {
                field.assign(field_text);
                const std::int32_t value = list_number(field, line_number, path);
                if (field_number == 1) row.column1 = value;
                else if (field_number == 2) row.station_id = value;
                else row.upstream_ids.push_back(value);
            }
            field_begin = field_end + 1;
        }
        rows.push_back(std::move(row));
    }
}

std::vector<std::string> Upstream_stations_file_reader::getheaderinfo()
{
    if (!has_header) {
        Common::report(Error_message("File defined as having no header, returning empty vector"));
        return {};
    }
    return header_fields;
}
