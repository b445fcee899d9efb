// Numbers in error texts are written in the default stream form (six
// significant digits, "inf" and "nan" as the library writes them).
#pragma once

#include <sstream>
#include <string>

namespace Geometry::Details {

template <typename T>
std::string stream_text(const T& value)
{
    std::ostringstream stream;
    stream << value;
    return stream.str();
}

}  // namespace Geometry::Details
