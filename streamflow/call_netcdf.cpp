#include "streamflow/call_netcdf.h"

namespace Details {

void throw_netcdf_failure(const std::string& listed_arguments, int status, Netcdf_error_text form, int system_error)
{
    std::string library_text = nc_strerror(status);
    if (system_error != status && Common::storage_failure(system_error)) {
        const std::string reason = error_number_description(system_error);
        // A positive status is a system error number that the library passed
        // on as its own verdict, EACCES for any file it failed to create:
        // the system's reason replaces it. A status of the library's own
        // gets the reason after it.
        library_text = status > 0 ? reason : library_text + " (" + reason + ")";
    }
    if (form == Netcdf_error_text::library_text) throw Error_message(library_text);
    throw Error_message(listed_arguments + " : " + library_text);
}

}  // namespace Details
