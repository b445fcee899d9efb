// The values of a numeric attribute of a variable, kept in the attribute's
// own type: a double cannot hold every 64-bit integer, and a value compared
// exactly with stored data ("_FillValue", "missing_value") must not pass
// through one.
#pragma once

#include "netcdf_access/netcdf_type.h"

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class Numeric_attribute {
public:
    // The attribute `name` of the variable varid of the open file ncid, which
    // is the variable named `variable` of the file at path; nothing when the
    // variable has no such attribute. One that holds no numbers (text,
    // strings) is refused: `refusal`, then ": its NAME is text, not a
    // number". A failing library call carries the library's text and names
    // the attribute.
    static std::optional<Numeric_attribute> read(int ncid, int varid, const char* name, const std::string& variable,
                                                 const std::string& path, const std::string& refusal);

    std::size_t size() const
    {
        return std::visit([](const auto& values) { return values.size(); }, m_values);
    }

    // Calls each(value) for every value in order, in the attribute's own
    // type (netcdf_type.h).
    template <typename Each>
    void for_each(Each&& each) const
    {
        std::visit(
            [&](const auto& values) {
                for (const auto value : values) each(value);
            },
            m_values);
    }

private:
    template <typename... T>
    static std::variant<std::vector<T>...> values_of(Netcdf_type_list<T...>);
    using Values = decltype(values_of(Numeric_netcdf_types{}));

    explicit Numeric_attribute(Values values) : m_values(std::move(values)) {}

    Values m_values;
};
