// The numeric value types of gridded NetCDF data and their netCDF type codes.
//
// The order of Data_type (signed integers, unsigned integers, floats) differs
// from the order of the library's type codes, so both directions of the
// mapping are explicit tables. Every code other than the eight numeric types
// handled here (NC_CHAR, NC_STRING, the 64-bit integers, 0) is refused.
#pragma once

enum class Data_type : int {
    int8 = 0,
    int16 = 1,
    int32 = 2,
    uint8 = 3,
    uint16 = 4,
    uint32 = 5,
    float32 = 6,
    float64 = 7,
};

namespace Details {

int convert_netcdf_type(Data_type type);
Data_type convert_netcdf_type(int netcdf_type);

// The largest finite value of the type, widened to a double.
double netcdf_data_type_max_value(int netcdf_type);

// Shuffling bytes helps compression of integers only.
bool use_shuffle_filter(int netcdf_type);

// Integers are rounded to nearest, halves to even (rint); there is no
// clamping to the type's range. Floats pass unchanged.
double round_to_type(double value, int netcdf_type);

// The netCDF-4 classic model has no unsigned types.
bool is_unsigned_type(int netcdf_type);

// True for the integer types, whose values round_to_type rounds.
bool is_integer_type(int netcdf_type);

}  // namespace Details
