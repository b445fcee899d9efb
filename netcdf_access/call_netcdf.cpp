#include "netcdf_access/call_netcdf.h"

#include "foundation/storage_failure.h"
#include "foundation/string_utilities.h"

namespace Details {

namespace {

// The path the file open under id was opened or created with; empty when
// the library knows none. Asked only after a failure, and never failing:
// a look-up that fails names nothing rather than hide the failure in hand.
std::string netcdf_file_path(int id)
{
    std::size_t length = 0;
    if (nc_inq_path(id, &length, nullptr) != NC_NOERR || length == 0) return "";
    std::string path(length + 1, '\0');
    if (nc_inq_path(id, nullptr, path.data()) != NC_NOERR) return "";
    path.resize(strnlen(path.data(), length));
    return path;
}

}  // namespace

std::string netcdf_files_line(int file, int other_file)
{
    const std::string path = netcdf_file_path(file);
    const std::string other = other_file == file ? path : netcdf_file_path(other_file);
    if (!path.empty() && !other.empty() && path != other)
        return "From file " + Common::quoted_path(path) + " to file " + Common::quoted_path(other);
    const std::string& known = path.empty() ? other : path;
    return known.empty() ? "" : "File " + Common::quoted_path(known);
}

void throw_netcdf_failure(const std::string& listed_arguments, const std::string& files, int status,
                          int system_error, Netcdf_error_text form)
{
    const std::string library_text = Common::with_storage_reason(nc_strerror(status), status, system_error);
    if (form == Netcdf_error_text::library_text) throw Error_message(library_text);
    throw Error_message(listed_arguments + " : " + library_text + (files.empty() ? "" : "\n" + files));
}

}  // namespace Details
