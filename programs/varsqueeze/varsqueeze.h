// varsqueeze: packs listed variables of a NetCDF file into scaled 32-bit
// integers, the fill value packed along with the data; with "-u", unpacks
// listed packed variables into 32-bit floats.
//
// The file is copied without the variables to pack (or unpack) into a
// temporary file in PP_SCRATCH (see netcdf_copy.h); the variables are then
// defined again, packed (or unpacked), in the copy, which is renamed over the
// output path (the input path when none is given) only when complete. Until
// then the output path is left as it was. A run in place (no output path, or
// one naming the input file) replaces the file a symbolic link names, and
// holds that file locked from its first read until the rename
// (Common::In_place_lock), so that runs in place on one file follow each
// other; a run whose output path names an existing file holds the same lock
// on it. The file replaced keeps its owner and group where the system
// allows.
#pragma once

#include "programs/varsqueeze/packing.h"

#include <string>
#include <vector>

std::string usage();

// The listed names the file holds that are not packed yet, in their order,
// duplicates kept: a variable counts as packed when it has both
// "scale_factor" and "add_offset" and they are not exactly 1 and 0.
std::vector<std::string> trim_packing_list(file_info file, const std::vector<std::string>& names);

// The listed names the file holds that are packed (see stored_packing), in
// their order, duplicates kept; each name dropped gets a notice. A packing
// that cannot be unpacked is refused here (refuse_unusable_packing), before
// any file is made.
std::vector<std::string> trim_unpacking_list(file_info file, const std::vector<std::string>& names);

// The whole program behind main: returns the exit status.
int varsqueeze_main(int argc, char** argv);
