// Redefining listed variables of a NetCDF file as packed 32-bit integers.
//
// A packed variable keeps its name, dimensions, chunk layout and attributes;
// it gains "scale_factor" and "add_offset" from the packing settings, and its
// fill value is packed along with the data, so "_FillValue" and
// "missing_value" hold the packed form of the input's fill value. Values are
// rounded to the nearest integer, ties to even.
//
// The settings are a Config_file with NAME_scale_factor and NAME_add_offset
// for every variable packed.
#pragma once

#include "foundation/config_file.h"

#include <cstddef>
#include <cstdint>
#include <map>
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

struct pack_info {
    float scale_factor = 1;  // never 0
    float add_offset = 0;    // a whole number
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

// The packed form of a value, rounded to nearest with ties to even; refuses
// a value whose packed form is no 32-bit integer (NaN included).
int32_t packed_value(double value, pack_info packing, const std::string& variable);
