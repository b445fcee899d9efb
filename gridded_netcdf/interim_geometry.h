// INTERIM: a minimal stand-in for the geometry library's range-checked
// longitude and latitude, which are being built elsewhere. Removed as soon as
// geometry/angle.h is merged.
#pragma once

#include "foundation/user_message.h"

#include <string>

namespace Geometry {

class Longitude {
public:
    explicit Longitude(double degrees) : m_degrees(degrees)
    {
        if (!(degrees >= -180.0 && degrees <= 180.0)) throw Error_message("Invalid longitude " + std::to_string(degrees));
    }
    double get_degrees() const { return m_degrees; }

private:
    double m_degrees;
};

class Latitude {
public:
    explicit Latitude(double degrees) : m_degrees(degrees)
    {
        if (!(degrees >= -90.0 && degrees <= 90.0)) throw Error_message("Invalid latitude " + std::to_string(degrees));
    }
    double get_degrees() const { return m_degrees; }

private:
    double m_degrees;
};

}  // namespace Geometry
