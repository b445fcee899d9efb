// Angles: degrees and radians with pi taken as 3.141592654 throughout the
// library, an angle split into degrees, minutes and seconds, and the
// range-checked longitude and latitude.
//
// pi to ten digits is the library's fixed choice, kept because stored
// outputs depend on it: every conversion is 1.3e-10 relative off the true
// one (90 degrees is 1.570796327 rad against 1.5707963268), and the two
// factors are each other's inverse to within a rounding, so a round trip
// comes back within an ulp or two. Splitting into degrees, minutes and
// seconds truncates toward zero at each step and multiplies the remainders
// by 60, so the seconds carry the decimal angle's rounding: 10.5125 splits
// into 10, 30 and 45 within 1e-9 seconds and comes back within 1e-12
// degrees.
#pragma once

#include "foundation/user_message.h"
#include "geometry/message_text.h"

#include <string>

namespace Geometry {

inline constexpr double degrees_to_radians_factor = 0.017453292522222223;
inline constexpr double radians_to_degrees_factor = 57.29577950560105;

inline double degrees_to_radians(double degrees) { return degrees * degrees_to_radians_factor; }
inline double radians_to_degrees(double radians) { return radians * radians_to_degrees_factor; }

// All three components carry the sign of the angle; the magnitude of the
// minutes is at most 59 and that of the seconds below 60.
class Degrees_minutes_seconds {
public:
    Degrees_minutes_seconds(int degrees, int minutes, double seconds);
    // Splits a decimal angle, truncating toward zero at each step.
    explicit Degrees_minutes_seconds(double degrees);

    int get_degrees() const { return m_degrees; }
    int get_minutes() const { return m_minutes; }
    double get_seconds() const { return m_seconds; }
    double get_fractional_degrees() const { return m_degrees + m_minutes / 60.0 + m_seconds / 3600.0; }

    void check_components_same_sign() const;

private:
    int m_degrees = 0;
    int m_minutes = 0;
    double m_seconds = 0;
};

namespace Details {

// Software leaves rounding noise at the edges of the globe: Natural Earth's
// countries hold the longitude 180.00000000000006, a float step or two past
// 180, and the southern edge of the cells of a world map 900 pixels wide
// comes out at -90.00000000000001. A value up to this many float steps (of
// the bound's magnitude) beyond -bound or bound is that bound; one farther
// out stays as it is, for the range check to refuse.
inline constexpr int edge_rounding_steps = 4;
double onto_edge(double degrees, double bound);

// What a longitude and a latitude share; only the range and texts differ.
// Derived supplies, to this base only: in_range(double), range_text (the
// error text up to the value), constructor_trace_name and bound (the
// magnitude of the range's ends).
template <typename Derived>
class Bounded_angle {
public:
    double get_degrees() const { return m_degrees; }
    Degrees_minutes_seconds get_DMS() const { return Degrees_minutes_seconds(m_degrees); }

    friend bool operator==(const Derived& a, const Derived& b) { return a.get_degrees() == b.get_degrees(); }
    friend bool operator!=(const Derived& a, const Derived& b) { return a.get_degrees() != b.get_degrees(); }
    friend bool operator<(const Derived& a, const Derived& b) { return a.get_degrees() < b.get_degrees(); }
    friend bool operator<=(const Derived& a, const Derived& b) { return a.get_degrees() <= b.get_degrees(); }
    friend bool operator>(const Derived& a, const Derived& b) { return a.get_degrees() > b.get_degrees(); }
    friend bool operator>=(const Derived& a, const Derived& b) { return a.get_degrees() >= b.get_degrees(); }

    // A value that float arithmetic has put a rounding past the globe's
    // edge (see onto_edge) is the edge; any other value is checked as by
    // the constructor.
    static Derived from_rounded(double degrees) { return Derived(onto_edge(degrees, Derived::bound)); }

protected:
    explicit Bounded_angle(double degrees) : m_degrees(degrees)
    {
        Common::traced(Derived::constructor_trace_name, [&] { check_range(); });
    }

    void check_range() const
    {
        if (!Derived::in_range(m_degrees))
            throw Error_message(Derived::range_text + stream_text(m_degrees) + "\" is out of range");
    }

private:
    double m_degrees;
};

}  // namespace Details

// Decimal degrees in [-180, 180].
class Longitude : public Details::Bounded_angle<Longitude> {
public:
    explicit Longitude(double degrees) : Bounded_angle(degrees) {}
    explicit Longitude(const Degrees_minutes_seconds& angle) : Bounded_angle(angle.get_fractional_degrees()) {}

    // False for NaN; never throws.
    static bool valid_longitude(double degrees) { return degrees >= -180.0 && degrees <= 180.0; }
    void check_valid_longitude() const { check_range(); }

private:
    friend class Details::Bounded_angle<Longitude>;
    static bool in_range(double degrees) { return valid_longitude(degrees); }
    static constexpr const char* range_text =
        "Longitudes must be between -180.0 and 180.0 degrees, but the input longitude \"";
    static constexpr const char* constructor_trace_name = "Geometry::Longitude::Longitude";
    static constexpr double bound = 180.0;
};

// Decimal degrees in [-90, 90].
class Latitude : public Details::Bounded_angle<Latitude> {
public:
    explicit Latitude(double degrees) : Bounded_angle(degrees) {}
    explicit Latitude(const Degrees_minutes_seconds& angle) : Bounded_angle(angle.get_fractional_degrees()) {}

    static bool valid_latitude(double degrees) { return degrees >= -90.0 && degrees <= 90.0; }
    void check_valid_latitude() const { check_range(); }

private:
    friend class Details::Bounded_angle<Latitude>;
    static bool in_range(double degrees) { return valid_latitude(degrees); }
    static constexpr const char* range_text =
        "Latitudes must be between -90.0 and 90.0 degrees, but the input latitude \"";
    static constexpr const char* constructor_trace_name = "Geometry::Latitude::Latitude";
    static constexpr double bound = 90.0;
};

}  // namespace Geometry
