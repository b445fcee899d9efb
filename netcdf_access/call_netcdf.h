// The one door to the netCDF C library: a nonzero status becomes an
// Error_message.
//
// The usual text lists every argument of the call, each after a ",", then
// " : " and the library's description of the status, so that a failure in an
// unattended run shows which file, variable or attribute it concerned. Two
// programs were built with an older text, the library's description alone;
// they choose it with Netcdf_error_text::library_text. Either way, a failure
// of the storage itself (no space left, an input/output error) carries the
// system's reason: in parentheses after a library text that names no cause
// ("NetCDF: HDF error"), in place of one that names a wrong one ("Permission
// denied" for a file the library could not create on a full disk).
//
// Arguments are written as: whole numbers in decimal; text pointers and
// character arrays (paths, names, name buffers) as text, an array never past
// its end; every other pointer, including buffers of 8-bit values that a
// failed call may have left without a terminating zero, as an address.
#pragma once

#include "foundation/user_message.h"
#include "netcdf_access/hdf5_exit_cleanup.h"

#include <cerrno>
#include <cstring>
#include <netcdf.h>
#include <sstream>
#include <string>
#include <type_traits>

enum class Netcdf_error_text {
    arguments,     // ",arg,arg : library text"
    library_text,  // "library text"
};

namespace Details {

template <typename T>
void write_netcdf_argument(std::ostream& out, const T& argument)
{
    using Plain = std::remove_cv_t<T>;
    if constexpr (std::is_array_v<Plain>) {
        using Element = std::remove_cv_t<std::remove_extent_t<Plain>>;
        if constexpr (std::is_same_v<Element, char>) {
            // A character array is written as text but never past its end.
            out.write(argument, static_cast<std::streamsize>(strnlen(argument, std::extent_v<Plain>)));
        } else {
            out << static_cast<const void*>(argument);
        }
    } else if constexpr (std::is_same_v<Plain, const char*>) {
        // Names and paths are given as zero-terminated texts.
        if (argument) out << argument;
        else out << "(null)";
    } else if constexpr (std::is_pointer_v<Plain>) {
        out << static_cast<const void*>(argument);
    } else if constexpr (std::is_same_v<Plain, char> || std::is_same_v<Plain, signed char> ||
                         std::is_same_v<Plain, unsigned char>) {
        out << static_cast<int>(argument);
    } else {
        out << argument;
    }
}

// system_error: errno right after the failed call, for the storage failures
// whose netCDF status does not name them.
[[noreturn]] void throw_netcdf_failure(const std::string& listed_arguments, int status, int system_error,
                                       Netcdf_error_text form);

}  // namespace Details

// Calls function(arguments...) and throws on a nonzero status; the form of the
// text is chosen at run time (for classes that serve both forms).
template <typename Function, typename... Arguments>
void call_netcdf_with_text(Netcdf_error_text form, Function&& function, Arguments&&... arguments)
{
    // Before the call that first starts HDF5: see hdf5_exit_cleanup.h.
    Details::disable_hdf5_exit_cleanup();
    // Cleared so that a system reason found after a failure is this call's own.
    errno = 0;
    const int status = function(arguments...);
    if (status == NC_NOERR) return;
    const int system_error = errno;
    std::ostringstream listed;
    if (form == Netcdf_error_text::arguments) ((listed << ',', Details::write_netcdf_argument(listed, arguments)), ...);
    Details::throw_netcdf_failure(listed.str(), status, system_error, form);
}

// call_netcdf(nc_close, ncid) lists the arguments;
// call_netcdf<Netcdf_error_text::library_text>(nc_close, ncid) does not.
template <Netcdf_error_text Form = Netcdf_error_text::arguments, typename Function, typename... Arguments>
void call_netcdf(Function&& function, Arguments&&... arguments)
{
    call_netcdf_with_text(Form, std::forward<Function>(function), std::forward<Arguments>(arguments)...);
}
