// The failures of the storage itself (a full disk, a quota, an input/output
// error, a read-only file system). Libraries that write through layers of
// their own, such as netCDF over HDF5, report these with a status that does
// not say which ("NetCDF: HDF error"), or with a wrong one ("Permission
// denied" for a file they could not create on a full disk); the system's
// error number does, and the operator needs it.
#pragma once

#include <string>

namespace Common {

bool is_storage_failure(int error_number);

// A library's text for a failed call, with the system's reason when the
// storage itself failed. status is the library's own status, a positive one
// being a system error number the library passed on as its verdict: the
// reason replaces that one's text, and follows any other in parentheses.
// system_error is errno read right after the failing call, having been
// cleared before it, so that the number is that call's own.
std::string with_storage_reason(const std::string& library_text, int status, int system_error);

// Whether the file system holding path has no block, or no file entry, left
// that this process may use. For a tool that does not say so itself when
// the disk is full; false when the file system cannot be asked.
bool file_system_full(const std::string& path);

}  // namespace Common
