#include "programs/varsqueeze/packing.h"

#include "foundation/allocation_failure.h"
#include "foundation/user_message_output.h"
#include "netcdf_access/call_netcdf.h"
#include "netcdf_access/netcdf_handle.h"
#include "netcdf_access/netcdf_type.h"
#include "programs/varsqueeze/float_near_zero.h"
#include "programs/varsqueeze/slabs.h"

#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>

namespace {

bool body_contains(const User_message& message, const char* text)
{
    return message.get_message_body().find(text) != std::string::npos;
}

std::string shown(double value)
{
    std::ostringstream text;
    text.precision(17);
    text << value;
    return text.str();
}

// The first value of a numeric attribute, read through a buffer as long as
// the attribute, so an attribute of several values cannot overrun it.
float first_float_attribute(int ncid, int varid, const char* name)
{
    size_t length = 0;
    call_netcdf(nc_inq_attlen, ncid, varid, name, &length);
    std::vector<float> values(std::max<size_t>(length, 1));
    call_netcdf(nc_get_att_float, ncid, varid, name, values.data());
    if (length == 0) throw Error_message("Attribute \"" + std::string(name) + "\" holds no value");
    return values[0];
}

// Deletes a global attribute; false when it is not there.
bool delete_global_attribute(int ncid, const char* name)
{
    try {
        call_netcdf(nc_del_att, ncid, NC_GLOBAL, name);
        return true;
    } catch (const User_message& message) {
        if (body_contains(message, "NetCDF: Attribute not found")) return false;
        throw;
    }
}

// A packed (or unpacked) output carries no record of what was done to the
// file before, nor of the NCO tools that did it: each is deleted where the
// copy holds it.
void delete_copy_history(int ncid)
{
    delete_global_attribute(ncid, "history");
    delete_global_attribute(ncid, "NCO");
}

// The dimension ids in the copy of the variable's dimensions, by name.
std::vector<int> copy_dimension_ids(int ncid, const var_info& shape)
{
    std::vector<int> dimension_ids;
    for (const std::string& dimension : shape.dimension_names) {
        int id = -1;
        call_netcdf(nc_inq_dimid, ncid, dimension.c_str(), &id);
        dimension_ids.push_back(id);
    }
    return dimension_ids;
}

// The library's fill value for an integer type, which marks unwritten values
// of a variable without "_FillValue".
double default_fill_value(nc_type type)
{
    double fill = 0;
    if (!with_netcdf_type<Integer_netcdf_types>(
            type, [&](auto zero) { fill = static_cast<double>(netcdf_default_fill<decltype(zero)>); }))
        throw Error_message("Type " + std::to_string(type) + " has no integer fill value");
    return fill;
}

// The type and length of an attribute; nothing when the variable has none of
// that name.
std::optional<std::pair<nc_type, size_t>> find_attribute(int ncid, int varid, const char* name)
{
    nc_type type = NC_NAT;
    size_t length = 0;
    try {
        call_netcdf(nc_inq_att, ncid, varid, name, &type, &length);
    } catch (const User_message& message) {
        if (body_contains(message, "NetCDF: Attribute not found")) return std::nullopt;
        throw;
    }
    return std::pair{type, length};
}

// Every value of a numeric attribute of that length, as doubles.
std::vector<double> attribute_doubles(int ncid, int varid, const char* name, size_t length)
{
    std::vector<double> values(std::max<size_t>(length, 1));
    call_netcdf(nc_get_att_double, ncid, varid, name, values.data());
    values.resize(length);
    return values;
}

// The first value of a packing attribute in its own type: read as a double,
// which holds a float's or a double's value exactly. Nothing when the
// attribute is absent or holds no value.
std::optional<double> stored_packing_attribute(int ncid, int varid, const char* name)
{
    const auto stored = find_attribute(ncid, varid, name);
    if (!stored || stored->second == 0) return std::nullopt;
    return attribute_doubles(ncid, varid, name, stored->second)[0];
}

// The fill value of a variable of an integer type: its "_FillValue", or the
// library's default for its type, which marks unwritten values just the same.
// Read from the attribute itself: the library's fill query does not give it
// when the variable's no-fill flag is set, as nccopy and ncks set it on the
// variables they copy.
double packed_fill_value(int ncid, int varid, nc_type type)
{
    if (const auto stored = find_attribute(ncid, varid, "_FillValue"); stored && stored->second > 0)
        return attribute_doubles(ncid, varid, "_FillValue", stored->second)[0];
    return default_fill_value(type);
}

// The float a packed value unpacks to, by the one rule unpack applies to the
// data, the fill value and the missing values alike; nothing when no float
// holds it.
std::optional<float> unpacked_float(double packed, stored_pack_info packing)
{
    const double value = packed * packing.scale_factor + packing.add_offset;
    if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max()) return std::nullopt;
    return static_cast<float>(value);
}

// The attributes that bound a variable's valid values. Over packed data CF
// puts them in packed units and the packed type, and readers such as
// netCDF4-python apply them to the packed values, so they are converted
// along with the data, both ways.
bool is_valid_bound(const std::string& attribute)
{
    return attribute == "valid_range" || attribute == "valid_min" || attribute == "valid_max";
}

// Writes a bound of the input variable to the output variable, every value
// converted. A negative scale factor reverses the order of values: a lower
// bound becomes an upper one, and the two ends of a range change places.
template <typename Converted, typename Convert>
void put_converted_bound(int input_ncid, int input_id, const std::string& attribute, size_t length,
                         int output_ncid, int output_id, double scale_factor, Convert&& convert)
{
    std::vector<Converted> converted;
    for (const double bound : attribute_doubles(input_ncid, input_id, attribute.c_str(), length))
        converted.push_back(convert(bound));
    std::string name = attribute;
    if (scale_factor < 0) {
        std::reverse(converted.begin(), converted.end());
        if (attribute == "valid_min") name = "valid_max";
        if (attribute == "valid_max") name = "valid_min";
    }
    if constexpr (std::is_same_v<Converted, int32_t>)
        call_netcdf(nc_put_att_int, output_ncid, output_id, name.c_str(), NC_INT, converted.size(), converted.data());
    else
        call_netcdf(nc_put_att_float, output_ncid, output_id, name.c_str(), NC_FLOAT, converted.size(),
                    converted.data());
}

// The path the file was opened with, to name it in a report.
std::string file_path(int ncid)
{
    size_t length = 0;
    call_netcdf(nc_inq_path, ncid, &length, static_cast<char*>(nullptr));
    std::string path(length, '\0');
    call_netcdf(nc_inq_path, ncid, &length, path.data());
    return path;
}

// Makes the buffers whose sizes the file's dimensions set: a small sparse
// file may ask for more than memory holds, which is reported naming the
// variable and the file rather than as a bare std::bad_alloc.
template <typename Allocate>
void make_room(const std::string& variable, int ncid, Allocate&& allocate)
{
    Common::name_allocation_failure(variable, file_path(ncid), std::forward<Allocate>(allocate));
}

}  // namespace

file_info open_nc_file(const std::string& path, int mode, const std::vector<std::string>& names)
{
    return Common::traced("varsqueeze::open_nc_file", [&] {
        file_info file;
        Netcdf_handle opened;
        try {
            opened = Netcdf_handle::open(path, mode);
        } catch (const User_message& refused) {
            // The check of a classic header speaks for the library, whose
            // refusal of the file is reported under this operation's name
            // alone.
            throw Error_message(refused.get_message_body());
        }
        file.ncid = opened.id();
        for (const std::string& name : names) {
            int varid = -1;
            try {
                call_netcdf(nc_inq_varid, file.ncid, name.c_str(), &varid);
            } catch (const User_message& message) {
                if (body_contains(message, "Variable not found")) continue;
                throw;
            }
            file.variable_ids.emplace(name, varid);
        }
        // Closed by the run, which takes the file over.
        opened.release();
        return file;
    });
}

var_info get_var_info(file_info file, const std::string& name)
{
    return Common::traced("varsqueeze::get_var_info", [&] {
        const int varid = file.variable_ids.at(name);
        var_info shape;
        call_netcdf(nc_inq_varndims, file.ncid, varid, &shape.number_of_dimensions);
        std::vector<int> dimension_ids(static_cast<size_t>(shape.number_of_dimensions));
        call_netcdf(nc_inq_vardimid, file.ncid, varid, dimension_ids.data());
        call_netcdf(nc_inq_varnatts, file.ncid, varid, &shape.number_of_attributes);
        if (shape.number_of_dimensions == 0) return shape;

        size_t count = 1;
        for (const int dimension : dimension_ids) {
            size_t length = 0;
            char dimension_name[NC_MAX_NAME + 1] = {};
            call_netcdf(nc_inq_dimlen, file.ncid, dimension, &length);
            call_netcdf(nc_inq_dimname, file.ncid, dimension, dimension_name);
            shape.dimension_names.emplace_back(dimension_name);
            if (length != 0 && count > std::numeric_limits<size_t>::max() / length)
                throw Error_message("Variable \"" + name + "\" has more elements than can be counted");
            count *= length;
        }
        shape.element_count = count;
        shape.chunk_sizes.resize(dimension_ids.size());
        call_netcdf(nc_inq_var_chunking, file.ncid, varid, &shape.storage, shape.chunk_sizes.data());
        return shape;
    });
}

pack_info get_pack_info(const std::string& name, const Config_file& settings)
{
    return Common::traced("varsqueeze::get_pack_info", [&] {
        pack_info packing;
        packing.scale_factor = settings.argument_value<float>(name + "_scale_factor");
        packing.add_offset = settings.argument_value<float>(name + "_add_offset");
        if (packing.scale_factor == 0.0f) packing.scale_factor = 1.0f;
        packing.add_offset = std::trunc(packing.add_offset);
        return packing;
    });
}

void refuse_packed_value(double value, double packed, pack_info packing, const std::string& variable)
{
    throw Error_message("Value " + shown(value) + " of variable \"" + variable + "\" packs to " + shown(packed) +
                        " with scale_factor " + shown(packing.scale_factor) + " and add_offset " +
                        shown(packing.add_offset) + ", which a 32-bit integer cannot hold");
}

namespace {

// Reads a piece of the variable as it is stored when that is a float or a
// double (widening a float is exact), else as doubles by the library's
// conversion, and hands each value, as a double, to pack_one.
template <typename Pack_one>
void pack_piece(int ncid, int varid, nc_type type, const Slab& slab, std::vector<unsigned char>& buffer,
                int32_t* packed, Pack_one&& pack_one)
{
    const auto read = [&](auto* values, auto read_function) {
        call_netcdf(read_function, ncid, varid, slab.start.data(), slab.count.data(), values);
        for (size_t k = 0; k < slab.elements; ++k) packed[k] = pack_one(static_cast<double>(values[k]));
    };
    if (type == NC_FLOAT)
        read(reinterpret_cast<float*>(buffer.data()), nc_get_vara_float);
    else
        read(reinterpret_cast<double*>(buffer.data()), nc_get_vara_double);
}

}  // namespace

// The shape is taken piece by piece from the library (see slabs.h).
void pack(file_info input, file_info output, const std::string& name, var_info /*shape*/, pack_info packing)
{
    Common::traced("main::pack", [&] {
        const int input_id = input.variable_ids.at(name);
        const int output_id = output.variable_ids.at(name);
        nc_type type = NC_NAT;
        call_netcdf(nc_inq_vartype, input.ncid, input_id, &type);
        const Slabs slabs = variable_slabs(input.ncid, input_id);
        cache_one_chunk(input.ncid, input_id);
        cache_one_chunk(output.ncid, output_id);
        const float fill = first_float_attribute(input.ncid, input_id, "_FillValue");

        // The fill value is packed in float arithmetic, as it is stored.
        const float packed_fill_float = std::nearbyint((fill - packing.add_offset) / packing.scale_factor);
        if (!(packed_fill_float >= -2147483648.0f && packed_fill_float < 2147483648.0f))
            throw Error_message("The fill value " + shown(fill) + " of variable \"" + name + "\" packs to " +
                                shown(packed_fill_float) + " with scale_factor " + shown(packing.scale_factor) +
                                " and add_offset " + shown(packing.add_offset) +
                                ", which a 32-bit integer cannot hold");
        int packed_fill = static_cast<int32_t>(packed_fill_float);
        call_netcdf(nc_def_var_fill, output.ncid, output_id, 0, &packed_fill);
        call_netcdf(nc_put_att_int, output.ncid, output_id, "missing_value", NC_INT, static_cast<size_t>(1),
                    &packed_fill);
        call_netcdf(nc_enddef, output.ncid);

        // A value out of range ends the run part way; the copy is then
        // discarded whole, so no half-packed variable reaches the output.
        const double fill_wide = fill;
        const auto pack_one = [&](double x) {
            // A NaN has no packed form; it is as good as missing.
            if (std::isnan(x) || float_near_zero(static_cast<float>(x - fill_wide), 0.01f)) return packed_fill;
            return packed_value(x, packing, name);
        };
        const size_t value_size = type == NC_FLOAT ? sizeof(float) : sizeof(double);
        std::vector<unsigned char> buffer;
        std::vector<int32_t> packed;
        make_room(name, input.ncid, [&] {
            if (slabs.largest() > buffer.max_size() / value_size) throw std::length_error("slab");
            buffer.resize(slabs.largest() * value_size);
            packed.resize(slabs.largest());
        });
        for (const Slab& slab : slabs.pieces()) {
            pack_piece(input.ncid, input_id, type, slab, buffer, packed.data(), pack_one);
            call_netcdf(nc_put_vara_int, output.ncid, output_id, slab.start.data(), slab.count.data(),
                        packed.data());
        }
    });
}

void pack_variables(file_info input, file_info output, const Config_file& settings,
                    const std::vector<std::string>& names)
{
    Common::traced("main::pack_variables", [&] {
        int previous_mode = 0;
        call_netcdf(nc_set_fill, output.ncid, NC_NOFILL, &previous_mode);
        for (const std::string& name : names) {
            const var_info shape = get_var_info(input, name);
            if (shape.element_count == 0) {
                Common::report(Notification_message("Given variable has no data to pack/unpack. Skipping."), "",
                               "varsqueeze");
                continue;
            }
            const pack_info packing = get_pack_info(name, settings);
            std::vector<int> dimension_ids = copy_dimension_ids(output.ncid, shape);

            call_netcdf(nc_redef, output.ncid);
            delete_copy_history(output.ncid);

            int varid = -1;
            call_netcdf(nc_def_var, output.ncid, name.c_str(), NC_INT, shape.number_of_dimensions,
                        dimension_ids.data(), &varid);
            call_netcdf(nc_def_var_chunking, output.ncid, varid, shape.storage, shape.chunk_sizes.data());
            call_netcdf(nc_def_var_deflate, output.ncid, varid, 1, 1, 1);
            output.variable_ids[name] = varid;

            const int input_id = input.variable_ids.at(name);
            for (int k = 0; k < shape.number_of_attributes; ++k) {
                char attribute[NC_MAX_NAME + 1] = {};
                call_netcdf(nc_inq_attname, input.ncid, input_id, k, attribute);
                const std::string attribute_name = attribute;
                if (attribute_name == "_FillValue" || attribute_name == "missing_value") continue;
                if (is_valid_bound(attribute_name)) {
                    const auto [type, length] = *find_attribute(input.ncid, input_id, attribute);
                    if (is_netcdf_type_in<Numeric_netcdf_types>(type)) {
                        // Packed as the data is. A bound beyond the 32-bit
                        // range becomes the nearest 32-bit integer: every
                        // packed value is one, so the bound still admits
                        // exactly the values it admitted. A NaN bound has no
                        // such stand-in.
                        const auto packed_bound = [&](double bound) {
                            const double packed = std::nearbyint((bound - static_cast<double>(packing.add_offset)) /
                                                                 static_cast<double>(packing.scale_factor));
                            if (std::isnan(packed))
                                throw Error_message("The " + attribute_name + " value " + shown(bound) +
                                                    " of variable \"" + name + "\" packs to " + shown(packed) +
                                                    " with scale_factor " + shown(packing.scale_factor) +
                                                    " and add_offset " + shown(packing.add_offset) +
                                                    ", which has no 32-bit integer form");
                            return static_cast<int32_t>(std::clamp(packed, -2147483648.0, 2147483647.0));
                        };
                        put_converted_bound<int32_t>(input.ncid, input_id, attribute_name, length, output.ncid,
                                                     varid, packing.scale_factor, packed_bound);
                        continue;
                    }
                }
                call_netcdf(nc_copy_att, input.ncid, input_id, attribute, output.ncid, varid);
            }
            call_netcdf(nc_put_att_float, output.ncid, varid, "scale_factor", NC_FLOAT, static_cast<size_t>(1),
                        &packing.scale_factor);
            call_netcdf(nc_put_att_float, output.ncid, varid, "add_offset", NC_FLOAT, static_cast<size_t>(1),
                        &packing.add_offset);
            pack(input, output, name, shape, packing);
        }
    });
}

std::optional<float> packing_attribute(int ncid, int varid, const char* name)
{
    size_t length = 0;
    try {
        call_netcdf(nc_inq_attlen, ncid, varid, name, &length);
    } catch (const User_message& message) {
        if (body_contains(message, "NetCDF: Attribute not found")) return std::nullopt;
        throw;
    }
    // As long as the attribute, so an attribute of several values cannot
    // overrun it; an empty one says nothing about packing.
    std::vector<float> values(std::max<size_t>(length, 1));
    call_netcdf(nc_get_att_float, ncid, varid, name, values.data());
    if (length == 0) return std::nullopt;
    return values[0];
}

std::optional<stored_pack_info> stored_packing(file_info file, const std::string& name)
{
    const int varid = file.variable_ids.at(name);
    nc_type type = NC_NAT;
    call_netcdf(nc_inq_vartype, file.ncid, varid, &type);
    if (!is_netcdf_type_in<Integer_netcdf_types>(type)) return std::nullopt;
    const std::optional<double> scale = stored_packing_attribute(file.ncid, varid, "scale_factor");
    const std::optional<double> offset = stored_packing_attribute(file.ncid, varid, "add_offset");
    if (!scale && !offset) return std::nullopt;
    return stored_pack_info{scale.value_or(1.0), offset.value_or(0.0)};
}

void refuse_unusable_packing(file_info file, const std::string& name, stored_pack_info packing)
{
    // A NaN or infinite one would unpack every value to NaN or infinity; a
    // scale_factor of 0 (or -0) every value, the fill value among them, to
    // the add_offset, so that nothing would be left but missing values.
    for (const auto& [attribute, value] : {std::pair{"scale_factor", packing.scale_factor},
                                           std::pair{"add_offset", packing.add_offset}}) {
        const bool zero_scale = attribute == std::string_view("scale_factor") && value == 0.0;
        if (std::isfinite(value) && !zero_scale) continue;
        // Without values, it is left in the copy as it is, never unpacked.
        if (get_var_info(file, name).element_count == 0) return;
        throw Error_message("Variable \"" + name + "\" of file \"" + Common::readable_path(file_path(file.ncid)) +
                            "\" cannot be unpacked: its " + attribute + " is " + shown(value));
    }
}

void refuse_values_unpacking_to_fill(file_info file, const std::string& name, stored_pack_info packing)
{
    const int varid = file.variable_ids.at(name);
    nc_type type = NC_NAT;
    call_netcdf(nc_inq_vartype, file.ncid, varid, &type);
    const double fill = packed_fill_value(file.ncid, varid, type);
    const std::optional<float> unpacked_fill = unpacked_float(fill, packing);
    // Unpacking refuses such a fill value in words of its own.
    if (!unpacked_fill) return;
    std::vector<double> missing;
    if (const auto stored = find_attribute(file.ncid, varid, "missing_value");
        stored && is_netcdf_type_in<Numeric_netcdf_types>(stored->first))
        missing = attribute_doubles(file.ncid, varid, "missing_value", stored->second);
    // A missing value that unpacks to the fill stays missing: nothing is lost.
    const auto lost = [&](double packed) {
        if (packed == fill || std::find(missing.begin(), missing.end(), packed) != missing.end()) return false;
        const std::optional<float> value = unpacked_float(packed, packing);
        return value && *value == *unpacked_fill;
    };
    // Unpacking keeps the order of the values (or reverses it), so the stored
    // values that share the fill's float lie next to it: unless one of its
    // neighbours does, none does, and the data need not be read. Only a fill
    // among floats spaced wider than the scale, or a scale so small that
    // the offset swallows it, makes them share it.
    if (!lost(fill - 1) && !lost(fill + 1)) return;
    const Slabs slabs = variable_slabs(file.ncid, varid);
    std::vector<double> values;
    make_room(name, file.ncid, [&] { values.resize(slabs.largest()); });
    for (const Slab& slab : slabs.pieces()) {
        if (slab.elements == 0) continue;
        call_netcdf(nc_get_vara_double, file.ncid, varid, slab.start.data(), slab.count.data(), values.data());
        const auto end = values.begin() + static_cast<std::ptrdiff_t>(slab.elements);
        const auto found = std::find_if(values.begin(), end, lost);
        if (found == end) continue;
        throw Error_message("Variable \"" + name + "\" of file \"" + Common::readable_path(file_path(file.ncid)) +
                            "\" cannot be unpacked: its value " + shown(*found) + " unpacks to " +
                            shown(*unpacked_fill) + ", as its fill value " + shown(fill) +
                            " does, and would read as missing");
    }
}

void unpack(file_info input, file_info output, const std::string& name, var_info shape, stored_pack_info packing)
{
    const int input_id = input.variable_ids.at(name);
    const std::vector<int> dimension_ids = copy_dimension_ids(output.ncid, shape);
    // Packed data is often in classic files, whose variables are stored
    // plainly; the copy keeps the input's format.
    int format = 0;
    call_netcdf(nc_inq_format, output.ncid, &format);
    const bool storage_settings = format == NC_FORMAT_NETCDF4 || format == NC_FORMAT_NETCDF4_CLASSIC;
    int shuffle = 0, deflate = 0, level = 0;
    if (storage_settings) call_netcdf(nc_inq_var_deflate, input.ncid, input_id, &shuffle, &deflate, &level);
    nc_type type = NC_NAT;
    call_netcdf(nc_inq_vartype, input.ncid, input_id, &type);

    call_netcdf(nc_redef, output.ncid);
    delete_copy_history(output.ncid);
    int varid = -1;
    call_netcdf(nc_def_var, output.ncid, name.c_str(), NC_FLOAT, shape.number_of_dimensions,
                dimension_ids.data(), &varid);
    if (storage_settings)
        call_netcdf(nc_def_var_chunking, output.ncid, varid, shape.storage, shape.chunk_sizes.data());
    if (shuffle != 0 || deflate != 0)
        call_netcdf(nc_def_var_deflate, output.ncid, varid, shuffle, deflate, level);
    output.variable_ids[name] = varid;

    // One rule for the fill value, the missing value and the data, so a
    // packed fill becomes exactly the new fill value.
    const double scale = packing.scale_factor;
    const double offset = packing.add_offset;
    const auto unpacked = [&](double packed) {
        if (const std::optional<float> value = unpacked_float(packed, packing)) return *value;
        throw Error_message("Value " + shown(packed) + " of variable \"" + name + "\" unpacks to " +
                            shown(packed * scale + offset) + " with scale_factor " + shown(packing.scale_factor) +
                            " and add_offset " + shown(packing.add_offset) + ", which a 32-bit float cannot hold");
    };
    float fill = unpacked(packed_fill_value(input.ncid, input_id, type));
    call_netcdf(nc_def_var_fill, output.ncid, varid, 0, &fill);

    for (int k = 0; k < shape.number_of_attributes; ++k) {
        char attribute[NC_MAX_NAME + 1] = {};
        call_netcdf(nc_inq_attname, input.ncid, input_id, k, attribute);
        const std::string attribute_name = attribute;
        if (attribute_name == "_FillValue" || attribute_name == "scale_factor" || attribute_name == "add_offset")
            continue;
        if (attribute_name == "missing_value") {
            // Packing writes the packed fill here; a packed missing value
            // left on a float variable would name a value it never holds.
            size_t length = 0;
            call_netcdf(nc_inq_attlen, input.ncid, input_id, attribute, &length);
            std::vector<double> packed_values(std::max<size_t>(length, 1));
            call_netcdf(nc_get_att_double, input.ncid, input_id, attribute, packed_values.data());
            std::vector<float> missing(length);
            std::transform(packed_values.begin(), packed_values.begin() + static_cast<std::ptrdiff_t>(length),
                           missing.begin(), unpacked);
            call_netcdf(nc_put_att_float, output.ncid, varid, attribute, NC_FLOAT, length, missing.data());
            continue;
        }
        if (is_valid_bound(attribute_name)) {
            // A bound of an integer type is in packed units. One of a
            // floating type is taken as in unpacked units already, as older
            // packings of this program and other writers left it, and kept.
            const auto [bound_type, length] = *find_attribute(input.ncid, input_id, attribute);
            if (is_netcdf_type_in<Integer_netcdf_types>(bound_type)) {
                // Beyond the float range it becomes the largest float: no
                // unpacked value lies beyond that, so it admits the same.
                const auto unpacked_bound = [&](double bound) {
                    const double largest = std::numeric_limits<float>::max();
                    return static_cast<float>(std::clamp(bound * scale + offset, -largest, largest));
                };
                put_converted_bound<float>(input.ncid, input_id, attribute_name, length, output.ncid, varid,
                                           packing.scale_factor, unpacked_bound);
                continue;
            }
        }
        call_netcdf(nc_copy_att, input.ncid, input_id, attribute, output.ncid, varid);
    }

    // In pieces, as packing reads them, so that unpacking takes about the
    // memory packing takes.
    const Slabs slabs = variable_slabs(input.ncid, input_id);
    cache_one_chunk(input.ncid, input_id);
    cache_one_chunk(output.ncid, varid);
    std::vector<double> values;
    std::vector<float> floats;
    make_room(name, input.ncid, [&] {
        values.resize(slabs.largest());
        floats.resize(slabs.largest());
    });
    call_netcdf(nc_enddef, output.ncid);
    for (const Slab& slab : slabs.pieces()) {
        call_netcdf(nc_get_vara_double, input.ncid, input_id, slab.start.data(), slab.count.data(), values.data());
        std::transform(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(slab.elements), floats.begin(),
                       unpacked);
        call_netcdf(nc_put_vara_float, output.ncid, varid, slab.start.data(), slab.count.data(), floats.data());
    }
}

void unpack_variables(file_info input, file_info output, const std::vector<std::string>& names)
{
    int previous_mode = 0;
    call_netcdf(nc_set_fill, output.ncid, NC_NOFILL, &previous_mode);
    for (const std::string& name : names) {
        const var_info shape = get_var_info(input, name);
        if (shape.element_count == 0) {
            Common::report(Notification_message("Given variable has no data to pack/unpack. Skipping."), "",
                           "varsqueeze");
            continue;
        }
        const std::optional<stored_pack_info> packing = stored_packing(input, name);
        // Left out of the copy as packed: it must not be lost quietly.
        if (!packing) throw Error_message("Variable \"" + name + "\" is not packed");
        refuse_unusable_packing(input, name, *packing);
        unpack(input, output, name, shape, *packing);
    }
}
