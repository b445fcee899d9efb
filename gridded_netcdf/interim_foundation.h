// INTERIM: minimal local stand-ins for foundation services that are being
// built elsewhere (dates, shell file operations, temporary files). Removed as soon as the real ones are merged.
#pragma once

#include "foundation/user_message.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>

namespace Common {

void remove_file_directory(const std::string& path);
void copy_file_directory(const std::string& source, const std::string& destination);
void move_file_directory(const std::string& source, const std::string& destination);

class Temporary_file {
public:
    explicit Temporary_file(const std::string& directory);
    ~Temporary_file();
    std::string get_path() const { return path; }
    bool remove_on_destruction = true;

private:
    std::string path;
};

}  // namespace Common

namespace Time {

class Date_time {
public:
    Date_time(std::int16_t year, std::int8_t month, std::int8_t day, std::int8_t hour, std::int8_t minute,
              std::int8_t second);
    explicit Date_time(const std::string& text);
    std::string to_string() const;
    Date_time add_hours(double hours) const;
    double difference_in_hours(const Date_time& other) const;
    bool operator==(const Date_time& other) const { return seconds_since_epoch() == other.seconds_since_epoch(); }
    bool operator!=(const Date_time& other) const { return !(*this == other); }

private:
    long long seconds_since_epoch() const;
    std::int16_t year;
    std::int8_t month, day, hour, minute, second;
};

std::ostream& operator<<(std::ostream& stream, const Date_time& value);

}  // namespace Time
