// Column types of a shapefile's attribute table. They are kept with the
// columns but convert nothing: every value is handed out as text.
#pragma once

namespace Layers {

enum Field_type {
    text_field = 1,     // "C"
    integer_field = 3,  // "I", "+", and "N" without decimals
    float_field = 7,    // "F"
    double_field = 8,   // "O", and "N" with decimals
    date_field = 9,     // "D"
    logical_field = 11  // "L"
};

}  // namespace Layers
