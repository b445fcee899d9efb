#include "netcdf_access/call_netcdf.h"

#include "foundation/storage_failure.h"

namespace Details {

void throw_netcdf_failure(const std::string& listed_arguments, int status, int system_error, Netcdf_error_text form)
{
    const std::string library_text = Common::with_storage_reason(nc_strerror(status), status, system_error);
    if (form == Netcdf_error_text::library_text) throw Error_message(library_text);
    throw Error_message(listed_arguments + " : " + library_text);
}

}  // namespace Details
