// Redefining listed variables of a NetCDF file as packed 32-bit integers.
//
// A packed variable keeps its name, dimensions, chunk layout and attributes;
// it gains "scale_factor" and "add_offset" from the packing settings, and its
// fill value is packed along with the data, so "_FillValue" and
// "missing_value" hold the packed form of the input's fill value. Values are
// rounded to the nearest integer, ties to even. A numeric "valid_range",
// "valid_min" or "valid_max" is packed the same way, since CF keeps the
// bounds of packed data in packed units and the packed type.
//
// The settings are a Config_file with NAME_scale_factor and NAME_add_offset
// for every variable packed.
//
// Unpacking is the reverse: a packed variable (of an integer type, with
// "scale_factor" or "add_offset") becomes a 32-bit float variable of the
// same shape and storage, each value packed x scale_factor + add_offset, its
// fill value and its bounds of an integer type unpacked by the same rule; the
// two packing attributes go and every other attribute stays as it is. Both
// ways go through a variable in slabs (see slabs.h).
#pragma once

#include "foundation/config_file.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// One open NetCDF file; copies share it and only the run closes it.
struct file_info {
    // The listed names the file holds (input), or the variables the packing
    // defined (copy).
    std::map<std::string, int> variable_ids;
    int ncid = -1;
};

struct var_info {
    std::vector<std::string> dimension_names;
    std::vector<size_t> chunk_sizes;
    // 0 for a variable without dimensions or with a dimension of length 0.
    size_t element_count = 0;
    int number_of_dimensions = 0;
    int number_of_attributes = 0;
    int storage = 0;
};

// As configured for packing, the scale factor is never 0 and the offset is a
// whole number; as read from a packed variable, they are what it holds.
struct pack_info {
    float scale_factor = 1;
    float add_offset = 0;
};

// The packing a packed variable carries, each attribute's first value as the
// file stores it: a double "scale_factor" of 1e-50 is 1e-50, where a float
// would hold 0 and unpack every value to the add_offset.
struct stored_pack_info {
    double scale_factor = 1;
    double add_offset = 0;
};

// Opens the file with the netCDF mode given and maps each listed name the
// file holds to its id; names it lacks are skipped without a word.
file_info open_nc_file(const std::string& path, int mode, const std::vector<std::string>& names);

var_info get_var_info(file_info file, const std::string& name);

// A configured scale factor of 0 becomes 1; the add offset is truncated
// toward zero.
pack_info get_pack_info(const std::string& name, const Config_file& settings);

// Redefines and packs every listed variable in output, which holds a copy of
// input without them. A variable without elements is left alone, with a
// notice.
void pack_variables(file_info input, file_info output, const Config_file& settings,
                    const std::vector<std::string>& names);

// Writes the packed values of one variable already defined in output.
void pack(file_info input, file_info output, const std::string& name, var_info shape, pack_info packing);

[[noreturn]] void refuse_packed_value(double value, double packed, pack_info packing, const std::string& variable);

// The packed form of a value, rounded to nearest with ties to even (as
// nearbyint rounds in the default rounding mode); refuses a value whose
// packed form is no 32-bit integer (NaN included). Inline: it runs once for
// every value packed.
inline int32_t packed_value(double value, pack_info packing, const std::string& variable)
{
    const double packed = std::nearbyint((value - static_cast<double>(packing.add_offset)) /
                                         static_cast<double>(packing.scale_factor));
    // Written so that NaN fails the test too.
    if (!(packed >= -2147483648.0 && packed <= 2147483647.0)) refuse_packed_value(value, packed, packing, variable);
    return static_cast<int32_t>(packed);
}

// A float attribute's first value; nothing when the attribute is absent or
// holds no value.
std::optional<float> packing_attribute(int ncid, int varid, const char* name);

// The packing a listed variable of the file carries: for a variable of an
// integer type with "scale_factor" or "add_offset", the two (1 or 0 for the
// one it lacks); nothing for any other variable.
std::optional<stored_pack_info> stored_packing(file_info file, const std::string& name);

// Refuses, naming the variable and the file, to unpack a variable with
// elements whose scale_factor is 0 (or -0), NaN or infinite, or whose
// add_offset is NaN or infinite: no value would come out of it. Any other
// scale_factor, however small, is used as it is.
void refuse_unusable_packing(file_info file, const std::string& name, stored_pack_info packing);

// Refuses, naming the variable, the file and the value, a variable holding
// a value other than its fill value (and its missing values) that unpacks to
// the same float as the fill value: unpacked, it would read as missing.
// Reads the data only when a value next to the fill value would do so.
void refuse_values_unpacking_to_fill(file_info file, const std::string& name, stored_pack_info packing);

// Redefines every listed packed variable in output, which holds a copy of
// input without them, as 32-bit floats and writes the unpacked values. A
// variable without elements is left alone, with a notice; one whose packing
// is unusable (refuse_unusable_packing) is refused.
void unpack_variables(file_info input, file_info output, const std::vector<std::string>& names);

// Defines one variable in output as the unpacked form of the packed input
// variable and writes its values. Like unpack_variables, it adds no name to
// an error's trace: its failures are reported under the run's.
void unpack(file_info input, file_info output, const std::string& name, var_info shape, stored_pack_info packing);
