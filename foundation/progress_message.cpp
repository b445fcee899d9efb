/*
 * Checks total and base_change once in the constructor. Each update then turns a count into a
 * percentage rounded to a multiple of base_change and reports only when it differs from
 * last_percentage, so counts within one step stay silent.
 */
#include "foundation/progress_message.h"

#include "foundation/user_message.h"
#include "foundation/user_message_output.h"

#include <cmath>

namespace Common {

namespace {

std::int16_t checked_base_change(std::int64_t total, std::int16_t base_change)
{
    if (total <= 0) throw Error_message("Total increments must be greater than zero");
    if (base_change <= 0 || base_change >= 100)
        throw Error_message("Base change must be greater than zero and less than 100");
    return base_change;
}

// The rounded percentage, kept to its low 16 bits. The product wraps rather
// than overflowing, and the reduction happens before the conversion to an
// integer, so no count can make either step undefined.
std::int16_t rounded_percentage(std::int64_t count, std::int64_t total, std::int16_t base_change)
{
    const auto hundredfold = static_cast<std::int64_t>(static_cast<std::uint64_t>(count) * 100u);
    // Example: count 37, total 200 and base 10 give 3700/200/10 = 1.85 steps, rounded to 2, so
    // 20%.
    const double steps = static_cast<double>(hundredfold) / static_cast<double>(total) / base_change;
    const double percentage = std::fmod(std::round(steps) * base_change, 65536.0);
    // Passing through int32 and uint16 keeps the low 16 bits; a negative count keeps its sign
    // through fmod.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::int32_t>(percentage)));
}

}  // namespace

Progress_message::Progress_message(const std::string& label_text, std::int64_t total_count, std::int16_t change)
    : base_change(traced("Progress_message::Progress_message",
                         [&] { return checked_base_change(total_count, change); })),
      label(label_text),
      total(total_count)
{
}

void Progress_message::update(std::int64_t count)
{
    traced("Progress_message::update", [&] {
        const std::int16_t percentage = rounded_percentage(count, total, base_change);
        if (percentage == last_percentage) return;
        Common::report(Notification_message(label + " " + std::to_string(count) + "/" + std::to_string(total) +
                                            " (" + std::to_string(percentage) + "% complete)"));
        // Set only after the report, so a report that throws leaves the percentage to be reported
        // on the next update.
        last_percentage = percentage;
    });
}

}  // namespace Common
