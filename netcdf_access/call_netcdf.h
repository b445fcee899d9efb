// The one door to the netCDF C library: a nonzero status becomes an
// Error_message.
//
// The usual text lists the call's arguments, each after a ",", then " : "
// and the library's description of the status, so that a failure in an
// unattended run shows what it concerned. A call on an open file adds, on a
// line of its own, the file's path:
//
//     ,131072,3 : NetCDF: HDF error (No space left on device)
//     File "/scratch/Tmp+varsqueeze+.../TmpAb12Cd"
//
// The first line stays whole, and callers and operators' scripts search it
// for the library's texts ("NetCDF: Attribute not found"). A call between
// two open files (nc_copy_att, nc_copy_var) names both: From file "IN" to
// file "OUT". A call given a path (nc_open, nc_create) lists it among its
// arguments and adds no line. The path is the one the file was opened or
// created with, looked up only after the failure; when the library knows
// none (an id that was never valid), nothing is added.
//
// Arguments are listed as: whole numbers in decimal; the texts the call
// reads (names and paths, its const char* parameters) as text, an array
// never past its end, escaped as messages show paths. Every other pointer is left out: the results the call
// was to give and the value buffers hold nothing worth showing after a
// failure, and an address only tells where the memory lies.
//
// Two programs were built with an older text, the library's description
// alone; they choose it with Netcdf_error_text::library_text, which lists
// no arguments and names no file. Either way, a failure of the storage
// itself (no space left, an input/output error) carries the system's
// reason: in parentheses after a library text that names no cause ("NetCDF:
// HDF error"), in place of one that names a wrong one ("Permission denied"
// for a file the library could not create on a full disk).
#pragma once

#include "foundation/failure_subject.h"
#include "foundation/string_utilities.h"
#include "foundation/user_message.h"
#include "netcdf_access/hdf5_exit_cleanup.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <netcdf.h>
#include <sstream>
#include <string>
#include <tuple>
#include <type_traits>

enum class Netcdf_error_text {
    arguments,     // ",arg,arg : library text", and the file on a line of its own
    library_text,  // "library text"
};

namespace Details {

// The parameter types of a callable with one signature: a library function,
// or a lambda that is not generic.
template <typename Callable, typename = void>
struct Netcdf_signature {
    static constexpr bool known = false;
};
template <typename Result, typename... Parameters>
struct Netcdf_signature<Result (*)(Parameters...), void> {
    static constexpr bool known = true;
    using parameters = std::tuple<Parameters...>;
};
template <typename Member>
struct Netcdf_member_signature {
    static constexpr bool known = false;
};
template <typename Result, typename Class, typename... Parameters>
struct Netcdf_member_signature<Result (Class::*)(Parameters...) const>
    : Netcdf_signature<Result (*)(Parameters...)> {
};
template <typename Result, typename Class, typename... Parameters>
struct Netcdf_member_signature<Result (Class::*)(Parameters...)> : Netcdf_signature<Result (*)(Parameters...)> {
};
template <typename Callable>
struct Netcdf_signature<Callable, std::void_t<decltype(&Callable::operator())>>
    : Netcdf_member_signature<decltype(&Callable::operator())> {
};

// The type of the parameter at position, or void when the signature is not
// known.
template <typename Signature, std::size_t position, typename = void>
struct Netcdf_parameter {
    using type = void;
};
template <typename Signature, std::size_t position>
struct Netcdf_parameter<Signature, position, std::enable_if_t<Signature::known>> {
    using type = std::tuple_element_t<position, typename Signature::parameters>;
};

enum class Netcdf_listing { text, number, left_out };

// How an argument is listed: by the parameter it is passed to, or, for a
// callable whose signature is not known, by its own type.
template <typename Parameter, typename Argument>
constexpr Netcdf_listing netcdf_listing()
{
    using Plain = std::remove_cv_t<std::remove_reference_t<Argument>>;
    if constexpr (!std::is_void_v<Parameter>) {
        if constexpr (std::is_same_v<Parameter, const char*>) return Netcdf_listing::text;
        else if constexpr (std::is_pointer_v<Parameter>) return Netcdf_listing::left_out;
        else return Netcdf_listing::number;
    } else if constexpr (std::is_same_v<Plain, const char*>) {
        return Netcdf_listing::text;
    } else if constexpr (std::is_array_v<Plain>) {
        return std::is_same_v<std::remove_cv_t<std::remove_extent_t<Plain>>, char> ? Netcdf_listing::text
                                                                                   : Netcdf_listing::left_out;
    } else if constexpr (std::is_pointer_v<Plain> || std::is_null_pointer_v<Plain>) {
        return Netcdf_listing::left_out;
    } else {
        return Netcdf_listing::number;
    }
}

template <typename Argument>
void write_netcdf_text(std::ostream& out, const Argument& argument)
{
    using Plain = std::remove_cv_t<Argument>;
    if constexpr (std::is_array_v<Plain>) {
        // A character array is written as text but never past its end.
        out << Common::readable_path(std::string(argument, strnlen(argument, std::extent_v<Plain>)));
    } else if constexpr (std::is_null_pointer_v<Plain>) {
        out << "(null)";
    } else {
        const char* text = argument;
        if (text) out << Common::readable_path(text);
        else out << "(null)";
    }
}

template <typename Parameter, typename Argument>
void list_netcdf_argument(std::ostream& out, const Argument& argument)
{
    constexpr Netcdf_listing listing = netcdf_listing<Parameter, Argument>();
    if constexpr (listing == Netcdf_listing::left_out) {
        return;
    } else {
        out << ',';
        if constexpr (listing == Netcdf_listing::text) {
            write_netcdf_text(out, argument);
        } else {
            using Plain = std::remove_cv_t<Argument>;
            if constexpr (std::is_same_v<Plain, char> || std::is_same_v<Plain, signed char> ||
                          std::is_same_v<Plain, unsigned char>)
                out << static_cast<int>(argument);
            else
                out << argument;
        }
    }
}

template <typename Signature, typename... Arguments, std::size_t... positions>
std::string listed_netcdf_arguments(std::index_sequence<positions...>, const Arguments&... arguments)
{
    std::ostringstream listed;
    (list_netcdf_argument<typename Netcdf_parameter<Signature, positions>::type>(listed, arguments), ...);
    return listed.str();
}

// The line naming the files open under the two ids (the same id twice for a
// call on one file); empty when the library knows neither.
std::string netcdf_files_line(int file, int other_file);

// The line naming the file, or the two files, that a failed call concerned:
// its first argument is a file id when it is passed to an int parameter
// (nc_open and nc_create take a path there instead).
template <typename Signature, typename Function, typename First, typename... Rest>
std::string netcdf_files_of_call(const Function& function, const First& first, const Rest&... rest)
{
    using Parameter = typename Netcdf_parameter<Signature, 0>::type;
    if constexpr (!std::is_same_v<std::conditional_t<std::is_void_v<Parameter>, std::remove_cv_t<First>, Parameter>,
                                  int>) {
        return "";
    } else {
        int other = first;
        const auto arguments = std::forward_as_tuple(first, rest...);
        if constexpr (std::is_same_v<Function, decltype(&nc_copy_att)>) {
            if (function == &nc_copy_att) other = std::get<3>(arguments);
        }
        if constexpr (std::is_same_v<Function, decltype(&nc_copy_var)>) {
            if (function == &nc_copy_var) other = std::get<2>(arguments);
        }
        return netcdf_files_line(first, other);
    }
}
template <typename Signature, typename Function>
std::string netcdf_files_of_call(const Function&)
{
    return "";
}

// system_error: errno right after the failed call, for the storage failures
// whose netCDF status does not name them. files: the line naming the files,
// or empty.
[[noreturn]] void throw_netcdf_failure(const std::string& listed_arguments, const std::string& files, int status,
                                       int system_error, Netcdf_error_text form);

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
    if (form == Netcdf_error_text::library_text) Details::throw_netcdf_failure("", "", status, system_error, form);
    using Callable = std::decay_t<Function>;
    using Signature = Details::Netcdf_signature<Callable>;
    const std::string listed =
        Details::listed_netcdf_arguments<Signature>(std::index_sequence_for<Arguments...>{}, arguments...);
    const Callable& callable = function;
    const std::string files = Details::netcdf_files_of_call<Signature>(callable, arguments...);
    Details::throw_netcdf_failure(listed, files, status, system_error, form);
}

// call_netcdf(nc_close, ncid) lists the arguments and names the file;
// call_netcdf<Netcdf_error_text::library_text>(nc_close, ncid) does not.
template <Netcdf_error_text Form = Netcdf_error_text::arguments, typename Function, typename... Arguments>
void call_netcdf(Function&& function, Arguments&&... arguments)
{
    call_netcdf_with_text(Form, std::forward<Function>(function), std::forward<Arguments>(arguments)...);
}

// A call whose failure is reported with the library's text alone, as the
// programs built with that text report it, and then, on a line of its own,
// the subject: the file at path, or the variable, dimension or attribute of
// it that the call concerned (foundation/failure_subject.h). A program that
// reads several files thus says which one failed.
//
//     call_netcdf_naming(path, Common::variable_subject("time", path), nc_inq_varid, ncid, "time", &varid);
template <typename Function, typename... Arguments>
void call_netcdf_naming(const std::string& path, const std::string& subject, Function&& function,
                        Arguments&&... arguments)
{
    Common::name_failure_subject(path, subject, [&] {
        call_netcdf<Netcdf_error_text::library_text>(function, arguments...);
    });
}
