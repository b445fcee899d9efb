// The stored values that mark a variable's data as missing: the values of
// its "_FillValue" and "missing_value" attributes. A variable without
// "_FillValue" holds the library's default fill of its type wherever nothing
// was written (netcdf_default_fill), and that value marks missing data too,
// as ncdump and netCDF4-python take it; an explicit "_FillValue" replaces
// it, as it does in the library. The types of 8 bits (byte, ubyte) have no
// such default: their range is too small to spare a value, and their default
// fill is data.
//
// Markers are compared with the stored values before unpacking, in the
// variable's own type and exactly: CF keeps both attributes in the packed
// form and type, and a double cannot hold every 64-bit integer, so that an
// int64 value next to the fill would otherwise read as missing. A marker is
// read in the attribute's own type; one that the variable's type cannot hold
// exactly (70000 on a short, 0.1 on a float) can never match and is dropped.
// A NaN marker marks every NaN.
#pragma once

#include "netcdf_access/netcdf_type.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

class Missing_markers {
public:
    // Marks nothing.
    Missing_markers() = default;

    // The markers of the variable varid of the open file ncid, which is the
    // variable named `variable` of the file at path. A marker attribute that
    // holds no numbers is refused naming the variable and the file; a
    // failing library call carries the library's text and names the
    // attribute. A variable of text or strings gets no markers.
    static Missing_markers read(int ncid, int varid, const std::string& variable, const std::string& path);

    // The netCDF type code of the variable's values; NC_NAT for markers read
    // from no variable.
    int type() const { return m_type; }

    // Whether the stored value marks missing data. The value must be of the
    // variable's own type, as read without conversion (netcdf_type.h): a
    // value of another type is refused, since converting either side could
    // make unequal values equal.
    template <typename T>
    bool is_missing(T stored) const
    {
        if (const auto* markers = std::get_if<Of_type<T>>(&m_markers)) return markers->match(stored);
        if (std::holds_alternative<std::monostate>(m_markers)) return false;
        refuse_other_type(netcdf_type_code<T>);
    }

private:
    template <typename T>
    struct Of_type {
        std::vector<T> values;  // all but NaN, which nan stands for
        bool nan = false;

        bool match(T stored) const
        {
            if constexpr (std::is_floating_point_v<T>)
                if (nan && std::isnan(stored)) return true;
            return std::find(values.begin(), values.end(), stored) != values.end();
        }
    };
    template <typename... T>
    static std::variant<std::monostate, Of_type<T>...> markers_of(Netcdf_type_list<T...>);
    using Markers = decltype(markers_of(Numeric_netcdf_types{}));

    [[noreturn]] void refuse_other_type(int type) const;

    int m_type = NC_NAT;
    Markers m_markers;
};
