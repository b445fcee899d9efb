#include "netcdf_access/missing_markers.h"

#include "foundation/failure_subject.h"
#include "netcdf_access/call_netcdf.h"
#include "netcdf_access/numeric_attribute.h"

#include <netcdf.h>

#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>

namespace {

// The value as a T, when a T holds it exactly; nothing when it does not (a
// NaN included, which the caller takes apart). Never converts a value out
// of the target's range, which would be undefined.
template <typename T, typename A>
std::optional<T> held_exactly(A value)
{
    if constexpr (std::is_integral_v<T> && std::is_integral_v<A>) {
        if (!std::in_range<T>(value)) return std::nullopt;
        return static_cast<T>(value);
    } else if constexpr (std::is_integral_v<T>) {
        if (!std::isfinite(value) || std::trunc(value) != value) return std::nullopt;
        // The bounds of T, powers of two, which every floating type holds.
        const A above = std::ldexp(A{1}, std::numeric_limits<T>::digits);
        const A lowest = std::is_signed_v<T> ? -above : A{0};
        if (value < lowest || value >= above) return std::nullopt;
        return static_cast<T>(value);
    } else if constexpr (std::is_integral_v<A>) {
        // Rounded, and back again to see whether anything was lost; the
        // way back is checked for range too (INT64_MAX rounds to 2^63).
        const T converted = static_cast<T>(value);
        const std::optional<A> back = held_exactly<A>(converted);
        if (!back || *back != value) return std::nullopt;
        return converted;
    } else {
        if (std::isnan(value)) return std::nullopt;
        if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<T>::max()) return std::nullopt;
        const T converted = static_cast<T>(value);
        if (static_cast<A>(converted) != value) return std::nullopt;
        return converted;
    }
}

}  // namespace

Missing_markers Missing_markers::read(int ncid, int varid, const std::string& variable, const std::string& path)
{
    Missing_markers markers;
    call_netcdf_naming(path, Common::variable_subject(variable, path), nc_inq_vartype, ncid, varid, &markers.m_type);
    const std::string reading = Common::variable_subject(variable, path) + " cannot be read";
    const std::optional<Numeric_attribute> fill =
        Numeric_attribute::read(ncid, varid, "_FillValue", variable, path, reading);
    const std::optional<Numeric_attribute> missing =
        Numeric_attribute::read(ncid, varid, "missing_value", variable, path, reading);
    with_netcdf_type<Numeric_netcdf_types>(markers.m_type, [&](auto zero) {
        using T = decltype(zero);
        Of_type<T> of_type;
        const auto add = [&](auto marker) {
            if constexpr (std::is_floating_point_v<T> && std::is_floating_point_v<decltype(marker)>)
                if (std::isnan(marker)) of_type.nan = true;
            if (const std::optional<T> held = held_exactly<T>(marker)) of_type.values.push_back(*held);
        };
        if (fill) fill->for_each(add);
        else if (sizeof(T) > 1) of_type.values.push_back(netcdf_default_fill<T>);
        if (missing) missing->for_each(add);
        markers.m_markers = std::move(of_type);
    });
    return markers;
}

void Missing_markers::refuse_other_type(int type) const
{
    throw std::logic_error("A value of netCDF type " + std::to_string(type) +
                           " compared with the missing-value markers of a variable of type " +
                           std::to_string(m_type));
}
