// Time-zone switches for the C library's calendar conversions.
//
// mktime, localtime_r and friends follow the process-wide TZ variable, so
// every conversion switches TZ to the zone it needs and puts it back under one
// process-wide lock: no caller ever sees another caller's TZ, and no
// conversion runs while TZ is half changed.
//
// The lock is not recursive. While a switch is held, the holder runs only the
// conversions it switched for: it takes no second switch, calls no date
// operation that switches, and writes no message (log lines carry a time
// stamp, which switches). Errors showing a date are composed after release.
#pragma once

#include <mutex>
#include <string>

namespace Time {

class Time_zone {
public:
    // The machine's configured local zone: TZ is removed for the switch.
    Time_zone() = default;
    // The TZ value is used as given, unchecked.
    explicit Time_zone(const std::string& name);
    // A fixed offset in hours east of UTC, -24 to 24, written in the POSIX
    // form, which counts positive west: 5.5 becomes "UTC-5:30".
    explicit Time_zone(double hours);

    static Time_zone utc();
    static Time_zone system();

    // Takes the lock and switches TZ; the lock is released again when this
    // fails.
    void set_time_zone();
    // Puts TZ back as it was before the switch (unset included) and releases
    // the lock, also when putting it back fails.
    void restore_time_zone();

    // Held from each switch to its restore.
    static std::mutex m_mutex;

private:
    bool use_name = false;
    std::string name;
    bool had_saved = false;
    std::string saved_tz;
};

// Holds a switch to a zone for its lifetime. The zone must outlive the guard.
class Time_zone_guard {
public:
    explicit Time_zone_guard(Time_zone& zone);
    // A failed restore is reported through the default output once the lock
    // is free; nothing leaves the destructor.
    ~Time_zone_guard();
    Time_zone_guard(const Time_zone_guard&) = delete;
    Time_zone_guard& operator=(const Time_zone_guard&) = delete;

private:
    Time_zone& zone;
};

}  // namespace Time
