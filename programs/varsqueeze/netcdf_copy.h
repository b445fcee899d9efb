// A copy of a NetCDF file without some of its variables, made within the
// process, where ncks (`ncks -O --rad --no_tmp_fl -x -v LIST`) used to make
// it: no second program's start, no second pass over the data.
//
// The copy has the input's format (classic, 64-bit offset, 64-bit data,
// netCDF-4 or netCDF-4 classic) and global attributes, every dimension of the
// input (also one that only a left-out variable used; unlimited ones stay
// unlimited), and every other variable with its type, attributes in order and
// values. Variables and dimensions come in ncks's order, so that outputs stay
// as they were: variables by name, byte for byte; dimensions in the order
// those variables first use them, then the unused ones in the input's order.
// In netCDF-4 files each variable keeps its storage (contiguous, chunked with
// its chunk sizes, or compact), shuffle and deflate settings, byte order and
// fill setting, which ncks did not always do; checksums and filters other
// than shuffle and deflate are not copied (ncks dropped the checksum too).
//
// Files with groups or user-defined types are refused: the model output this
// serves has neither.
#pragma once

#include <string>
#include <vector>

// Creates the copy at copy_path (an existing file there is replaced) and
// returns its netCDF id, open for writing, in data mode. A failure is an
// Error_message naming both files and the library's reason; the copy is
// then closed, and its file left for the caller to remove.
int copy_without_variables(int input_ncid, const std::string& input_path, const std::string& copy_path,
                           const std::vector<std::string>& left_out);
