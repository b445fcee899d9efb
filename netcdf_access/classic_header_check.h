// A check of a classic-format NetCDF file (CDF-1, CDF-2 or CDF-5) made before
// the file is handed to the netCDF library.
//
// The library believes a classic header: it sizes its allocations by the
// counts it reads, copies names whatever their length, and reads data past
// the end of a truncated file as zeros. So the header is walked here first
// (magic and version, record count, the dimension, attribute and variable
// lists with their counts, names, types, shapes and offsets) and every count,
// name length and offset is held against the file's size and the format's
// limits; nothing is allocated from what the file says. A file whose header
// promises more than the file holds is refused with a message naming the
// file and what is wrong.
//
// Anything that is not a classic file (netCDF-4/HDF5, or no NetCDF at all),
// and a file that cannot be read here, is left to the library to judge. A
// refusal carries no trace name of its own: it is reported under the
// operation that opened the file (see Common::traced).
#pragma once

#include <string>

// Netcdf_handle::open calls this first, whatever the mode of opening.
void check_classic_netcdf_header(const std::string& path);
