#include "streamflow/call_netcdf.h"

namespace Details {

void throw_netcdf_failure(const std::string& listed_arguments, int status, Netcdf_error_text form)
{
    const std::string library_text = nc_strerror(status);
    if (form == Netcdf_error_text::library_text) throw Error_message(library_text);
    throw Error_message(listed_arguments + " : " + library_text);
}

}  // namespace Details
