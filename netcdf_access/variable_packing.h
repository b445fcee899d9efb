// What the stored values of a variable mean, by the CF conventions: a
// variable with "scale_factor" or "add_offset" holds packed values, each
// standing for stored x scale_factor + add_offset; a stored value equal to
// one of the values of "_FillValue" or "missing_value" marks missing data.
//
// The markers are compared with the stored values, before unpacking: CF
// keeps both attributes in the packed form and type, the library fills
// unwritten values with the stored "_FillValue", and varsqueeze packs the
// fill value along with the data. A marker that is NaN marks every NaN.
//
// Unpacking is done in double precision and rounded to float once. A
// packing attribute stored as a float is taken for the decimal it was
// written as (the float nearest 0.01 as 0.01): so a packed copy of a float
// field gives back the float nearest each original value whenever the
// packing step allows it, the floats of flows in hundredths up to 10000
// exactly.
//
// A variable without packing attributes and without markers reads as stored.
#pragma once

#include <cmath>
#include <limits>
#include <string>
#include <vector>

class Variable_packing {
public:
    // Nothing to unpack, no markers: values mean what is stored.
    Variable_packing() = default;

    // The attributes of the variable varid of the open file ncid, which is
    // the variable named `variable` of the file at path. A packing attribute
    // that is no single number, a scale_factor that is 0 or not finite, an
    // add_offset that is not finite, or a marker attribute that holds no
    // numbers, is refused naming the variable and the file. A failing
    // library call carries the library's text and names the attribute.
    static Variable_packing read(int ncid, int varid, const std::string& variable, const std::string& path);
    // The markers alone, for a reader that handles packing itself: values
    // are then taken as stored, whatever packing attributes they have.
    static Variable_packing read_markers(int ncid, int varid, const std::string& variable, const std::string& path);

    // Whether values must be unpacked (a scale other than 1 or an offset
    // other than 0).
    bool packed() const { return scale != 1.0 || offset != 0.0; }

    // Whether the stored value marks missing data.
    bool is_missing(double stored) const
    {
        if (nan_marker && std::isnan(stored)) return true;
        for (const double marker : markers)
            if (stored == marker) return true;
        return false;
    }

    // Whether the values read as stored, converted to float by the library,
    // already mean what they should, with `missing` standing for missing
    // data: there is nothing to unpack, and every marker is, as a float,
    // `missing` itself. Such a variable may be read as it always was.
    bool reads_as_stored(float missing) const;

    // The float a stored value stands for: `missing` for missing data, else
    // the unpacked value rounded to the nearest float. A value beyond the
    // range of floats is refused, naming the variable and the file.
    float meaning(double stored, float missing) const
    {
        if (is_missing(stored)) return missing;
        // Not through the arithmetic, which would turn -0 into 0.
        if (!packed()) return to_float(stored, stored);
        return to_float(stored, stored * scale + offset);
    }

private:
    float to_float(double stored, double value) const
    {
        if (std::fabs(value) > std::numeric_limits<float>::max() && std::isfinite(value))
            refuse_beyond_float(stored, value);
        return static_cast<float>(value);
    }
    [[noreturn]] void refuse_beyond_float(double stored, double value) const;

    double scale = 1.0;
    double offset = 0.0;
    std::vector<double> markers;  // all but NaN, which nan_marker stands for
    bool nan_marker = false;
    // Named in refusals.
    std::string variable_name;
    std::string file_path;
};
