// A binary of its own: it replaces setenv and unsetenv so that writes of TZ
// can be made to fail, and it owns the process-wide message destination.
#include "foundation/date_time.h"
#include "test_support/program_test_support.h"
#include "foundation/time_zone.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

namespace {

// TZ writes still allowed before one fails; negative: none fails.
int tz_writes_before_failure = -1;

bool fail_this_tz_write(const char* name)
{
    // Only writes of TZ are counted; any other name, or a negative counter, passes through to the
    // real function.
    if (std::strcmp(name, "TZ") != 0 || tz_writes_before_failure < 0) return false;
    // Post-decrement: with the counter at 1 the first TZ write passes and leaves 0, the second
    // leaves -1 and fails, and later writes pass, so exactly one write fails.
    if (tz_writes_before_failure-- > 0) return false;
    // ENOMEM makes the expected messages end in strerror(ENOMEM), held in out_of_memory.
    errno = ENOMEM;
    return true;
}

std::optional<std::string> current_tz()
{
    const char* value = std::getenv("TZ");
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void put_tz(const std::optional<std::string>& value)
{
    // Disarms any pending failure first, so this write of TZ always reaches the real function.
    tz_writes_before_failure = -1;
    if (value)
        setenv("TZ", value->c_str(), 1);
    else
        unsetenv("TZ");
}

bool lock_is_free()
{
    bool taken = false;
    // The lock is tried from another thread, so the answer does not depend on whether the calling
    // thread holds it.
    std::thread other([&taken] {
        taken = Time::Time_zone::m_mutex.try_lock();
        // Released at once, so the probe leaves the lock as it found it.
        if (taken) Time::Time_zone::m_mutex.unlock();
    });
    other.join();
    return taken;
}

const std::string out_of_memory = std::strerror(ENOMEM);

}  // namespace

// These definitions take the place of the library's for the whole process, Time_zone's own writes
// of TZ included.
extern "C" int setenv(const char* name, const char* value, int overwrite)
{
    using Real = int (*)(const char*, const char*, int);
    // RTLD_NEXT finds the next definition after this one, the C library's, and it is looked up
    // once, on the first call.
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "setenv"));
    if (fail_this_tz_write(name)) return -1;
    return real(name, value, overwrite);
}

extern "C" int unsetenv(const char* name)
{
    using Real = int (*)(const char*);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "unsetenv"));
    if (fail_this_tz_write(name)) return -1;
    return real(name);
}

TEST(TimeZone, GuardSwitchesAndRestoresExactly)
{
    const auto before = current_tz();
    struct Case {
        std::optional<std::string> outside;
        Time::Time_zone zone;
        std::optional<std::string> inside;
    };
    // A default zone unsets TZ and utc() sets "Etc/UTC"; each case also checks that the outside
    // value returns exactly, whether unset, empty or set.
    const Case cases[] = {
        {"EST5EDT", Time::Time_zone(), std::nullopt},
        {std::nullopt, Time::Time_zone::utc(), "Etc/UTC"},
        {"", Time::Time_zone::utc(), "Etc/UTC"},  // set but empty stays set
        {std::nullopt, Time::Time_zone::system(), std::nullopt},
        {"UTC", Time::Time_zone(std::string("Asia/Kolkata")), "Asia/Kolkata"},
    };
    for (auto c : cases) {
        put_tz(c.outside);
        {
            Time::Time_zone_guard guard(c.zone);
            EXPECT_EQ(current_tz(), c.inside);
            // While the guard lives it holds the mutex.
            EXPECT_FALSE(lock_is_free());
        }
        EXPECT_EQ(current_tz(), c.outside);
        EXPECT_TRUE(lock_is_free());
    }
    put_tz(before);
}

TEST(TimeZone, ExplicitSwitchAndReuseOfOneZone)
{
    const auto before = current_tz();
    Time::Time_zone zone(std::string("JST-9"));
    for (const char* outside : {"EST5EDT", "CET-1CEST"}) {
        put_tz(std::string(outside));
        // The zone restores whatever TZ held when it switched, so one object serves two different
        // outside values in turn.
        zone.set_time_zone();
        EXPECT_EQ(current_tz(), std::optional<std::string>("JST-9"));
        std::time_t epoch = 0;
        std::tm fields{};
        localtime_r(&epoch, &fields);
        // The epoch is 00:00 UTC, and a zone nine hours ahead reads 09:00, so localtime_r sees the
        // new TZ.
        EXPECT_EQ(fields.tm_hour, 9);
        zone.restore_time_zone();
        EXPECT_EQ(current_tz(), std::optional<std::string>(outside));
    }
    put_tz(before);
}

TEST(TimeZone, FixedOffsetNames)
{
    struct Case {
        double hours;
        const char* name;
    };
    // TZ offsets carry the opposite sign: 5.5 hours east is "UTC-5:30". Minutes are not padded and
    // are cut, not rounded: 5.1 is stored just under 5.1, so its fraction times 60 falls under 6
    // and gives 5.
    const Case cases[] = {
        {5.5, "UTC-5:30"}, {-5.5, "UTC5:30"}, {0.5, "UTC-0:30"},  {-0.5, "UTC0:30"}, {-3.25, "UTC3:15"},
        {-8, "UTC8:0"},    {0, "UTC0:0"},     {5.1, "UTC-5:5"},   {24, "UTC-24:0"},  {-24, "UTC24:0"},
    };
    const auto before = current_tz();
    for (const auto& c : cases) {
        Time::Time_zone zone(c.hours);
        {
            Time::Time_zone_guard guard(zone);
            EXPECT_EQ(current_tz(), std::optional<std::string>(c.name)) << c.hours;
        }
    }
    EXPECT_EQ(current_tz(), before);

    struct Refused {
        double hours;
        const char* shown;
    };
    // Beyond ±24 is refused; -24.000001 shows as "-24" because the value is printed with six
    // significant digits.
    const Refused refused[] = {{24.5, "24.5"}, {-24.000001, "-24"}, {1e300, "1e+300"}};
    for (const auto& r : refused) {
        try {
            Time::Time_zone zone(r.hours);
            ADD_FAILURE() << r.hours;
        } catch (const Error_message& caught) {
            EXPECT_EQ(caught.get_message_body(), std::string("Input hours offset \"") + r.shown +
                                                     "\" is out of the acceptable range -24 to 24 hours");
            EXPECT_EQ(*caught.trace_begin(), "Time::Time_zone::Time_zone");
        }
    }
}

TEST(TimeZone, ExceptionThroughAGuardedScopeRestores)
{
    const auto before = current_tz();
    put_tz(std::string("EST5EDT"));
    Time::Time_zone zone = Time::Time_zone::utc();
    try {
        // The guard's destructor runs during unwinding, restoring TZ and releasing the lock.
        Time::Time_zone_guard guard(zone);
        throw std::runtime_error("conversion failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(current_tz(), std::optional<std::string>("EST5EDT"));
    EXPECT_TRUE(lock_is_free());
    put_tz(before);
}

TEST(TimeZone, FailedSwitchReleasesTheLockAndLeavesTzAlone)
{
    const auto before = current_tz();
    struct Case {
        Time::Time_zone zone;
        const char* body;
    };
    const Case cases[] = {
        {Time::Time_zone::utc(), "Unable to set TZ to \"Etc/UTC\""},
        {Time::Time_zone(), "Unable to unset TZ variable"},
    };
    for (auto c : cases) {
        put_tz(std::string("EST5EDT"));
        // Zero: the very first write of TZ, the guard's switch, fails.
        tz_writes_before_failure = 0;
        try {
            Time::Time_zone_guard guard(c.zone);
            ADD_FAILURE() << c.body;
        } catch (const System_error_message& caught) {
            EXPECT_EQ(caught.get_message_body(), std::string(c.body) + "\n" + out_of_memory);
            EXPECT_EQ(*caught.trace_begin(), "Time::Time_zone_guard::Time_zone_guard");
        }
        // The guard gives the lock back before throwing, and TZ is left as it was.
        EXPECT_EQ(current_tz(), std::optional<std::string>("EST5EDT"));
        EXPECT_TRUE(lock_is_free());
    }

    // A date operation whose switch fails carries the guard's name first.
    put_tz(std::nullopt);
    tz_writes_before_failure = 0;
    try {
        Time::Time_zone local;
        // daylight_saving takes a guard of its own and puts its name in the trace before the
        // guard's.
        Time::daylight_saving(Time::Date_time(2015, 6, 1, 0, 0, 0), local);
        ADD_FAILURE();
    } catch (const User_message& caught) {
        const User_message::Trace trace = caught.trace();
        EXPECT_EQ(trace, (std::vector<std::string>{"Time::daylight_saving", "Time::Time_zone_guard::Time_zone_guard"}));
    }
    EXPECT_TRUE(lock_is_free());
    put_tz(before);
}

TEST(TimeZone, FailedRestoreIsReportedOnceTheLockIsFree)
{
    const auto before = current_tz();
    test_support::Captured_reports reports;
    put_tz(std::string("EST5EDT"));
    Time::Time_zone zone = Time::Time_zone::utc();
    // One: the switch to Etc/UTC succeeds and the restoring write fails.
    tz_writes_before_failure = 1;
    {
        Time::Time_zone_guard guard(zone);
    }
    // The destructor sends the failure to the message destination instead of throwing it.
    EXPECT_EQ(reports.text(), "Module:   probe\n"
                              "Function: Time::Time_zone_guard::~Time_zone_guard\n"
                              "Unable to set TZ to \"EST5EDT\"\n" +
                                  out_of_memory + "\n\n");
    // The failed restore leaves TZ at the switched value.
    EXPECT_EQ(current_tz(), std::optional<std::string>("Etc/UTC"));
    EXPECT_TRUE(lock_is_free());

    // The explicit restore raises the same failure instead, also for an
    // unset TZ, and frees the lock as well.
    put_tz(std::nullopt);
    zone.set_time_zone();
    tz_writes_before_failure = 0;
    try {
        zone.restore_time_zone();
        ADD_FAILURE();
    } catch (const System_error_message& caught) {
        EXPECT_EQ(caught.get_message_body(), "Unable to unset TZ variable\n" + out_of_memory);
        // Thrown by restore_time_zone itself, it carries no trace.
        EXPECT_TRUE(caught.empty_trace());
    }
    EXPECT_TRUE(lock_is_free());
    {
        // A guard can take the lock again, so the failed explicit restore left nothing held.
        Time::Time_zone_guard next(zone);
    }
    put_tz(before);
}
