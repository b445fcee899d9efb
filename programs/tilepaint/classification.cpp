/*
 * Maps values to colors through an ordered list of value ranges, each with its own color:
 * classify_index finds a range and index_color gives its color. A value that no range takes gets
 * the first color and is counted; an error is reported when it is first seen, and output_errors
 * lists the counts. greater_than orders colors by where they stand in the class list.
 */
#include "programs/tilepaint/classification.h"

#include "foundation/string_utilities.h"
#include "foundation/user_message.h"
#include "foundation/user_message_output.h"

#include <cmath>
#include <cstdio>

namespace {

// add_class refuses any class beyond this many.
constexpr std::size_t maximum_classes = 256;

// As the C conversion %g gives it; every NaN reads "nan".
std::string value_text(double x)
{
    if (std::isnan(x)) return "nan";
    char text[32];
    std::snprintf(text, sizeof text, "%g", x);
    return text;
}

bool within_tolerance(double x, double maximum)
{
    // An infinite x would make the relative tolerance infinite and so match
    // any maximum; it is never "close" to a finite one.
    if (!std::isfinite(x)) return false;
    // The tolerance is relative: for x = 100.00005 and maximum 100, the gap of 5e-5 is within
    // 1e-4, so x counts as the maximum.
    return std::fabs(x - maximum) <= 1e-6 * std::fabs(x);
}

}  // namespace

Classification::Classification(const std::vector<double>& mins, const std::vector<double>& maxs,
                               const std::vector<unsigned short>& reds, const std::vector<unsigned short>& greens,
                               const std::vector<unsigned short>& blues)
{
    Common::traced("Classification::Classification", [&] {
        const std::size_t n = mins.size();
        if (maxs.size() != n || reds.size() != n || greens.size() != n || blues.size() != n)
            throw Error_message("Configured classification arrays are not the same size");
        // Configured colors become fully opaque.
        for (std::size_t i = 0; i < n; ++i)
            add_class(mins[i], maxs[i], static_cast<std::uint8_t>(reds[i]), static_cast<std::uint8_t>(greens[i]),
                      static_cast<std::uint8_t>(blues[i]), 255);
    });
}

void Classification::add_class(double min, double max, std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                               std::uint8_t alpha)
{
    Common::traced("Classification::add_class", [&] {
        if (m_ranges.size() >= maximum_classes) throw Error_message("Classification scheme limited to 256 colors");
        m_ranges.emplace_back(min, max);
        m_colors.push_back(PNG_image::Pixel{red, green, blue, alpha});
    });
}

PNG_image::Pixel Classification::index_color(std::uint32_t index) const
{
    return Common::traced("Classification::index_color", [&] { return m_colors.at(index); });
}

std::uint32_t Classification::classify_index(double x)
{
    const std::size_t n = m_ranges.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto& [min, max] = m_ranges[i];
        // Ranges are tried in order and the first match wins; the minimum is included and the
        // maximum excluded, so with [0, 10) and [10, 20) the value 10 falls in the second.
        if (x == min || (min < x && x < max)) return static_cast<std::uint32_t>(i);
    }
    // A value at the first or last class's maximum, give or take rounding, still gets that class;
    // a NaN fails every comparison and falls through to the tally.
    if (n >= 1) {
        if (within_tolerance(x, m_ranges.front().second)) return 0;
        if (within_tolerance(x, m_ranges.back().second)) return static_cast<std::uint32_t>(n - 1);
    }
    tally(x);
    return 0;
}

void Classification::tally(double x)
{
    int* count = nullptr;
    // NaN compares neither less nor greater than anything, so it cannot be a std::map key and has
    // a counter of its own.
    if (std::isnan(x)) {
        count = &m_nan_count;
    } else {
        count = &m_tally[x];
    }
    // A value is reported only on its first occurrence; later ones only raise the count.
    if ((*count)++ == 0) Common::report(Error_message("Unable to classify value " + value_text(x)));
}

PNG_image::Pixel Classification::classify_value(double x)
{
    return Common::traced("Classification::classify_value", [&] { return index_color(classify_index(x)); });
}

void Classification::output_errors(const std::string& path) const
{
    const std::string where = path.empty() ? "" : " in " + Common::readable_path(path);
    const auto line = [&](const std::string& value, int count) {
        Common::report(Error_message("Encountered unclassifiable value \"" + value + "\" " + std::to_string(count) +
                                     " times" + where));
    };
    // Distinct values come out in ascending order, with NaN last.
    for (const auto& [value, count] : m_tally) line(value_text(value), count);
    if (m_nan_count > 0) line(value_text(NAN), m_nan_count);
}

bool Classification::greater_than(const PNG_image::Pixel& a, const PNG_image::Pixel& b) const
{
    std::size_t first_of_a = 0;
    while (first_of_a < m_colors.size() && !(m_colors[first_of_a] == a)) ++first_of_a;
    // True when b occurs nowhere from a's first position on: with colors red, green and blue,
    // green is greater than red but not greater than blue.
    for (std::size_t i = first_of_a; i < m_colors.size(); ++i) {
        if (m_colors[i] == b) return false;
    }
    return true;
}
