/*
 * Holds a calendar date and time to the second in narrow fields, and checks them on every
 * construction against years from 1753 to 32767 and the real length of each month. Parsing,
 * printing, arithmetic and zone conversion go through the C library's broken-down time: strptime,
 * strftime, mktime, localtime_r and gmtime_r. Each such call runs while a Time_zone_guard holds a
 * chosen zone for its scope, mostly UTC, so the process zone does not shift the result. Sums are
 * made by pushing hours, minutes or seconds out of range and letting mktime normalise them.
 * Differences are computed by reading both values as UTC seconds.
 */
#include "foundation/date_time.h"

#include "foundation/string_utilities.h"
#include "foundation/user_message.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>

namespace Time {

namespace {

// The earliest year accepted anywhere. leap_year refuses anything before it, and the string
// constructors start their fields from it.
constexpr int first_year = 1753;

// The calendar checks work on wide integers, so that a value coming from the
// C library or a 14-digit integer is judged before it is narrowed into the
// fields (a year of 67289 must not wrap round into a valid one).
bool fits_fields(long long year, long long month, long long day)
{
    // Only ranges are checked here. The upper bound on the year makes the narrowing casts in
    // wide_valid_date lossless.
    return year >= first_year && year <= std::numeric_limits<std::int16_t>::max() && month >= 1 && month <= 12 &&
           day >= 1 && day <= 31;
}

bool wide_valid_date(long long year, long long month, long long day)
{
    // The && stops at the range check, so days_month only ever gets values it accepts and never
    // throws here. For 2023-02-29 the day is 29, which exceeds 28, so the date is invalid.
    return fits_fields(year, month, day) &&
           day <= days_month(static_cast<std::int16_t>(year), static_cast<std::int8_t>(month));
}

bool wide_valid_time(long long hour, long long minute, long long second)
{
    if (hour < 0 || minute < 0 || second < 0) return false;
    // 24:00:00 is the only accepted time with hour 24. 24:00:01 and a second of 60 are refused.
    if (hour == 24) return minute == 0 && second == 0;
    return hour < 24 && minute <= 59 && second <= 59;
}

// One check of three fields, named in the trace, with the fields shown in
// the layout when they fail.
void check_fields(const char* function_name, bool valid, const char* lead, const char* layout, long long first,
                  long long second, long long third)
{
    // The name passed is that of the public check, so traces read check_valid_date or
    // check_valid_time. 96 bytes hold three long long fields with their separators. A failure
    // reads, for example, "Invalid date of 2023-02-29".
    Common::traced(function_name, [&] {
        if (valid) return;
        char text[96];
        std::snprintf(text, sizeof text, layout, first, second, third);
        throw Error_message(lead + std::string(text));
    });
}

void wide_check_date(long long year, long long month, long long day)
{
    check_fields("Time::check_valid_date", wide_valid_date(year, month, day), "Invalid date of ",
                 "%04lld-%02lld-%02lld", year, month, day);
}

void wide_check_time(long long hour, long long minute, long long second)
{
    check_fields("Time::check_valid_time", wide_valid_time(hour, minute, second), "Invalid time of ",
                 "%02lld:%02lld:%02lld", hour, minute, second);
}

// The checks of a value built from the C library's broken-down time.
void check_broken_down(const std::tm& fields)
{
    // The sums are done in long long, so a tm_year near the int limit cannot overflow before it is
    // judged.
    wide_check_date(static_cast<long long>(fields.tm_year) + 1900, static_cast<long long>(fields.tm_mon) + 1,
                    fields.tm_mday);
    wide_check_time(fields.tm_hour, fields.tm_min, fields.tm_sec);
}

// mktime returns -1 both for failure and for 1969-12-31 23:59:59; it fills
// in the weekday only on success, which tells the two apart.
bool make_time(std::tm& fields, std::time_t& seconds)
{
    // -1 is never a weekday mktime writes, so it serves as the marker for failure.
    fields.tm_wday = -1;
    seconds = std::mktime(&fields);
    return !(seconds == static_cast<std::time_t>(-1) && fields.tm_wday == -1);
}


std::string unconvertible(const Date_time& date)
{
    return "Date_time " + Common::double_quote(date.to_string()) + " could not be converted to a calendar time";
}

// Seconds since 1970 of the value read as UTC, or false.
bool utc_seconds(const Date_time& date, std::time_t& seconds)
{
    Time_zone zone = Time_zone::utc();
    Time_zone_guard guard(zone);
    std::tm fields = date.get_time_struct();
    return make_time(fields, seconds);
}

double seconds_between(const Date_time& from, const Date_time& to)
{
    std::time_t from_seconds = 0;
    std::time_t to_seconds = 0;
    if (!utc_seconds(from, from_seconds)) throw Error_message(unconvertible(from));
    if (!utc_seconds(to, to_seconds)) throw Error_message(unconvertible(to));
    // The result is to minus from, so it is positive when to is later. From 00:00:00 to 01:30:00
    // on one day gives 5400.
    return std::difftime(to_seconds, from_seconds);
}

// Indexed by month minus one, and read only by day_of_week.
const std::int8_t month_offsets[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};

// Far beyond any representable year, yet small enough that adding it to the
// hour of a broken-down time cannot overflow an int.
constexpr double largest_hour_step = 1e9;

}  // namespace

bool leap_year(std::int16_t year)
{
    return Common::traced("Time::leap_year", [&] {
        // For example, 1900 is not a leap year and 2000 is.
        if (year < first_year) throw Error_message("Invalid year of " + Common::double_quote(std::to_string(year)));
        return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    });
}

int days_month(std::int16_t year, std::int8_t month)
{
    return Common::traced("Time::days_month", [&] {
        if (month < 1 || month > 12) throw Error_message("Invalid month of " + Common::double_quote(std::to_string(month)));
        // leap_year runs for every month, so a year before 1753 throws here even for January.
        const bool leap = leap_year(year);
        switch (month) {
        case 4:
        case 6:
        case 9:
        case 11:
            return 30;
        case 2:
            return leap ? 29 : 28;
        default:
            return 31;
        }
    });
}

bool valid_date(std::int16_t year, std::int8_t month, std::int8_t day)
{
    return Common::traced("Time::valid_date", [&] { return wide_valid_date(year, month, day); });
}

void check_valid_date(std::int16_t year, std::int8_t month, std::int8_t day) { wide_check_date(year, month, day); }

bool valid_time(std::int8_t hour, std::int8_t minute, std::int8_t second)
{
    return wide_valid_time(hour, minute, second);
}

void check_valid_time(std::int8_t hour, std::int8_t minute, std::int8_t second)
{
    wide_check_time(hour, minute, second);
}

int day_of_week(std::int16_t year, std::int8_t month, std::int8_t day)
{
    return Common::traced("Time::day_of_week", [&] {
        // The check keeps month-1 inside the table and y positive, so the % operations stay
        // non-negative.
        check_valid_date(year, month, day);
        // January and February are counted with the previous year.
        const int y = month < 3 ? year - 1 : year;
        const int sunday_based = (y + y / 4 - y / 100 + y / 400 + month_offsets[month - 1] + day) % 7;
        // Remaps the sum's 0 to 6 onto 1 to 7: 0 becomes 7 and 1 becomes 1.
        return (sunday_based + 6) % 7 + 1;
    });
}

int day_of_year(const Date_time& date)
{
    return Common::traced("Time::day_of_year", [&] {
        Time_zone zone = Time_zone::utc();
        Time_zone_guard guard(zone);
        std::tm fields = date.get_time_struct();
        std::time_t seconds = 0;
        // mktime fills tm_yday, which counts from 0; 1 February becomes 32.
        make_time(fields, seconds);
        return fields.tm_yday + 1;
    });
}

bool daylight_saving(const Date_time& date, Time_zone& zone)
{
    return Common::traced("Time::daylight_saving", [&] {
        Time_zone_guard guard(zone);
        std::tm fields = date.get_time_struct();
        std::time_t seconds = 0;
        make_time(fields, seconds);
        // get_time_struct leaves tm_isdst at -1, so mktime decides from the zone whether daylight
        // saving applies; a positive value means it does.
        return fields.tm_isdst > 0;
    });
}

bool daylight_saving(const Date_time& date)
{
    // Uses a default-built Time_zone.
    Time_zone zone;
    return daylight_saving(date, zone);
}

Date_time::Date_time(std::int16_t year, std::int8_t month, std::int8_t day, std::int8_t hour, std::int8_t minute,
                     std::int8_t second)
    : m_year(year), m_month(month), m_day(day), m_hour(hour), m_minute(minute), m_second(second)
{
    // The members are already set, so the checks see exactly the narrowed values.
    Common::traced("Time::Date_time::Date_time", [&] {
        check_valid_date(m_year, m_month, m_day);
        check_valid_time(m_hour, m_minute, m_second);
    });
}

Date_time::Date_time(std::int64_t value)
{
    Common::traced("Time::Date_time::Date_time", [&] {
        // The digits read as YYYYMMDDhhmmss: 20240315123045 gives 2024, 3, 15, 12, 30 and 45. A
        // negative value gives negative fields, which the checks refuse.
        const long long year = value / 10000000000LL;
        const long long month = value / 100000000LL % 100;
        const long long day = value / 1000000LL % 100;
        const long long hour = value / 10000LL % 100;
        const long long minute = value / 100LL % 100;
        const long long second = value % 100;
        wide_check_date(year, month, day);
        wide_check_time(hour, minute, second);
        m_year = static_cast<std::int16_t>(year);
        m_month = static_cast<std::int8_t>(month);
        m_day = static_cast<std::int8_t>(day);
        m_hour = static_cast<std::int8_t>(hour);
        m_minute = static_cast<std::int8_t>(minute);
        m_second = static_cast<std::int8_t>(second);
    });
}

Date_time::Date_time(const std::tm& fields)
{
    Common::traced("Time::Date_time::Date_time", [&] {
        check_broken_down(fields);
        assign_fields(fields);
    });
}

// Narrows without checking. Every caller checks the same fields with check_broken_down, and a
// failed check throws out of the constructor.
void Date_time::assign_fields(const std::tm& fields)
{
    m_year = static_cast<std::int16_t>(static_cast<long long>(fields.tm_year) + 1900);
    m_month = static_cast<std::int8_t>(static_cast<long long>(fields.tm_mon) + 1);
    m_day = static_cast<std::int8_t>(fields.tm_mday);
    m_hour = static_cast<std::int8_t>(fields.tm_hour);
    m_minute = static_cast<std::int8_t>(fields.tm_min);
    m_second = static_cast<std::int8_t>(fields.tm_sec);
}

Date_time::Date_time(const std::string& text, const std::string& format)
    : m_year(first_year), m_month(1), m_day(1), m_hour(0), m_minute(0), m_second(0)
{
    Common::traced("Time::Date_time::Date_time", [&] {
        if (!time_from_formatted_string(text, format))
            throw Error_message(Common::double_quote(Common::readable_excerpt(text)) +
                                " is an invalid date time using format " + Common::double_quote(format));
    });
}

Date_time::Date_time(const std::string& text)
    : m_year(first_year), m_month(1), m_day(1), m_hour(0), m_minute(0), m_second(0)
{
    Common::traced("Time::Date_time::Date_time", [&] { read_with_list(text, format_list()); });
}

Date_time::Date_time(const std::string& text, const std::vector<std::string>& formats)
    : m_year(first_year), m_month(1), m_day(1), m_hour(0), m_minute(0), m_second(0)
{
    Common::traced("Time::Date_time::Date_time", [&] { read_with_list(text, formats); });
}

void Date_time::read_with_list(const std::string& text, const std::vector<std::string>& formats)
{
    // A full match with an invalid date raises at once; later entries are
    // not tried.
    for (const auto& format : formats)
        if (time_from_formatted_string(text, format)) return;
    // The message shows the general layout instead of the individual formats.
    throw Error_message(Common::double_quote(Common::readable_excerpt(text)) +
                        " is an invalid date time using format " +
                        Common::double_quote("YYYY-MM-DD [HH[:MM[:SS]]] [UTC]"));
}

const std::vector<std::string>& Date_time::format_list()
{
    // Each opens with a blank, which lets strptime skip leading white space;
    // those without "UTC" also close with one and so accept trailing blanks.
    static const std::vector<std::string> formats = {
        " %Y-%m-%d %H:%M:%S ", " %Y-%m-%d %H:%M:%S UTC", " %Y-%m-%d %H:%M ", " %Y-%m-%d %H:%M UTC",
        " %Y-%m-%d %H ",       " %Y-%m-%d %H UTC",       " %Y-%m-%d ",
    };
    return formats;
}

const std::vector<std::string>& Date_time::format_list_without_utc()
{
    static const std::vector<std::string> formats = {
        " %Y-%m-%d %H:%M:%S ",
        " %Y-%m-%d %H:%M ",
        " %Y-%m-%d %H ",
        " %Y-%m-%d ",
    };
    return formats;
}

bool Date_time::time_from_formatted_string(const std::string& text, const std::string& format)
{
    return Common::traced("Time::Date_time::time_from_formatted_string", [&] {
        std::tm fields{};
        // Fields the format does not set keep these values: a year of 1753, day 1, month 0
        // (January) and midnight. So " %Y-%m-%d " alone gives 00:00:00.
        fields.tm_year = first_year - 1900;
        fields.tm_mday = 1;
        bool read = false;
        {
            Time_zone zone = Time_zone::utc();
            Time_zone_guard guard(zone);
            const char* end = strptime(text.c_str(), format.c_str(), &fields);
            // A text with a NUL inside is not read whole either.
            read = end != nullptr && end == text.c_str() + text.size();
        }
        // False means only that the text did not match this format. Matched but impossible values
        // throw in check_broken_down.
        if (!read) return false;
        assign_fields(fields);
        check_broken_down(fields);
        return true;
    });
}

std::int64_t Date_time::to_int_datetime() const
{
    // The inverse of the std::int64_t constructor; the LL constants widen each field before it is
    // multiplied.
    return m_year * 10000000000LL + m_month * 100000000LL + m_day * 1000000LL + m_hour * 10000LL + m_minute * 100LL +
           m_second;
}

std::tm Date_time::get_time_struct() const
{
    std::tm fields{};
    fields.tm_sec = m_second;
    fields.tm_min = m_minute;
    fields.tm_hour = m_hour;
    fields.tm_mday = m_day;
    fields.tm_mon = m_month - 1;
    fields.tm_year = m_year - 1900;
    // -1 lets mktime work out daylight saving itself. tm_wday and tm_yday stay 0 until mktime
    // fills them.
    fields.tm_isdst = -1;
    return fields;
}

std::string Date_time::to_string() const
{
    // Room for years beyond four digits, which strftime writes in full.
    char text[64];
    std::size_t length = 0;
    {
        Time_zone zone = Time_zone::utc();
        Time_zone_guard guard(zone);
        const std::tm fields = get_time_struct();
        // strftime returns 0 when the text does not fit, which would give an empty string.
        length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &fields);
    }
    return std::string(text, length);
}

Date_time Date_time::trunc_to_hour() const
{
    // Built through the checked constructor, so the result meets the same rules as any other
    // value.
    return Common::traced("Time::Date_time::trunc_to_hour",
                          [&] { return Date_time(m_year, m_month, m_day, m_hour, 0, 0); });
}

Date_time Date_time::round_hour() const
{
    return Common::traced("Time::Date_time::round_hour", [&] {
        // 30:00 exactly rounds down and 30:01 rounds up: 12:30:00 becomes 12:00:00 and 12:30:01
        // becomes 13:00:00. The hour added can carry into the next day.
        const bool up = m_minute > 30 || (m_minute == 30 && m_second > 0);
        return up ? trunc_to_hour().add_hours(1) : trunc_to_hour();
    });
}

Date_time Date_time::add_hours(double hours) const
{
    return Common::traced("Time::Date_time::add_hours", [&] {
        // A step of zero returns the value unchanged, and mktime is never called for it.
        if (hours == 0) return *this;
        double magnitude = std::fabs(hours);
        // Not a number, or a step no year field could hold: the clamped step
        // still ends far outside the valid years and fails the date check.
        if (!(magnitude <= largest_hour_step)) magnitude = largest_hour_step;
        // The step is split into parts with truncation: 1.5 gives 1 hour, 30 minutes and 0
        // seconds, and -0.25 gives minus 15 minutes. Each part gets the same sign.
        const int whole_hours = static_cast<int>(magnitude);
        const double fraction = magnitude - whole_hours;
        const int minutes = static_cast<int>(60 * fraction);
        const int seconds = static_cast<int>(60 * (60 * fraction - minutes));
        const int sign = hours < 0 ? -1 : 1;

        std::tm fields = get_time_struct();
        // Out-of-range fields are fine here; mktime normalises them, so hour 25 becomes 01:00 on
        // the next day.
        fields.tm_hour += sign * whole_hours;
        fields.tm_min += sign * minutes;
        fields.tm_sec += sign * seconds;
        std::time_t normalised = 0;
        bool converted = false;
        {
            // UTC has no daylight-saving gaps, so each hour added moves the clock by exactly one
            // hour.
            Time_zone zone = Time_zone::utc();
            Time_zone_guard guard(zone);
            converted = make_time(fields, normalised);
        }
        if (!converted) throw Error_message(unconvertible(*this));
        // The constructor checks the normalised fields, so a result before 1753 or past 32767
        // throws.
        return Date_time(fields);
    });
}

double Date_time::difference_in_seconds(const Date_time& other) const { return seconds_between(*this, other); }

double Date_time::time_diff(const Date_time& other, double unit_seconds) const
{
    // A difference of 5400 seconds divided by 3600 gives 1.5 hours.
    return Common::traced("Time::Date_time::time_diff", [&] { return seconds_between(*this, other) / unit_seconds; });
}

double Date_time::difference_in_hours(const Date_time& other) const { return time_diff(other, 3600); }

double Date_time::difference_in_days(const Date_time& other) const { return time_diff(other, 86400); }

Date_time Date_time::current_time_in_time_zone(Time_zone& zone)
{
    return Common::traced("Time::Date_time::current_time_in_time_zone", [&] {
        const std::time_t now = std::time(nullptr);
        // std::time returns a negative value only on failure, and errno is then passed on in the
        // message.
        if (now < 0) throw System_error_message("Unable to determine the current time", errno);
        std::tm fields{};
        int error_number = 0;
        {
            Time_zone_guard guard(zone);
            // errno is copied inside the block, before the guard is destroyed.
            if (!localtime_r(&now, &fields)) error_number = errno;
        }
        if (error_number != 0) throw System_error_message("Unable to determine the current local time", error_number);
        return Date_time(fields);
    });
}

Date_time Date_time::current_time_utc()
{
    return Common::traced("Time::Date_time::current_time_utc", [] {
        Time_zone zone = Time_zone::utc();
        return current_time_in_time_zone(zone);
    });
}

Date_time Date_time::current_time_local()
{
    return Common::traced("Time::Date_time::current_time_local", [] {
        Time_zone zone;
        return current_time_in_time_zone(zone);
    });
}

Date_time Date_time::to_utc(Time_zone& zone) const
{
    return Common::traced("Time::Date_time::to_utc", [&] {
        std::tm fields = get_time_struct();
        std::tm utc_fields{};
        bool converted = false;
        {
            Time_zone_guard guard(zone);
            std::time_t seconds = 0;
            // mktime reads the fields as local time in zone, and gmtime_r breaks the resulting
            // seconds down in UTC. In a zone one hour ahead of UTC, 12:00 becomes 11:00.
            converted = make_time(fields, seconds) && gmtime_r(&seconds, &utc_fields) != nullptr;
        }
        if (!converted) throw Error_message("Failed to convert " + Common::double_quote(to_string()) + " to UTC");
        return Date_time(utc_fields);
    });
}

Date_time Date_time::to_utc() const
{
    Time_zone zone;
    return to_utc(zone);
}

Date_time Date_time::from_utc(Time_zone& zone) const
{
    return Common::traced("Time::Date_time::from_utc", [&] {
        std::time_t seconds = 0;
        // The reverse of to_utc: the fields are read as UTC, then broken down as local time in
        // zone.
        bool converted = utc_seconds(*this, seconds);
        std::tm local_fields{};
        if (converted) {
            Time_zone_guard guard(zone);
            converted = localtime_r(&seconds, &local_fields) != nullptr;
        }
        if (!converted) throw Error_message("Failed to convert " + Common::double_quote(to_string()) + " to local time");
        return Date_time(local_fields);
    });
}

Date_time Date_time::from_utc() const
{
    Time_zone zone;
    return from_utc(zone);
}

std::ostream& operator<<(std::ostream& stream, const Date_time& date)
{
    return Common::traced("std::ostream::operator<< Time::Date_time",
                          [&]() -> std::ostream& { return stream << date.to_string(); });
}

}  // namespace Time
