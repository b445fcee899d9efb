/*
 * Reads one attribute into a vector of its own numeric type, or refuses it; an absent attribute is
 * not an error.
 */
#include "netcdf_access/numeric_attribute.h"

#include "foundation/failure_subject.h"
#include "foundation/user_message.h"
#include "netcdf_access/call_netcdf.h"

#include <netcdf.h>

namespace {

std::string type_name(nc_type type)
{
    if (type == NC_CHAR) return "text";
    if (type == NC_STRING) return "a string";
    return "of netCDF type " + std::to_string(type);
}

}  // namespace

std::optional<Numeric_attribute> Numeric_attribute::read(int ncid, int varid, const char* name,
                                                         const std::string& variable, const std::string& path,
                                                         const std::string& refusal)
{
    nc_type type = NC_NAT;
    size_t length = 0;
    // Only a missing attribute gives nothing. Any other failing status falls through to the
    // repeated inquiry, which throws with the library's text.
    if (nc_inq_att(ncid, varid, name, &type, &length) == NC_ENOTATT) return std::nullopt;
    const std::string subject = Common::attribute_subject(name, variable, path);
    // Again, for the failure in the form of the other calls.
    call_netcdf_naming(path, subject, nc_inq_att, ncid, varid, name, &type, &length);
    std::optional<Numeric_attribute> attribute;
    with_netcdf_type<Numeric_netcdf_types>(type, [&](auto zero) {
        std::vector<decltype(zero)> values(length);
        // A zero-length attribute skips the read and holds an empty vector.
        if (length != 0) call_netcdf_naming(path, subject, nc_get_att, ncid, varid, name, values.data());
        attribute = Numeric_attribute(std::move(values));
    });
    // with_netcdf_type calls nothing for text, strings or an unknown code, so attribute stays
    // empty here.
    if (!attribute) throw Error_message(refusal + ": its " + name + " is " + type_name(type) + ", not a number");
    return attribute;
}
