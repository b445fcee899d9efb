/*
 * string_to_latitude and string_to_longitude pass their own hemisphere letters to one shared
 * parser and wrap the resulting degrees in the angle type. format_coordinate writes a value in the
 * classic locale with fixed field widths.
 */
#include "geometry/coordinate_text.h"

#include "foundation/lexical_cast.h"
#include "foundation/string_utilities.h"
#include "foundation/user_message.h"

#include <cmath>
#include <iomanip>
#include <sstream>
#include <vector>

namespace Geometry {

namespace {

const char* const degree_sign = "\xC2\xB0";

double string_to_coordinate(const std::string& text, const std::string& positive_symbol,
                            const std::string& negative_symbol)
{
    const std::vector<std::string> tokens = Common::split(text, ' ');
    if (tokens.empty() || tokens.size() > 4)
        throw Error_message("Coordinate string \"" + text + "\" is not correctly formatted");

    enum class Hemisphere { none, positive, negative } hemisphere = Hemisphere::none;
    // With two or four tokens the last one is the hemisphere letter; with one or three there is
    // none.
    if (tokens.size() == 2 || tokens.size() == 4) {
        const std::string& symbol = tokens.back();
        if (Common::string_equality_case_insensitive(symbol, negative_symbol))
            hemisphere = Hemisphere::negative;
        else if (Common::string_equality_case_insensitive(symbol, positive_symbol))
            hemisphere = Hemisphere::positive;
        else
            throw Error_message("Unknown symbol \"" + symbol + "\" found in coordinate string \"" + text + "\"");
    }

    double value = 0;
    // Three or four tokens mean degrees, minutes and seconds. A negative degree value makes all
    // three parts negative, so they add up with one sign. A written -0 reads as the int 0, so its
    // minutes stay positive unless a letter follows.
    if (tokens.size() >= 3) {
        const int degrees = Common::lexical_cast<int>(tokens[0]);
        int minutes = Common::lexical_cast<int>(tokens[1]);
        double seconds = Common::lexical_cast<double>(tokens[2]);
        if (minutes < 0 || seconds < 0)
            throw Error_message("Coordinate string \"" + text + "\" contains negative minutes or seconds");
        if (degrees < 0) {
            minutes = -minutes;
            seconds = -seconds;
        }
        value = Degrees_minutes_seconds(degrees, minutes, seconds).get_fractional_degrees();
    } else {
        value = Common::lexical_cast<double>(tokens[0]);
    }

    // A letter overrides any written sign: "-10 N" gives 10 and "10 S" gives -10.
    if (hemisphere == Hemisphere::negative) return -std::fabs(value);
    if (hemisphere == Hemisphere::positive) return std::fabs(value);
    return value;
}

}  // namespace

std::string format_coordinate(bool is_longitude, bool approximate, bool with_symbols, bool fractional_seconds,
                              bool sexagesimal, double value)
{
    return Common::traced("Geometry::format_coordinate", [&] {
        std::ostringstream text;
        // The classic locale keeps the decimal point a period whatever the global locale is.
        text.imbue(std::locale::classic());
        if (approximate) text << "~";
        // The temporary is built only for its range check, which throws before any text is
        // written.
        if (is_longitude)
            Longitude{value};
        else
            Latitude{value};

        if (sexagesimal) {
            const Degrees_minutes_seconds angle(value);
            text << std::setfill(' ') << std::setw(3) << std::abs(angle.get_degrees());
            if (with_symbols) text << degree_sign;
            // The fill stays '0' after this point. Fractional seconds are therefore zero-padded to
            // width 10 (5.5 becomes 05.5000000), and whole seconds are truncated, not rounded.
            text << " " << std::setfill('0') << std::setw(2) << std::abs(angle.get_minutes());
            if (with_symbols) text << "'";
            text << " ";
            const double seconds = std::fabs(angle.get_seconds());
            if (fractional_seconds)
                text << std::fixed << std::setprecision(7) << std::setw(10) << seconds;
            else
                text << std::setw(2) << static_cast<int>(seconds);
            if (with_symbols) text << "\"";
        } else {
            // Width 11 with seven decimals exactly fits a three-digit value: 12.5 becomes "
            // 12.5000000".
            text << std::fixed << std::setprecision(7) << std::setfill(' ') << std::setw(11) << std::fabs(value);
            if (with_symbols) text << degree_sign;
        }
        // Zero counts as north or east.
        text << " " << (value >= 0 ? (is_longitude ? "E" : "N") : (is_longitude ? "W" : "S"));
        return text.str();
    });
}

Latitude string_to_latitude(const std::string& text)
{
    return Common::traced("Geometry::string_to_latitude", [&] { return Latitude(string_to_coordinate(text, "N", "S")); });
}

Longitude string_to_longitude(const std::string& text)
{
    return Common::traced("Geometry::string_to_longitude",
                          [&] { return Longitude(string_to_coordinate(text, "E", "W")); });
}

}  // namespace Geometry
