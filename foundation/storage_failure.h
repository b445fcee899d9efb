// The failures of the storage itself (a full disk, a quota, an input/output
// error, a read-only file system). Libraries that write through layers of
// their own, such as netCDF over HDF5, report these with a status that does
// not say which ("NetCDF: HDF error"); the system's error number does, and
// the operator needs it.
#pragma once

#include <string>

namespace Common {

bool is_storage_failure(int error_number);

// " (" + the system's description + ")" for a storage failure, else empty:
// to be put after a library's own text. Read errno right after the failing
// call, having cleared it before, so that the number is that call's own.
std::string storage_failure_note(int error_number);

}  // namespace Common
