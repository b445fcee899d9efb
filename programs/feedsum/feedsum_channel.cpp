/*
 * Opens a regional channel file for writing and adds a variable to it. Feedsum_interface opens
 * through open_regional, which builds a Feedsum_channel for the RFC kinds and throws for any other
 * kind, and it keeps that channel under its own type. write_variable calls create_variable, which
 * defines the variable in define mode, copies the listed attributes from the variables the entries
 * name, and refreshes the channel's index. It then checks the number of values against the
 * dimension lengths and writes them in one call with fill mode off. update_text_attribute enters
 * define mode for a single character attribute.
 */
#include "programs/feedsum/feedsum_channel.h"

#include "foundation/string_utilities.h"
#include "foundation/user_message_output.h"
#include "netcdf_access/netcdf_type.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

namespace {

std::shared_ptr<Feedsum_channel> open_regional(const std::string& path, std::shared_ptr<Log_manager> log,
                                               Environment_interface environment,
                                               std::shared_ptr<Configuration_properties> properties, bool read_only,
                                               Filetypes::ENUM kind)
{
    // The kind is decided before any channel is built, so a refused kind opens nothing; both RFC
    // kinds share one channel class.
    switch (kind) {
    case Filetypes::RFC:
    case Filetypes::RFC_ASSIM:
        return std::make_shared<Feedsum_channel>(path, std::move(log), std::move(environment), std::move(properties),
                                                 read_only);
    case Filetypes::CONUS:
    case Filetypes::CONUS_ASSIM:
        throw Error_message("Invalid CONUS file type; use Channel_interface instead of Feedsum_interface");
    default:
        throw Error_message("Unable to determine input file type (CONUS, RFC, CONUS_ASSIM, RFC_ASSIM");
    }
}

}  // namespace

// open_regional returns only Feedsum_channel objects, so the downcast of the channel the base
// holds yields a typed handle to the same object.
Feedsum_interface::Feedsum_interface(const std::string& path, std::shared_ptr<Log_manager> log,
                                     Environment_interface environment,
                                     std::shared_ptr<Configuration_properties> properties, bool read_only,
                                     const Filetypes::ENUM& kind)
    : Channel_interface(open_regional(path, std::move(log), std::move(environment), std::move(properties), read_only,
                                      kind)),
      feedsum_channel(std::static_pointer_cast<Feedsum_channel>(channel))
{
}

void Feedsum_channel::copy_attribute(int varid, const std::string& name, const Variable_attributes& entry)
{
    // Both text types are copied as NC_CHAR of text.size() characters, so an NC_STRING source
    // becomes a character attribute.
    if (entry.type == NC_CHAR || entry.type == NC_STRING) {
        const std::string text = get_attrib_val_str(entry.varname, entry.attname);
        call_library(nc_put_att, ncid, varid, entry.attname.c_str(), NC_CHAR, text.size(),
                     static_cast<const void*>(text.data()));
        // The index learns the attribute under the new variable's name, so later lookups on the
        // new variable find it.
        load_attribute(name, entry.attname, NC_CHAR, text.size());
        return;
    }
    // Other types are reported and skipped; the variable is still created, just without that
    // attribute.
    if (!is_netcdf_type_in<Numeric_netcdf_types>(entry.type)) {
        report("Unhandled variable netcdf data_type", "Feedsum_channel::create_variable");
        return;
    }
    // Read and put with the attribute's own type, every value of it; the
    // buffer follows the attribute as it is now, which the library fills.
    const int from_varid = getvarid(entry.varname);
    std::size_t length = 0;
    call_library(nc_inq_attlen, ncid, from_varid, entry.attname.c_str(), &length);
    std::size_t value_size = 0;
    // For example, NC_SHORT gives 2 bytes, so an attribute of 3 values needs a 6-byte buffer.
    call_library(nc_inq_type, ncid, static_cast<nc_type>(entry.type), static_cast<char*>(nullptr), &value_size);
    // At least one element is allocated, so data() points at storage even for an empty attribute.
    std::vector<unsigned char> values(std::max<std::size_t>(length, 1) * value_size);
    // For length 0 nothing is read, but the put still runs and creates an empty attribute.
    if (length > 0) call_library(nc_get_att, ncid, from_varid, entry.attname.c_str(), static_cast<void*>(values.data()));
    call_library(nc_put_att, ncid, varid, entry.attname.c_str(), static_cast<nc_type>(entry.type), length,
                 static_cast<const void*>(values.data()));
    load_attribute(name, entry.attname, entry.type, length);
}

std::int32_t Feedsum_channel::create_variable(const std::string& name, const std::vector<Variable_attributes>& copied,
                                              const std::vector<int>& dimension_ids, int type)
{
    // An existing variable is returned as it is; its type, dimensions and attributes are neither
    // checked nor copied.
    if (variable_exists(name)) return getvarid(name);
    // Definition and attribute puts need define mode, which is left only after every attribute is
    // copied.
    call_library(nc_redef, ncid);
    int varid = -1;
    call_library(nc_def_var, ncid, name.c_str(), static_cast<nc_type>(type), static_cast<int>(dimension_ids.size()),
                 dimension_ids.data(), &varid);
    // The index learns the variable now and each attribute as it is put,
    // so that reads of the new variable find all of them.
    loadvariabledata();
    for (const auto& entry : copied) copy_attribute(varid, name, entry);
    call_library(nc_enddef, ncid);
    return varid;
}

namespace {

// The pointer type selects the int or float put function at compile time.
int put_all(int ncid, int varid, const int* values) { return nc_put_var_int(ncid, varid, values); }
int put_all(int ncid, int varid, const float* values) { return nc_put_var_float(ncid, varid, values); }

}  // namespace

template <typename T>
void Feedsum_channel::write_variable(const std::string& name, const std::vector<Variable_attributes>& copied,
                                     const std::vector<int>& dimension_ids, const std::vector<T>& values)
{
    // Only int and float have a put_all overload and a type code.
    static_assert(std::is_same_v<T, int> || std::is_same_v<T, float>);
    const int varid = create_variable(name, copied, dimension_ids, std::is_same_v<T, int> ? NC_INT : NC_FLOAT);
    // The library writes as many values as the variable holds: a shorter
    // buffer would be read past its end.
    std::size_t expected = 1;
    // The product of the dimension lengths: with lengths 3 and 24 exactly 72 values are needed; no
    // dimensions gives 1.
    for (const int dimid : dimension_ids) {
        std::size_t length = 0;
        call_library(nc_inq_dimlen, ncid, dimid, &length);
        expected *= length;
    }
    if (values.size() != expected)
        throw Error_message("Variable " + name + " in file " + Common::readable_path(filename) + " holds " +
                            std::to_string(expected) + " values; " + std::to_string(values.size()) + " were given");
    int previous_mode = 0;
    // Every value is written in the next call, so prefilling is not needed; the old mode is saved
    // for restoring.
    call_library(nc_set_fill, ncid, NC_NOFILL, &previous_mode);
    // The lambda wraps the overload set, because an overloaded function name cannot be passed
    // where its type must be deduced.
    call_library([](int file, int variable, const T* buffer) { return put_all(file, variable, buffer); }, ncid, varid,
                 values.data());
    // Puts back the fill mode that was set before the write.
    call_library(nc_set_fill, ncid, previous_mode, &previous_mode);
}

// The template is defined in this file, so the int and float versions that the header's wrapper
// calls are instantiated here.
template void Feedsum_channel::write_variable<int>(const std::string&, const std::vector<Variable_attributes>&,
                                                   const std::vector<int>&, const std::vector<int>&);
template void Feedsum_channel::write_variable<float>(const std::string&, const std::vector<Variable_attributes>&,
                                                     const std::vector<int>&, const std::vector<float>&);

void Feedsum_channel::update_text_attribute(const std::string& variable, const std::string& attribute,
                                            const std::string& text)
{
    const int varid = getvarid(variable);
    // Define mode is entered because the put may add the attribute or change its length;
    // nc_put_att replaces one of the same name.
    call_library(nc_redef, ncid);
    call_library(nc_put_att, ncid, varid, attribute.c_str(), NC_CHAR, text.size(), text.c_str());
    call_library(nc_enddef, ncid);
    // The index records the new length after define mode is left.
    load_attribute(variable, attribute, NC_CHAR, text.size());
}
