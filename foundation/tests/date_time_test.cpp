/*
 * Tests Time::Date_time: reading from text with the default format list, with a given format or
 * with the list that has no UTC, and building from a YYYYMMDDhhmmss integer or from fields. It
 * also covers field checks and their messages and traces, the calendar helpers, adding hours,
 * differences, rounding, field-by-field ordering and conversion between zones. Several tests check
 * that conversions leave the TZ environment variable as they found it, including from two threads
 * at once. current_tz and put_tz save and restore TZ around the tests that change it, telling
 * unset apart from set to an empty value.
 */
#include "foundation/date_time.h"
#include "test_support/program_test_support.h"
#include "foundation/user_message.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using Time::Date_time;

namespace {

// Returns nullopt when TZ is unset, so an unset TZ and an empty TZ compare as different states.
std::optional<std::string> current_tz()
{
    const char* value = std::getenv("TZ");
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// nullopt removes TZ instead of setting it empty, so put_tz(current_tz()) restores either state
// exactly.
void put_tz(const std::optional<std::string>& value)
{
    if (value)
        setenv("TZ", value->c_str(), 1);
    else
        unsetenv("TZ");
}

// The format text that messages quote when the default list fails. Bracketed parts are optional.
const std::string any_format = "\"YYYY-MM-DD [HH[:MM[:SS]]] [UTC]\"";

}  // namespace

// Leading and trailing blanks are accepted, omitted fields read as zero, and 1753-01-01 is the
// earliest accepted date. to_int_datetime packs the fields as YYYYMMDDhhmmss: 2015-06-01 12:30:45
// gives 20150601123045.
TEST(DateTimeText, EveryAcceptedForm)
{
    struct Case {
        const char* text;
        std::int64_t expected;
    };
    const Case cases[] = {
        {"2015-06-01 12:30:45", 20150601123045},
        {"2015-06-01 12:30:45 UTC", 20150601123045},
        {"2015-06-01 12:30", 20150601123000},
        {"2015-06-01 12:30 UTC", 20150601123000},
        {"2015-06-01 12", 20150601120000},
        {"2015-06-01 12 UTC", 20150601120000},
        {"2015-06-01", 20150601000000},
        {"  \t2015-06-01 12:30:45 UTC", 20150601123045},
        {" 2015-06-01 12:30:45  ", 20150601123045},
        {"2015-06-01 12:30\t", 20150601123000},
        {"2015-06-01 ", 20150601000000},
        {"1753-01-01 00:00:00", 17530101000000},
    };
    for (const auto& c : cases) EXPECT_EQ(Date_time(c.text).to_int_datetime(), c.expected) << c.text;
}

// A blank after UTC is refused, although a blank after the time is not. Zone names other than UTC
// are refused, and 24:00:00 is refused as text although the field constructor accepts it. The
// embedded NUL shows that the whole string length is read and that the byte is quoted as \x00.
TEST(DateTimeText, RefusedTexts)
{
    struct Case {
        std::string text;
        std::string body;
        std::vector<std::string> trace;
    };
    // The text matched no format, so the constructor itself throws. In the date_trace cases a
    // format matched but the field check failed afterwards.
    const std::vector<std::string> format_trace = {"Time::Date_time::Date_time"};
    const std::vector<std::string> date_trace = {"Time::Date_time::Date_time",
                                                 "Time::Date_time::time_from_formatted_string",
                                                 "Time::check_valid_date"};
    const std::vector<Case> cases = {
        {"2015-06-01 12:30:45 UTC ", "\"2015-06-01 12:30:45 UTC \" is an invalid date time using format " + any_format,
         format_trace},
        {"2015-06-01 12:00 CET", "\"2015-06-01 12:00 CET\" is an invalid date time using format " + any_format,
         format_trace},
        {"2015-06-01 24:00:00", "\"2015-06-01 24:00:00\" is an invalid date time using format " + any_format,
         format_trace},
        {"", "\"\" is an invalid date time using format " + any_format, format_trace},
        {std::string("2015-06-01\0junk", 15),
         // Quoted as an input's text: a time attribute of a file, say.
         "\"2015-06-01\\x00junk\" is an invalid date time using format " + any_format,
         format_trace},
        {"2015-02-30 12:00", "Invalid date of 2015-02-30", date_trace},
        {"1700-01-01", "Invalid date of 1700-01-01", date_trace},
        {"2015-06-01 12:30:60", "Invalid time of 12:30:60",
         {"Time::Date_time::Date_time", "Time::Date_time::time_from_formatted_string", "Time::check_valid_time"}},
    };
    for (const auto& c : cases)
        test_support::expect_failure<User_message>([&] { Date_time value(c.text); }, c.body, c.trace, c.text);
}

// With "%H:%M" the date fields default to 1753-01-01, and text left over after the format is
// refused. format_list_without_utc accepts a trailing blank but refuses UTC, and its message still
// quotes the full default format.
TEST(DateTimeText, GivenFormatAndListWithoutUtc)
{
    EXPECT_EQ(Date_time("07:15", "%H:%M"), Date_time(1753, 1, 1, 7, 15, 0));
    EXPECT_EQ(test_support::expect_failure<User_message>([] { Date_time("07:15 x", "%H:%M"); }).body,
              "\"07:15 x\" is an invalid date time using format \"%H:%M\"");
    EXPECT_EQ(test_support::expect_failure<User_message>([] { Date_time("07:15\x1b", "%H:%M"); }).body,
              "\"07:15\\x1b\" is an invalid date time using format \"%H:%M\"");

    EXPECT_EQ(Date_time("2015-06-01 12 ", Date_time::format_list_without_utc()), Date_time(2015, 6, 1, 12, 0, 0));
    EXPECT_EQ(test_support::expect_failure<User_message>([] {
                  Date_time("2015-06-01 12 UTC", Date_time::format_list_without_utc());
              }).body,
              "\"2015-06-01 12 UTC\" is an invalid date time using format " + any_format);

    // A text that is not read leaves the value as it was.
    Date_time value(2015, 6, 1, 12, 0, 0);
    // time_from_formatted_string returns false on failure and leaves every field unchanged. On
    // success it replaces all fields, so the earlier 12:00 becomes midnight.
    EXPECT_FALSE(value.time_from_formatted_string("June", " %Y-%m-%d "));
    EXPECT_EQ(value, Date_time(2015, 6, 1, 12, 0, 0));
    EXPECT_TRUE(value.time_from_formatted_string("2016-02-29", " %Y-%m-%d "));
    EXPECT_EQ(value, Date_time(2016, 2, 29, 0, 0, 0));
}

// Fields are zero-padded, and 24:00:00 is written as is rather than as the next day.
TEST(DateTimeText, WrittenForm)
{
    std::ostringstream stream;
    stream << Date_time(1753, 1, 1, 0, 0, 0) << "|" << Date_time(2015, 6, 1, 24, 0, 0);
    EXPECT_EQ(stream.str(), "1753-01-01 00:00:00|2015-06-01 24:00:00");
    EXPECT_EQ(Date_time(2015, 12, 31, 23, 59, 59).to_string(), "2015-12-31 23:59:59");
}

// Year 32767 still packs into the integer form, as 327671231235959.
TEST(DateTimeNumbers, IntegerFormAndFieldChecks)
{
    const Date_time from_integer(std::int64_t{20150601123045});
    EXPECT_EQ(from_integer, Date_time(2015, 6, 1, 12, 30, 45));
    EXPECT_EQ(from_integer.to_int_datetime(), 20150601123045);
    EXPECT_EQ(Date_time(32767, 12, 31, 23, 59, 59).to_int_datetime(), 327671231235959);

    const std::vector<std::string> integer_date = {"Time::Date_time::Date_time", "Time::check_valid_date"};
    test_support::expect_failure<User_message>([] { Date_time(std::int64_t{20150631000000}); },
                                               "Invalid date of 2015-06-31", integer_date);
    // A year that does not fit the field is refused rather than wrapped.
    test_support::expect_failure<User_message>([] { Date_time(std::int64_t{674850101000000}); },
                                               "Invalid date of 67485-01-01", integer_date);
    // Hour 24 is allowed only with zero minutes and seconds, so 24:01:00 fails the time check.
    EXPECT_EQ(test_support::expect_failure<User_message>([] { Date_time(std::int64_t{20150601240100}); }).body,
              "Invalid time of 24:01:00");

    EXPECT_NO_THROW(Date_time(2015, 6, 1, 24, 0, 0));
    test_support::expect_failure<User_message>(
        [] { Date_time(2015, 6, 1, 24, 0, 1); }, "Invalid time of 24:00:01",
        (std::vector<std::string>{"Time::Date_time::Date_time", "Time::check_valid_time"}));
    // A negative hour is printed with its sign in the message.
    EXPECT_EQ(test_support::expect_failure<User_message>([] { Date_time(2015, 6, 1, -1, 0, 0); }).body,
              "Invalid time of -1:00:00");
    EXPECT_EQ(test_support::expect_failure<User_message>([] { Date_time(2015, 6, 1, 12, 60, 0); }).body,
              "Invalid time of 12:60:00");
    EXPECT_EQ(test_support::expect_failure<User_message>([] { Date_time(2015, 13, 1, 0, 0, 0); }).body,
              "Invalid date of 2015-13-01");
    EXPECT_EQ(test_support::expect_failure<User_message>([] { Date_time(2015, 6, 0, 0, 0, 0); }).body,
              "Invalid date of 2015-06-00");
}

// leap_year follows the Gregorian rule (1900 no, 2000 yes) and refuses years before 1753.
// days_month checks the month before the year: (1700, 13) reports the month, while (1700, 2)
// reaches leap_year and reports the year. valid_date and valid_time answer false instead of
// throwing.
TEST(Calendar, LeapYearsAndMonthLengths)
{
    EXPECT_EQ(Time::days_month(1900, 2), 28);
    EXPECT_EQ(Time::days_month(2000, 2), 29);
    EXPECT_EQ(Time::days_month(2016, 2), 29);
    EXPECT_EQ(Time::days_month(2015, 2), 28);
    EXPECT_EQ(Time::days_month(2015, 4), 30);
    EXPECT_EQ(Time::days_month(2015, 12), 31);
    test_support::expect_failure<User_message>([] { Time::leap_year(1752); }, "Invalid year of \"1752\"",
                                               (std::vector<std::string>{"Time::leap_year"}));
    test_support::expect_failure<User_message>([] { Time::days_month(1700, 13); }, "Invalid month of \"13\"",
                                               (std::vector<std::string>{"Time::days_month"}));
    test_support::expect_failure<User_message>([] { Time::days_month(1700, 2); }, "Invalid year of \"1700\"",
                                               (std::vector<std::string>{"Time::days_month", "Time::leap_year"}));
    EXPECT_TRUE(Time::valid_date(2016, 2, 29));
    EXPECT_FALSE(Time::valid_date(2015, 2, 29));
    EXPECT_FALSE(Time::valid_date(1752, 12, 31));
    EXPECT_TRUE(Time::valid_time(24, 0, 0));
    EXPECT_FALSE(Time::valid_time(24, 0, 1));
    EXPECT_FALSE(Time::valid_time(12, 0, -1));
}

// Weekdays run from 1 for Monday to 7 for Sunday: 2015-06-01 is 1 and 2015-06-07 is 7. June 1 of a
// common year is day 31+28+31+30+31+1 = 152. day_of_year counts 24:00 as the next day, so
// 2015-12-31 24:00 is day 1, while day_of_week reads the stored day field.
TEST(Calendar, DayOfWeekAndDayOfYear)
{
    struct Case {
        Date_time date;
        int week_day;
        int year_day;
    };
    const Case cases[] = {
        {Date_time(2015, 6, 1, 0, 0, 0), 1, 152},   {Date_time(2015, 6, 7, 0, 0, 0), 7, 158},
        {Date_time(2015, 1, 1, 0, 0, 0), 4, 1},     {Date_time(2000, 2, 29, 0, 0, 0), 2, 60},
        {Date_time(2016, 3, 1, 0, 0, 0), 2, 61},    {Date_time(2016, 12, 31, 23, 59, 59), 6, 366},
        {Date_time(1753, 1, 1, 0, 0, 0), 1, 1},     {Date_time(2015, 6, 1, 24, 0, 0), 1, 153},
        {Date_time(2015, 12, 31, 24, 0, 0), 4, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Time::day_of_week(c.date.year(), c.date.month(), c.date.day()), c.week_day) << c.date;
        EXPECT_EQ(Time::day_of_year(c.date), c.year_day) << c.date;
    }
    test_support::expect_failure<User_message>(
        [] { Time::day_of_week(2015, 2, 29); }, "Invalid date of 2015-02-29",
        (std::vector<std::string>{"Time::day_of_week", "Time::check_valid_date"}));
}

// 24:00 plus 0 stays 24:00, while plus 1 reaches 01:00 the next day. 5.1 hours lands on 5:05:59
// and -5.1 on 18:54:01, one second short of exact either way, so leftover fractions of a second
// move toward the start time. 876000 hours is 36500 days, and 2015-06-01 to 2115-06-01 spans 36524
// days (24 leap days, as 2100 is not leap), so the result is 24 days before June 1, which is May
// 8.
TEST(DateTimeArithmetic, AddHours)
{
    struct Case {
        Date_time start;
        double hours;
        Date_time expected;
    };
    const Case cases[] = {
        {Date_time(2015, 6, 1, 10, 0, 0), 0, Date_time(2015, 6, 1, 10, 0, 0)},
        {Date_time(2015, 6, 1, 24, 0, 0), 0, Date_time(2015, 6, 1, 24, 0, 0)},
        {Date_time(2015, 6, 1, 24, 0, 0), 1, Date_time(2015, 6, 2, 1, 0, 0)},
        {Date_time(2016, 2, 28, 10, 0, 0), 24, Date_time(2016, 2, 29, 10, 0, 0)},
        {Date_time(2015, 2, 28, 10, 0, 0), 24, Date_time(2015, 3, 1, 10, 0, 0)},
        {Date_time(2015, 6, 1, 10, 0, 0), 2.75, Date_time(2015, 6, 1, 12, 45, 0)},
        {Date_time(2015, 6, 1, 10, 0, 0), -1.5, Date_time(2015, 6, 1, 8, 30, 0)},
        {Date_time(2015, 6, 1, 0, 0, 0), 5.1, Date_time(2015, 6, 1, 5, 5, 59)},
        {Date_time(2015, 6, 1, 0, 0, 0), -5.1, Date_time(2015, 5, 31, 18, 54, 1)},
        {Date_time(2015, 12, 31, 23, 0, 0), 1, Date_time(2016, 1, 1, 0, 0, 0)},
        {Date_time(1970, 1, 1, 0, 0, 0), -1.0 / 3600, Date_time(1969, 12, 31, 23, 59, 59)},
        {Date_time(2015, 6, 1, 0, 0, 0), 24 * 365.0 * 100, Date_time(2115, 5, 8, 0, 0, 0)},
    };
    for (const auto& c : cases) EXPECT_EQ(c.start.add_hours(c.hours), c.expected) << c.start << " + " << c.hours;

    // The shifted value is built through the constructor, so landing before 1753 fails the same
    // date check.
    test_support::expect_failure<User_message>(
        [] { Date_time(1753, 1, 1, 0, 30, 0).add_hours(-1); }, "Invalid date of 1752-12-31",
        (std::vector<std::string>{"Time::Date_time::add_hours", "Time::Date_time::Date_time",
                                  "Time::check_valid_date"}));
    // Steps no year field can hold fail the date check instead of overflowing.
    for (double hours : {1e300, -1e300, std::numeric_limits<double>::infinity(), 3e8}) {
        try {
            Date_time(2015, 6, 1, 0, 0, 0).add_hours(hours);
            ADD_FAILURE() << hours;
        } catch (const Error_message& caught) {
            // rfind at position 0 checks only that the body starts with the date-check prefix.
            EXPECT_EQ(caught.get_message_body().rfind("Invalid date of ", 0), 0u) << caught.get_message_body();
        }
    }
}

// Exactly half past rounds down and anything later rounds up, carrying into the next day and year.
// 24:00 is left as it is.
TEST(DateTimeArithmetic, TruncateAndRoundToTheHour)
{
    struct Case {
        Date_time start;
        Date_time rounded;
    };
    const Case cases[] = {
        {Date_time(2015, 6, 1, 10, 30, 0), Date_time(2015, 6, 1, 10, 0, 0)},
        {Date_time(2015, 6, 1, 10, 30, 1), Date_time(2015, 6, 1, 11, 0, 0)},
        {Date_time(2015, 6, 1, 10, 29, 59), Date_time(2015, 6, 1, 10, 0, 0)},
        {Date_time(2015, 6, 1, 10, 31, 0), Date_time(2015, 6, 1, 11, 0, 0)},
        {Date_time(2015, 12, 31, 23, 59, 59), Date_time(2016, 1, 1, 0, 0, 0)},
        {Date_time(2015, 12, 31, 23, 45, 0), Date_time(2016, 1, 1, 0, 0, 0)},
        {Date_time(2015, 6, 1, 24, 0, 0), Date_time(2015, 6, 1, 24, 0, 0)},
    };
    for (const auto& c : cases) EXPECT_EQ(c.start.round_hour(), c.rounded) << c.start;
    EXPECT_EQ(Date_time(2015, 6, 1, 10, 59, 59).trunc_to_hour(), Date_time(2015, 6, 1, 10, 0, 0));
}

// a.difference_in_x(b) is b minus a: from June 1 00:00 to May 31 18:00 gives -6. Results can be
// fractional, such as 0.5 hours. Day counts follow real month lengths: 29 for February 2016 and 28
// for February 2015.
TEST(DateTimeArithmetic, Differences)
{
    const Date_time june(2015, 6, 1, 0, 0, 0);
    EXPECT_EQ(june.difference_in_hours(Date_time(2015, 5, 31, 18, 0, 0)), -6);
    EXPECT_EQ(Date_time(2016, 2, 1, 0, 0, 0).difference_in_days(Date_time(2016, 3, 1, 0, 0, 0)), 29);
    EXPECT_EQ(Date_time(2015, 2, 1, 0, 0, 0).difference_in_days(Date_time(2015, 3, 1, 0, 0, 0)), 28);
    EXPECT_EQ(june.difference_in_seconds(Date_time(2015, 6, 1, 0, 0, 1)), 1);
    EXPECT_EQ(june.difference_in_hours(Date_time(2015, 6, 1, 0, 30, 0)), 0.5);

    // mktime answers -1 for the last second of 1969; it is a time like any other.
    const Date_time last_of_1969(1969, 12, 31, 23, 59, 59);
    EXPECT_EQ(last_of_1969.difference_in_seconds(Date_time(1970, 1, 1, 0, 0, 0)), 1);
    EXPECT_EQ(Date_time(1969, 12, 31, 23, 59, 58).difference_in_seconds(last_of_1969), 1);
    EXPECT_EQ(last_of_1969.difference_in_seconds(Date_time(1969, 12, 31, 23, 0, 0)), -3599);
    EXPECT_EQ(Date_time(1753, 1, 1, 0, 0, 0).difference_in_days(Date_time(1754, 1, 1, 0, 0, 0)), 365);

    // 24:00:00 is the next midnight in differences, yet a different value.
    const Date_time end_of_day(2015, 6, 1, 24, 0, 0);
    const Date_time next_midnight(2015, 6, 2, 0, 0, 0);
    EXPECT_EQ(end_of_day.difference_in_hours(next_midnight), 0);
    EXPECT_NE(end_of_day, next_midnight);
    EXPECT_LT(end_of_day, next_midnight);
}

// The values are listed in increasing order, so each operator on each pair must agree with the
// same operator on their indexes.
TEST(DateTimeComparison, FieldByFieldYearFirst)
{
    const Date_time values[] = {
        Date_time(2015, 6, 1, 12, 30, 44), Date_time(2015, 6, 1, 12, 30, 45), Date_time(2015, 6, 1, 12, 31, 0),
        Date_time(2015, 6, 1, 13, 0, 0),   Date_time(2015, 6, 2, 0, 0, 0),    Date_time(2015, 7, 1, 0, 0, 0),
        Date_time(2016, 1, 1, 0, 0, 0),
    };
    for (std::size_t i = 0; i < std::size(values); ++i)
        for (std::size_t j = 0; j < std::size(values); ++j) {
            EXPECT_EQ(values[i] < values[j], i < j);
            EXPECT_EQ(values[i] <= values[j], i <= j);
            EXPECT_EQ(values[i] > values[j], i > j);
            EXPECT_EQ(values[i] >= values[j], i >= j);
            EXPECT_EQ(values[i] == values[j], i == j);
            EXPECT_EQ(values[i] != values[j], i != j);
        }
}

// to_utc subtracts the zone's offset, including summer time, and from_utc adds it: 12:00 CEST
// (UTC+2) becomes 10:00 UTC. A fixed zone may have a fractional offset, such as 5.5 hours.
TEST(DateTimeZones, ConversionsBetweenZones)
{
    // Central European time with its summer rule, needing no zone files.
    Time::Time_zone central(std::string("CET-1CEST,M3.5.0,M10.5.0/3"));
    EXPECT_EQ(Date_time(2015, 7, 1, 12, 0, 0).to_utc(central), Date_time(2015, 7, 1, 10, 0, 0));
    EXPECT_EQ(Date_time(2015, 1, 1, 0, 30, 0).to_utc(central), Date_time(2014, 12, 31, 23, 30, 0));
    EXPECT_EQ(Date_time(2015, 7, 1, 10, 0, 0).from_utc(central), Date_time(2015, 7, 1, 12, 0, 0));
    EXPECT_EQ(Date_time(2014, 12, 31, 23, 30, 0).from_utc(central), Date_time(2015, 1, 1, 0, 30, 0));
    EXPECT_TRUE(Time::daylight_saving(Date_time(2015, 7, 1, 12, 0, 0), central));
    EXPECT_FALSE(Time::daylight_saving(Date_time(2015, 1, 1, 12, 0, 0), central));

    Time::Time_zone india(5.5);
    EXPECT_EQ(Date_time(2015, 6, 1, 0, 0, 0).from_utc(india), Date_time(2015, 6, 1, 5, 30, 0));
    EXPECT_EQ(Date_time(2015, 6, 1, 0, 0, 0).to_utc(india), Date_time(2015, 5, 31, 18, 30, 0));

    Time::Time_zone west(-5.0);
    // From 1753-01-01 00:00, five hours west lands in 1752 and is refused.
    test_support::expect_failure<User_message>(
        [&] { Date_time(1753, 1, 1, 0, 0, 0).from_utc(west); }, "Invalid date of 1752-12-31",
        (std::vector<std::string>{"Time::Date_time::from_utc", "Time::Date_time::Date_time",
                                  "Time::check_valid_date"}));
}

TEST(DateTimeZones, LocalClockIsTheMachineZoneWhateverTz)
{
    // current_time_local must follow the machine's own zone, found here with TZ unset, even while
    // TZ names a different zone.
    const auto before = current_tz();
    put_tz(std::nullopt);
    const std::time_t now = std::time(nullptr);
    std::tm machine{};
    localtime_r(&now, &machine);
    const long machine_offset = machine.tm_gmtoff;

    // A zone nine and a half hours away from the machine's.
    const long foreign_hours = machine_offset / 3600 > 0 ? -9 : 9;
    put_tz("UTC" + std::to_string(-foreign_hours) + ":30");
    std::optional<Date_time> utc;
    std::optional<Date_time> local;
    // Read both within one second of the clock.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const Date_time first = Date_time::current_time_utc();
        local.emplace(Date_time::current_time_local());
        utc.emplace(Date_time::current_time_utc());
        if (first == *utc) break;
    }
    // difference_in_seconds gives local minus UTC, which must equal the machine's offset east of
    // UTC.
    EXPECT_EQ(utc->difference_in_seconds(*local), machine_offset);
    // Reading the local clock must not change the TZ value the test set.
    EXPECT_EQ(current_tz(), std::optional<std::string>("UTC" + std::to_string(-foreign_hours) + ":30"));
    put_tz(before);
}

// Each conversion, including those that throw on purpose (Feb 30, a CET suffix, a step into 1752),
// must leave TZ exactly as it was, whether it was set to a zone, set empty or unset.
TEST(DateTimeZones, TzIsRestoredAfterEveryConversion)
{
    const auto before = current_tz();
    const std::function<void()> conversions[] = {
        [] { Date_time(2015, 6, 1, 0, 0, 0).to_string(); },
        [] { Date_time("2015-06-01 12:00"); },
        [] { Date_time("2015-06-01 12:00 CET"); },
        [] { Date_time("2015-02-30"); },
        [] { Date_time(1753, 1, 1, 0, 0, 0).add_hours(-1); },
        [] { Date_time(2015, 6, 1, 0, 0, 0).difference_in_hours(Date_time(1969, 12, 31, 23, 59, 59)); },
        [] { Time::day_of_year(Date_time(2015, 6, 1, 0, 0, 0)); },
        [] { Date_time::current_time_local(); },
        [] { Date_time(2015, 6, 1, 0, 0, 0).to_utc(); },
        [] { Date_time(1753, 1, 1, 0, 0, 0).from_utc(); },
        [] { Time::daylight_saving(Date_time(2015, 6, 1, 0, 0, 0)); },
    };
    for (const auto& outside : {std::optional<std::string>("EST5EDT"), std::optional<std::string>(""),
                                std::optional<std::string>()}) {
        put_tz(outside);
        for (const auto& conversion : conversions) {
            try {
                conversion();
            } catch (const User_message&) {
            }
            EXPECT_EQ(current_tz(), outside);
        }
    }
    put_tz(before);
}

// One thread converts with an explicit zone while the other adds hours, takes differences and
// parses text. Any zone state leaking between them shows up as wrong results. Each counter is
// written by one thread only and read after both joins.
TEST(DateTimeZones, ConcurrentConversionsSeeTheirOwnZones)
{
    int wrong_in_tokyo = 0;
    int wrong_in_utc = 0;
    std::thread tokyo([&wrong_in_tokyo] {
        Time::Time_zone zone(std::string("JST-9"));
        for (int i = 0; i < 2000; ++i)
            if (Date_time(2015, 6, 1, 9, 0, 0).to_utc(zone) != Date_time(2015, 6, 1, 0, 0, 0)) ++wrong_in_tokyo;
    });
    std::thread utc([&wrong_in_utc] {
        for (int i = 0; i < 2000; ++i) {
            const Date_time start(2015, 6, 1, 0, 0, 0);
            if (start.add_hours(25) != Date_time(2015, 6, 2, 1, 0, 0)) ++wrong_in_utc;
            if (start.difference_in_hours(Date_time(2015, 6, 2, 0, 0, 0)) != 24) ++wrong_in_utc;
            if (Date_time("2015-06-01 12").to_string() != "2015-06-01 12:00:00") ++wrong_in_utc;
        }
    });
    tokyo.join();
    utc.join();
    EXPECT_EQ(wrong_in_tokyo, 0);
    EXPECT_EQ(wrong_in_utc, 0);
}
