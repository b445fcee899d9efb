#include "foundation/time_zone.h"

#include "foundation/execute_on_destruction.h"
#include "foundation/user_message.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <locale>
#include <sstream>

namespace Time {

std::mutex Time_zone::m_mutex;

namespace {

std::string offset_name(double hours)
{
    if (!(hours >= -24 && hours <= 24)) {
        std::ostringstream shown;
        shown.imbue(std::locale::classic());
        shown << hours;
        throw Error_message("Input hours offset \"" + shown.str() + "\" is out of the acceptable range -24 to 24 hours");
    }
    const double magnitude = std::fabs(hours);
    const int whole_hours = static_cast<int>(magnitude);
    const int minutes = static_cast<int>(60 * (magnitude - whole_hours));
    return std::string("UTC") + (hours > 0 ? "-" : "") + std::to_string(whole_hours) + ":" + std::to_string(minutes);
}

// Sets TZ to value, or removes it when there is none; returns the error
// number of a failure, 0 on success.
int put_tz(const std::string* value)
{
    const int status = value ? setenv("TZ", value->c_str(), 1) : unsetenv("TZ");
    return status == 0 ? 0 : errno;
}

}  // namespace

Time_zone::Time_zone(const std::string& zone_name) : use_name(true), name(zone_name) {}

Time_zone::Time_zone(double hours)
    : use_name(true), name(Common::traced("Time::Time_zone::Time_zone", [&] { return offset_name(hours); }))
{
}

Time_zone Time_zone::utc() { return Time_zone(std::string("Etc/UTC")); }

Time_zone Time_zone::system() { return Time_zone(); }

void Time_zone::set_time_zone()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const char* current = std::getenv("TZ");
    had_saved = current != nullptr;
    saved_tz = current ? current : "";
    const int error_number = put_tz(use_name ? &name : nullptr);
    if (error_number != 0) {
        lock.unlock();
        if (use_name) throw System_error_message("Unable to set TZ to \"" + name + "\"", error_number);
        throw System_error_message("Unable to unset TZ variable", error_number);
    }
    tzset();
    lock.release();
}

void Time_zone::restore_time_zone()
{
    // Adopted so that every path out of here, a throwing one included,
    // releases the lock the switch took.
    std::unique_lock<std::mutex> lock(m_mutex, std::adopt_lock);
    const int error_number = put_tz(had_saved ? &saved_tz : nullptr);
    if (error_number != 0) {
        // Another thread may switch this zone again once the lock is free.
        const std::string text =
            had_saved ? "Unable to set TZ to \"" + saved_tz + "\"" : std::string("Unable to unset TZ variable");
        lock.unlock();
        throw System_error_message(text, error_number);
    }
    tzset();
}

Time_zone_guard::Time_zone_guard(Time_zone& guarded) : zone(guarded)
{
    Common::traced("Time::Time_zone_guard::Time_zone_guard", [&] { zone.set_time_zone(); });
}

Time_zone_guard::~Time_zone_guard()
{
    try {
        zone.restore_time_zone();
    } catch (...) {
        // restore_time_zone has released the lock by now, so the report may
        // stamp a log line with the time.
        Common::report_clean_up_failure("Time::Time_zone_guard::~Time_zone_guard");
    }
}

}  // namespace Time
