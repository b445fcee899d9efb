/*
 * Copies an open NetCDF file into a new one, minus the named variables. copy_without_variables
 * picks the creation flags and runs the refusal check before any file is made. copy_file then
 * works in define mode: it collects and sorts the kept variables, defines dimensions, global
 * attributes and each variable with its settings, then leaves define mode and copies values slab
 * by slab. One growing byte buffer is shared by every non-string variable, and the copy's
 * dimension ids come from the map that copy_dimensions builds.
 */
#include "programs/varsqueeze/netcdf_copy.h"

#include "foundation/string_utilities.h"
#include "foundation/user_message.h"
#include "netcdf_access/call_netcdf.h"
#include "netcdf_access/netcdf_handle.h"
#include "programs/varsqueeze/slabs.h"

#include <netcdf.h>

#include <algorithm>
#include <map>
#include <set>

namespace {

// The per-variable storage, compression, byte-order and fill calls in copy_file are made only for
// these two formats, the ones that have such settings.
bool netcdf4(int format) { return format == NC_FORMAT_NETCDF4 || format == NC_FORMAT_NETCDF4_CLASSIC; }

// Every mode holds NC_CLOBBER, so a file already at the copy's path is replaced, and the other
// flags keep the input's format. An unknown format throws before anything is created.
int creation_mode(int format, const std::string& input_path)
{
    switch (format) {
    case NC_FORMAT_CLASSIC: return NC_CLOBBER;
    case NC_FORMAT_64BIT_OFFSET: return NC_CLOBBER | NC_64BIT_OFFSET;
    case NC_FORMAT_CDF5: return NC_CLOBBER | NC_64BIT_DATA;
    case NC_FORMAT_NETCDF4: return NC_CLOBBER | NC_NETCDF4;
    case NC_FORMAT_NETCDF4_CLASSIC: return NC_CLOBBER | NC_NETCDF4 | NC_CLASSIC_MODEL;
    default:
        throw Error_message("NetCDF file " + Common::quoted_path(input_path) + " has a format (" +
                            std::to_string(format) + ") that varsqueeze does not copy");
    }
}

// Only counts are asked for, with null id arrays, and only in the root group. The check runs
// before the copy is created, so a refused file leaves nothing behind.
void refuse_what_cannot_be_copied(int ncid, const std::string& path)
{
    int groups = 0;
    call_netcdf(nc_inq_grps, ncid, &groups, static_cast<int*>(nullptr));
    if (groups > 0)
        throw Error_message("NetCDF file " + Common::quoted_path(path) +
                            " holds groups, which varsqueeze does not copy");
    int types = 0;
    call_netcdf(nc_inq_typeids, ncid, &types, static_cast<int*>(nullptr));
    if (types > 0)
        throw Error_message("NetCDF file " + Common::quoted_path(path) +
                            " holds user-defined types, which varsqueeze does not copy");
}

// copy_id stays -1 until copy_file defines the variable in the copy; attributes is the input's
// count, used to copy them by index.
struct Variable {
    std::string name;
    int input_id = -1;
    int copy_id = -1;
    nc_type type = NC_NAT;
    std::vector<int> dimensions;  // the input's ids
    int attributes = 0;
};

// Every variable not left out, by name byte for byte (std::string compares
// as unsigned char, as strcmp does).
std::vector<Variable> kept_variables(int ncid, const std::vector<std::string>& left_out)
{
    // A left-out name that is absent from the input matches nothing and is ignored; repeated names
    // collapse.
    const std::set<std::string> excluded(left_out.begin(), left_out.end());
    int count = 0;
    call_netcdf(nc_inq_varids, ncid, &count, static_cast<int*>(nullptr));
    std::vector<int> ids(static_cast<size_t>(count));
    call_netcdf(nc_inq_varids, ncid, &count, ids.data());
    std::vector<Variable> kept;
    for (const int id : ids) {
        Variable variable;
        char name[NC_MAX_NAME + 1] = {};
        int dimension_count = 0;
        // The name is needed before the exclusion test, so every variable is queried, left out or
        // not.
        call_netcdf(nc_inq_var, ncid, id, name, &variable.type, &dimension_count, static_cast<int*>(nullptr),
                    &variable.attributes);
        variable.name = name;
        if (excluded.count(variable.name) != 0) continue;
        variable.input_id = id;
        variable.dimensions.resize(static_cast<size_t>(dimension_count));
        call_netcdf(nc_inq_vardimid, ncid, id, variable.dimensions.data());
        kept.push_back(std::move(variable));
    }
    // Names within one group are unique, so this order is fully set even though std::sort is not
    // stable. For example "Zeta" comes before "alpha", since 'Z' (90) is below 'a' (97).
    std::sort(kept.begin(), kept.end(), [](const Variable& a, const Variable& b) { return a.name < b.name; });
    return kept;
}

// The input's dimension ids mapped to the copy's: first in the order the
// kept variables use them, then those no kept variable uses, in the input's
// order.
std::map<int, int> copy_dimensions(int input, int copy, const std::vector<Variable>& variables)
{
    int count = 0;
    call_netcdf(nc_inq_dimids, input, &count, static_cast<int*>(nullptr), 0);
    std::vector<int> all(static_cast<size_t>(count));
    call_netcdf(nc_inq_dimids, input, &count, all.data(), 0);
    int unlimited_count = 0;
    call_netcdf(nc_inq_unlimdims, input, &unlimited_count, static_cast<int*>(nullptr));
    std::vector<int> unlimited(static_cast<size_t>(unlimited_count));
    call_netcdf(nc_inq_unlimdims, input, &unlimited_count, unlimited.data());

    std::vector<int> order;
    // The kept variables are already sorted by name, so a(time, y, x) and b(y, z) give time, y, x,
    // z, then any dimension neither uses.
    for (const Variable& variable : variables)
        for (const int dimension : variable.dimensions)
            if (std::find(order.begin(), order.end(), dimension) == order.end()) order.push_back(dimension);
    for (const int dimension : all)
        if (std::find(order.begin(), order.end(), dimension) == order.end()) order.push_back(dimension);

    std::map<int, int> ids;
    for (const int dimension : order) {
        char name[NC_MAX_NAME + 1] = {};
        size_t length = 0;
        call_netcdf(nc_inq_dim, input, dimension, name, &length);
        const bool is_unlimited = std::find(unlimited.begin(), unlimited.end(), dimension) != unlimited.end();
        int id = -1;
        // An unlimited dimension is defined with NC_UNLIMITED, not its current length; it grows
        // again as the copied records are written.
        call_netcdf(nc_def_dim, copy, name, is_unlimited ? size_t(NC_UNLIMITED) : length, &id);
        ids[dimension] = id;
    }
    return ids;
}

// Attributes go by index from 0 to count-1, so the copy keeps their order, and nc_copy_att carries
// over their type and values.
void copy_attributes(int input, int input_id, int copy, int copy_id, int count)
{
    for (int k = 0; k < count; ++k) {
        char name[NC_MAX_NAME + 1] = {};
        call_netcdf(nc_inq_attname, input, input_id, k, name);
        call_netcdf(nc_copy_att, input, input_id, name, copy, copy_id);
    }
}

// What the HDF5 layer stores for a variable beyond its type and shape.
void copy_storage(int input, const Variable& variable, int copy)
{
    // A scalar has no chunking to copy. Chunk sizes are passed on only for chunked storage;
    // contiguous and compact storage take none.
    if (!variable.dimensions.empty()) {
        int storage = NC_CONTIGUOUS;
        std::vector<size_t> chunk_sizes(variable.dimensions.size());
        call_netcdf(nc_inq_var_chunking, input, variable.input_id, &storage, chunk_sizes.data());
        call_netcdf(nc_def_var_chunking, copy, variable.copy_id, storage,
                    storage == NC_CHUNKED ? chunk_sizes.data() : static_cast<size_t*>(nullptr));
    }
    int shuffle = 0, deflate = 0, level = 0;
    call_netcdf(nc_inq_var_deflate, input, variable.input_id, &shuffle, &deflate, &level);
    // Set only when the input has shuffle or deflate; otherwise the copy keeps its default.
    if (shuffle != 0 || deflate != 0)
        call_netcdf(nc_def_var_deflate, copy, variable.copy_id, shuffle, deflate, level);
    int endianness = NC_ENDIAN_NATIVE;
    call_netcdf(nc_inq_var_endian, input, variable.input_id, &endianness);
    if (endianness == NC_ENDIAN_BIG) call_netcdf(nc_def_var_endian, copy, variable.copy_id, endianness);
}

// After the attributes, so that a copied "_FillValue" cannot turn it back.
void copy_fill_setting(int input, const Variable& variable, int copy)
{
    // Only the no-fill flag is copied here, because the fill value itself came with the _FillValue
    // attribute.
    int no_fill = 0;
    call_netcdf(nc_inq_var_fill, input, variable.input_id, &no_fill, static_cast<void*>(nullptr));
    if (no_fill != 0) call_netcdf(nc_def_var_fill, copy, variable.copy_id, no_fill, static_cast<void*>(nullptr));
}

// Strings read by the library are its to free.
class Read_strings {
public:
    explicit Read_strings(size_t count) : m_values(count, nullptr) {}
    ~Read_strings() { nc_free_string(m_values.size(), m_values.data()); }
    // Copying is deleted so that no two objects free the same strings.
    Read_strings(const Read_strings&) = delete;
    Read_strings& operator=(const Read_strings&) = delete;
    char** data() { return m_values.data(); }

private:
    std::vector<char*> m_values;
};

// Each slab of the input variable is read and written at the same start and count, so the variable
// passes through memory one slab at a time.
void copy_values(int input, const Variable& variable, int copy, std::vector<unsigned char>& buffer)
{
    const Slabs slabs = variable_slabs(input, variable.input_id);
    cache_one_chunk(input, variable.input_id);
    cache_one_chunk(copy, variable.copy_id);
    const bool scalar = variable.dimensions.empty();
    // Strings cannot go through the byte buffer, because the library allocates each one; a fresh
    // Read_strings for each slab frees them at the end of that pass.
    if (variable.type == NC_STRING) {
        for (const Slab& slab : slabs.pieces()) {
            Read_strings values(slab.elements);
            if (scalar) {
                call_netcdf(nc_get_var_string, input, variable.input_id, values.data());
                call_netcdf(nc_put_var_string, copy, variable.copy_id, const_cast<const char**>(values.data()));
            } else {
                call_netcdf(nc_get_vara_string, input, variable.input_id, slab.start.data(), slab.count.data(),
                            values.data());
                call_netcdf(nc_put_vara_string, copy, variable.copy_id, slab.start.data(), slab.count.data(),
                            const_cast<const char**>(values.data()));
            }
        }
        return;
    }
    size_t size = 0;
    // The element size of the variable's type, for example 8 for NC_DOUBLE, sets the buffer's
    // bytes per element.
    call_netcdf(nc_inq_type, input, variable.type, static_cast<char*>(nullptr), &size);
    // The buffer only grows and is shared by the variables copied in turn, so it ends as large as
    // the largest slab seen: 1000 doubles need 8000 bytes.
    if (buffer.size() < slabs.largest() * size) buffer.resize(slabs.largest() * size);
    void* values = buffer.data();
    for (const Slab& slab : slabs.pieces()) {
        if (scalar) {
            call_netcdf(nc_get_var, input, variable.input_id, values);
            call_netcdf(nc_put_var, copy, variable.copy_id, static_cast<const void*>(values));
        } else {
            call_netcdf(nc_get_vara, input, variable.input_id, slab.start.data(), slab.count.data(), values);
            call_netcdf(nc_put_vara, copy, variable.copy_id, slab.start.data(), slab.count.data(),
                        static_cast<const void*>(values));
        }
    }
}

// Everything is defined first, then nc_enddef, then values are written, since values cannot be
// written in define mode. Dimensions come first because nc_def_var needs the copy's ids.
void copy_file(int input, int copy, int format, const std::vector<std::string>& left_out)
{
    std::vector<Variable> variables = kept_variables(input, left_out);
    const std::map<int, int> dimension_ids = copy_dimensions(input, copy, variables);
    int global_attributes = 0;
    call_netcdf(nc_inq_natts, input, &global_attributes);
    copy_attributes(input, NC_GLOBAL, copy, NC_GLOBAL, global_attributes);
    for (Variable& variable : variables) {
        std::vector<int> dimensions;
        for (const int dimension : variable.dimensions) dimensions.push_back(dimension_ids.at(dimension));
        call_netcdf(nc_def_var, copy, variable.name.c_str(), variable.type, static_cast<int>(dimensions.size()),
                    dimensions.data(), &variable.copy_id);
        if (netcdf4(format)) copy_storage(input, variable, copy);
        copy_attributes(input, variable.input_id, copy, variable.copy_id, variable.attributes);
        if (netcdf4(format)) copy_fill_setting(input, variable, copy);
    }
    // Every value is written, so the classic formats need not write fill
    // values first; a netCDF-4 file keeps each variable's own fill setting.
    if (!netcdf4(format)) {
        int previous = 0;
        call_netcdf(nc_set_fill, copy, NC_NOFILL, &previous);
    }
    call_netcdf(nc_enddef, copy);
    std::vector<unsigned char> buffer;
    for (const Variable& variable : variables) copy_values(input, variable, copy, buffer);
}

}  // namespace

int copy_without_variables(int input_ncid, const std::string& input_path, const std::string& copy_path,
                           const std::vector<std::string>& left_out)
{
    int format = 0;
    // The format is read, its mode chosen and the refusal check run before the copy is created,
    // outside the try, so these failures are not wrapped and leave no file.
    call_netcdf(nc_inq_format, input_ncid, &format);
    const int mode = creation_mode(format, input_path);
    refuse_what_cannot_be_copied(input_ncid, input_path);
    try {
        // Closed quietly as it goes when the copy fails.
        Netcdf_handle copy = Netcdf_handle::create(copy_path, mode);
        copy_file(input_ncid, copy.id(), format, left_out);
        // release hands the open id to the caller, so the handle does not close it on return.
        return copy.release();
    } catch (const User_message& failure) {
        throw Error_message("Unable to copy NetCDF file " + Common::quoted_path(input_path) + " to " +
                            Common::quoted_path(copy_path) + "\n" + failure.get_message_body());
    }
}
