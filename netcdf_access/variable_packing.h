// What the stored values of a variable mean, by the CF conventions: a
// variable with "scale_factor" or "add_offset" holds packed values, each
// standing for stored x scale_factor + add_offset; a stored value that the
// variable marks as missing (missing_markers.h: "_FillValue",
// "missing_value", or the library's default fill where there is no
// "_FillValue") stands for missing data.
//
// Values are read in the variable's own type, so that the markers compare
// exactly, and unpacked in double precision and rounded to float once. A
// packing attribute stored as a float is taken for the decimal it was
// written as (the float nearest 0.01 as 0.01): so a packed copy of a float
// field gives back the float nearest each original value whenever the
// packing step allows it, the floats of flows in hundredths up to 10000
// exactly.
#pragma once

#include "netcdf_access/missing_markers.h"
#include "netcdf_access/netcdf_type.h"

#include <cmath>
#include <limits>
#include <string>
#include <type_traits>

class Variable_packing {
public:
    // Nothing to unpack, no markers, and no type: values of no variable.
    Variable_packing() = default;

    // The attributes of the variable varid of the open file ncid, which is
    // the variable named `variable` of the file at path. A packing attribute
    // that is no single number, a scale_factor that is 0 or not finite, an
    // add_offset that is not finite, or a marker attribute that holds no
    // numbers, is refused naming the variable and the file. A failing
    // library call carries the library's text and names the attribute.
    static Variable_packing read(int ncid, int varid, const std::string& variable, const std::string& path);

    // Whether values must be unpacked (a scale other than 1 or an offset
    // other than 0).
    bool packed() const { return scale != 1.0 || offset != 0.0; }

    // Calls action with a value-initialised T, the type of the variable's
    // stored values (netcdf_type.h), in which they are to be read and handed
    // to meaning. A variable that holds no numbers (text, strings) is
    // refused, naming the variable and the file.
    template <typename Action>
    void with_stored_type(Action&& action) const
    {
        if (!with_netcdf_type<Numeric_netcdf_types>(markers.type(), action)) refuse_no_numbers();
    }

    // The float a stored value stands for: `missing` for missing data, else
    // the unpacked value rounded to the nearest float. The value is of the
    // variable's own type (with_stored_type). A value beyond the range of
    // floats is refused, naming the variable and the file.
    template <typename T>
    float meaning(T stored, float missing) const
    {
        if (markers.is_missing(stored)) return missing;
        if constexpr (std::is_same_v<T, float>)
            if (!packed()) return stored;
        // Not through the arithmetic, which would turn -0 into 0.
        if (!packed()) return to_float(stored, static_cast<double>(stored));
        return to_float(stored, static_cast<double>(stored) * scale + offset);
    }

private:
    template <typename T>
    float to_float(T stored, double value) const
    {
        if (std::fabs(value) > std::numeric_limits<float>::max() && std::isfinite(value)) {
            if constexpr (std::is_integral_v<T>) refuse_beyond_float(std::to_string(stored), value);
            else refuse_beyond_float(shown(stored), value);
        }
        return static_cast<float>(value);
    }
    // The shortest text that reads back as the value.
    static std::string shown(double value);
    [[noreturn]] void refuse_beyond_float(const std::string& stored, double value) const;
    [[noreturn]] void refuse_no_numbers() const;

    double scale = 1.0;
    double offset = 0.0;
    Missing_markers markers;
    // Named in refusals.
    std::string variable_name;
    std::string file_path;
};
