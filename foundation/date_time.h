// Gregorian dates and times to the second, from the year 1753.
//
// A Date_time has no zone of its own; by convention the system's values are
// UTC and all arithmetic on them runs in UTC. 24:00:00 is allowed as the end
// of a day: it is written with the hour 24, sorts before 00:00:00 of the next
// day, and equals it in differences. Every operation that needs the C
// library's calendar conversions runs under a time-zone switch (time_zone.h).
#pragma once

#include "foundation/time_zone.h"

#include <compare>
#include <cstdint>
#include <ctime>
#include <ostream>
#include <string>
#include <vector>

namespace Time {

class Date_time;

// Years before 1753 are refused.
bool leap_year(std::int16_t year);
// The month is checked before the year.
int days_month(std::int16_t year, std::int8_t month);
bool valid_date(std::int16_t year, std::int8_t month, std::int8_t day);
void check_valid_date(std::int16_t year, std::int8_t month, std::int8_t day);
// Hour 0 to 24, with minute and second 0 at hour 24.
bool valid_time(std::int8_t hour, std::int8_t minute, std::int8_t second);
void check_valid_time(std::int8_t hour, std::int8_t minute, std::int8_t second);
// 1 (Monday) to 7 (Sunday).
int day_of_week(std::int16_t year, std::int8_t month, std::int8_t day);
// 1 to 366; 24:00:00 counts as the next day.
int day_of_year(const Date_time& date);
// Whether daylight saving applies at that wall-clock time in the zone.
bool daylight_saving(const Date_time& date, Time_zone& zone);
bool daylight_saving(const Date_time& date);

class Date_time {
public:
    Date_time(std::int16_t year, std::int8_t month, std::int8_t day, std::int8_t hour, std::int8_t minute,
              std::int8_t second);
    // The decimal form YYYYMMDDHHMMSS.
    explicit Date_time(std::int64_t value);
    // Fields the format does not read keep their values of 1753-01-01 00:00:00.
    Date_time(const std::string& text, const std::string& format);
    // The first entry of format_list() that reads the whole text.
    explicit Date_time(const std::string& text);
    // The first entry of formats that reads the whole text.
    Date_time(const std::string& text, const std::vector<std::string>& formats);

    // The strptime formats tried by the text constructor, in order.
    static const std::vector<std::string>& format_list();
    // The same without the forms ending in "UTC", for callers whose texts
    // never carry it.
    static const std::vector<std::string>& format_list_without_utc();

    // False, with the value unchanged, when the format does not read the
    // whole text. A text that is read replaces the fields before they are
    // checked, so an invalid date raises with the fields already replaced.
    bool time_from_formatted_string(const std::string& text, const std::string& format);

    std::int16_t year() const { return m_year; }
    std::int8_t month() const { return m_month; }
    std::int8_t day() const { return m_day; }
    std::int8_t hour() const { return m_hour; }
    std::int8_t minute() const { return m_minute; }
    std::int8_t second() const { return m_second; }

    std::int64_t to_int_datetime() const;
    // Field by field, year first.
    std::strong_ordering operator<=>(const Date_time& other) const = default;
    bool operator==(const Date_time& other) const = default;
    // The C library's broken-down time, with the daylight-saving flag left to
    // the library.
    std::tm get_time_struct() const;
    // "%Y-%m-%d %H:%M:%S".
    std::string to_string() const;

    Date_time trunc_to_hour() const;
    // Exactly HH:30:00 rounds down.
    Date_time round_hour() const;
    // Fractions of a second are dropped: 5.1 hours adds 5:05:59.
    Date_time add_hours(double hours) const;
    // other minus this.
    double difference_in_seconds(const Date_time& other) const;
    double difference_in_hours(const Date_time& other) const;
    double difference_in_days(const Date_time& other) const;

    static Date_time current_time_in_time_zone(Time_zone& zone);
    static Date_time current_time_utc();
    // The machine's configured zone, whatever TZ the process was started with.
    static Date_time current_time_local();

    // This wall-clock time of the zone, expressed in UTC.
    Date_time to_utc(Time_zone& zone) const;
    Date_time to_utc() const;
    // This UTC time, expressed as wall-clock time of the zone.
    Date_time from_utc(Time_zone& zone) const;
    Date_time from_utc() const;

private:
    // Checks the normalised fields of the C library before narrowing them.
    explicit Date_time(const std::tm& fields);
    // Narrows without checking.
    void assign_fields(const std::tm& fields);
    void read_with_list(const std::string& text, const std::vector<std::string>& formats);
    double time_diff(const Date_time& other, double unit_seconds) const;

    std::int16_t m_year;
    std::int8_t m_month;
    std::int8_t m_day;
    std::int8_t m_hour;
    std::int8_t m_minute;
    std::int8_t m_second;
};

std::ostream& operator<<(std::ostream& stream, const Date_time& date);

}  // namespace Time
