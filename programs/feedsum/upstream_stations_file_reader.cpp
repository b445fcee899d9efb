#include "programs/feedsum/upstream_stations_file_reader.h"

#include "foundation/user_message_output.h"

#include <exception>
#include <algorithm>
#include <array>
#include <fstream>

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

}  // namespace

std::int32_t read_list_number(std::string_view field)
{
    std::size_t position = 0;
    while (position < field.size() && field[position] == ' ') ++position;
    bool negative = false;
    if (position < field.size() && (field[position] == '+' || field[position] == '-')) {
        negative = field[position] == '-';
        ++position;
    }
    // The magnitude, clamped to what a signed 64-bit value can hold.
    const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
    std::uint64_t magnitude = 0;
    for (; position < field.size() && field[position] >= '0' && field[position] <= '9'; ++position) {
        const auto digit = static_cast<std::uint64_t>(field[position] - '0');
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }
    const std::uint64_t value = negative ? ~magnitude + 1 : magnitude;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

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
    try {
        std::ifstream file(path, std::ios::binary);
        if (!file) throw Error_message("Couldn't open file " + path);
        std::string text;
        std::array<char, 1 << 16> buffer;
        while (file.read(buffer.data(), buffer.size()) || file.gcount() > 0)
            text.append(buffer.data(), static_cast<std::size_t>(file.gcount()));
        if (file.bad()) throw Error_message("Couldn't read file " + path);
        file.close();

        std::string line;
        for (std::size_t begin = 0; begin < text.size();) {
            std::size_t end = text.find('\n', begin);
            if (end == std::string::npos) end = text.size();
            line.assign(text, begin, end - begin);
            begin = end + 1;
            if (has_header && !header_consumed) {
                header_fields = splitline(line, ',');
                header_consumed = true;
                continue;
            }
            // As splitline, without a string for every field: a list line can
            // hold a hundred thousand ids.
            std::erase_if(line, is_removed_control);
            Station_attrib row;
            row.upstream_ids.reserve(static_cast<std::size_t>(std::count(line.begin(), line.end(), ',')));
            std::size_t field_number = 0;
            for (std::size_t field_begin = 0; field_begin <= line.size();) {
                std::size_t field_end = line.find(',', field_begin);
                if (field_end == std::string::npos) field_end = line.size();
                if (field_end > field_begin) {
                    const std::int32_t value =
                        read_list_number(std::string_view(line).substr(field_begin, field_end - field_begin));
                    if (field_number == 0) row.column1 = value;
                    else if (field_number == 1) row.station_id = value;
                    else row.upstream_ids.push_back(value);
                    ++field_number;
                }
                field_begin = field_end + 1;
            }
            rows.push_back(std::move(row));
        }
    } catch (const std::exception& error) {
        Common::report(Error_message(error.what()));
    } catch (...) {
        Common::report(Error_message("an exception was caught"));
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
