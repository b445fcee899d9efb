// INTERIM: see interim_foundation.h.
#include "gridded_netcdf/interim_foundation.h"

#include "foundation/string_utilities.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>

namespace Common {
namespace {

// std::system returns -1 only when no shell could be started. A command that runs but fails, such
// as a cp with a missing source, does not throw.
void run(const std::string& command)
{
    if (std::system(command.c_str()) == -1) throw Error_message("Unable to run " + command);
}

}  // namespace

void remove_file_directory(const std::string& path)
{
    // The "--" ends option parsing, so a quoted path beginning with '-' is still taken as a path.
    run("rm -rf -- " + shell_quote(path));
}

void copy_file_directory(const std::string& source, const std::string& destination)
{
    run("cp -f -R --preserve=mode,timestamps -- " + shell_quote(source) + " " + shell_quote(destination));
}

void move_file_directory(const std::string& source, const std::string& destination)
{
    // Throws whenever std::rename reports failure. The message names both paths.
    if (std::rename(source.c_str(), destination.c_str()) != 0)
        throw Error_message("Unable to rename file \"" + source + "\" to \"" + destination + "\"");
}

Temporary_file::Temporary_file(const std::string& directory)
{
    traced("Common::Temporary_file::Temporary_file", [&] {
        struct stat status {};
        std::string prefix;
        // An existing directory receives the file inside it. Any other string is taken as a file
        // path, and the file goes beside it: "out/data.nc" gives "out/TmpXXXXXX", and "data.nc"
        // gives "TmpXXXXXX" in the current directory.
        if (::stat(directory.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
            prefix = directory.back() == '/' ? directory : directory + "/";
        } else {
            const auto slash = directory.rfind('/');
            prefix = slash == std::string::npos ? "" : directory.substr(0, slash + 1);
        }
        std::string pattern = prefix + "TmpXXXXXX";
        // mkstemp creates the file exclusively and writes the unique suffix over the X's in
        // pattern itself.
        const int descriptor = ::mkstemp(pattern.data());
        if (descriptor < 0) throw Error_message("Unable to create file \"" + prefix + "TmpXXXXXX\"");
        ::fchmod(descriptor, 0664);
        ::close(descriptor);
        // The file stays on disk, closed; only its path is kept.
        path = pattern;
    });
}

Temporary_file::~Temporary_file()
{
    // Clearing remove_on_destruction keeps the file, for example after it has been given its final
    // name.
    if (remove_on_destruction && !path.empty()) ::unlink(path.c_str());
}

}  // namespace Common

namespace Time {

Date_time::Date_time(std::int16_t year, std::int8_t month, std::int8_t day, std::int8_t hour, std::int8_t minute,
                     std::int8_t second)
    : year(year), month(month), day(day), hour(hour), minute(minute), second(second)
{
}

Date_time::Date_time(const std::string& text)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, used = 0;
    std::string rest;
    // Formats are tried from most fields to fewest, and %n records how much text was used. Fields
    // that are absent stay 0, so "2015-06-01 24" becomes 24:00:00 that day.
    if (std::sscanf(text.c_str(), " %d-%d-%d %d:%d:%d%n", &y, &mo, &d, &h, &mi, &s, &used) == 6 ||
        std::sscanf(text.c_str(), " %d-%d-%d %d:%d%n", &y, &mo, &d, &h, &mi, &used) == 5 ||
        std::sscanf(text.c_str(), " %d-%d-%d %d%n", &y, &mo, &d, &h, &used) == 4 ||
        std::sscanf(text.c_str(), " %d-%d-%d%n", &y, &mo, &d, &used) == 3) {
        rest = text.substr(static_cast<std::size_t>(used));
        Common::remove_surrounding_blank_space(rest);
    } else {
        rest = "?";
    }
    // After the date, only blanks or "UTC" may follow.
    if (!rest.empty() && rest != "UTC") throw Error_message("Unable to parse date time \"" + text + "\"");
    *this = Date_time(y, mo, d, h, mi, s);
}

long long Date_time::seconds_since_epoch() const
{
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // timegm normalises out-of-range fields, so hour 24 counts as the next day's midnight in
    // operator== and add_hours.
    return static_cast<long long>(timegm(&fields));
}

std::string Date_time::to_string() const
{
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
    return text;
}

Date_time Date_time::add_hours(double hours) const
{
    // Hours become whole seconds, with fractions truncated toward zero.
    const auto moved = static_cast<std::time_t>(seconds_since_epoch() + static_cast<long long>(hours * 3600.0));
    std::tm fields{};
    gmtime_r(&moved, &fields);
    return Date_time(fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min,
                     fields.tm_sec);
}

double Date_time::difference_in_hours(const Date_time& other) const
{
    // Positive when other is later than this moment.
    return static_cast<double>(other.seconds_since_epoch() - seconds_since_epoch()) / 3600.0;
}

std::ostream& operator<<(std::ostream& stream, const Date_time& value)
{
    return stream << value.to_string();
}

}  // namespace Time
