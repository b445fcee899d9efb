// A latitude or longitude as text, and back.
#pragma once

#include "geometry/angle.h"

#include <string>

namespace Geometry {

// "~" when approximate; then degrees, minutes and seconds (sexagesimal) or
// decimal degrees, as magnitudes; then " " and the hemisphere letter. The
// degree sign is written in UTF-8. A value out of range fails with the
// longitude or latitude range error.
std::string format_coordinate(bool is_longitude, bool approximate, bool with_symbols, bool fractional_seconds,
                              bool sexagesimal, double value);

// One to four blank-separated tokens: decimal degrees, or degrees, minutes
// and seconds, optionally followed by a hemisphere letter (any case), which
// then decides the sign.
Latitude string_to_latitude(const std::string& text);
Longitude string_to_longitude(const std::string& text);

}  // namespace Geometry
