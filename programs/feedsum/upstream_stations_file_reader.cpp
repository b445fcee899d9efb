#include "programs/feedsum/upstream_stations_file_reader.h"

#include <cerrno>
#include <cstdlib>
#include <exception>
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

std::int32_t read_list_number(const std::string& field)
{
    std::size_t position = 0;
    while (position < field.size() && field[position] == ' ') ++position;
    const char* start = field.c_str() + position;
    // strtoll would also skip other white space; only blanks remain in a
    // cleaned field, so it reads exactly a sign and digits here.
    errno = 0;
    const long long value = std::strtoll(start, nullptr, 10);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<unsigned long long>(value)));
}

Upstream_stations_file_reader::Upstream_stations_file_reader(std::string file_path, bool header)
    : path(std::move(file_path)), has_header(header), output("Unspecified")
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
        std::ifstream file(path);
        if (!file) throw Error_message("Couldn't open file " + path);
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);) lines.push_back(std::move(line));
        if (file.bad()) throw Error_message("Couldn't read file " + path);
        file.close();
        for (auto& line : lines) {
            auto fields = splitline(line, ',');
            if (has_header && !header_consumed) {
                header_fields = std::move(fields);
                header_consumed = true;
                continue;
            }
            Station_attrib row;
            if (fields.size() > 0) row.column1 = read_list_number(fields[0]);
            if (fields.size() > 1) row.station_id = read_list_number(fields[1]);
            for (std::size_t index = 2; index < fields.size(); ++index)
                row.upstream_ids.push_back(read_list_number(fields[index]));
            rows.push_back(std::move(row));
        }
    } catch (const std::exception& error) {
        output.output(Error_message(error.what()));
    } catch (...) {
        output.output(Error_message("an exception was caught"));
    }
}

std::vector<std::string> Upstream_stations_file_reader::getheaderinfo()
{
    if (!has_header) {
        output.output(Error_message("File defined as having no header, returning empty vector"));
        return {};
    }
    return header_fields;
}
