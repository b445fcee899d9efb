/*
 * Wraps one open netCDF file as a numeric id, where 0 means no file is open, and moves it through
 * open or create, define and data mode, and close. Opening reads Conventions, the title and the
 * remaining global attributes into the fields and three parallel lists that the object shares with
 * its header accessors. Creating does the reverse: the derived do_create fills the new file, then
 * Conventions (defaulting to CF-1.6) and the globals are written. Open and create both need a
 * closed object. Each library failure becomes an Error_message that names the path and the errno
 * captured right after the call, and the destructor reports a failed close instead of throwing.
 */
#include "gridded_netcdf/netcdf_file.h"

#include "netcdf_access/netcdf_handle.h"

#include "foundation/atomic_output.h"
#include "foundation/failure_subject.h"
#include "foundation/file_utilities.h"
#include "foundation/lexical_cast.h"
#include "foundation/storage_failure.h"
#include "foundation/string_utilities.h"
#include "foundation/user_message_output.h"

#include <cerrno>
#include <algorithm>
#include <utility>

Netcdf_file::Netcdf_file() = default;

Netcdf_file::Netcdf_file(const std::string& path)
{
    data_file_pathname = path;
    // The file is opened read-only while the object is being constructed, so a constructed object
    // either holds an open file or was never built.
    Common::traced("Netcdf_file::Netcdf_file", [&] {
        try {
            open_read_only();
        } catch (...) {
            // The object is never completed, so nothing else would close a
            // file whose global attributes could not be read: the handle
            // closes it quietly as it goes.
            if (is_open()) {
                const Netcdf_handle unfinished = Netcdf_handle::adopt(ncid);
                // The handle now owns the id, so the half-built object no longer claims the file.
                ncid = 0;
            }
            // The caller sees the original failure unchanged.
            throw;
        }
    });
}

Netcdf_file::Netcdf_file(Netcdf_file&& other) : Details::Netcdf_file_state(std::move(other))
{
    // The state has already been moved here, so the source is reset to ncid 0 and its destructor's
    // close becomes a no-op instead of closing the file this object now holds. The mutex is not
    // moved: this object has a default-constructed one.
    other.clear();
}

Netcdf_file::~Netcdf_file()
{
    try {
        // Any exception from close is caught here because a destructor that throws during
        // unwinding would terminate the program.
        close();
    } catch (...) {
        report_close_failure("Netcdf_file::~Netcdf_file");
    }
}

void Netcdf_file::report_close_failure(const char* destructor_name)
{
    Default_user_message_output output("Unspecified");
    output_as_user_message(output, destructor_name);
    ncid = 0;
}

std::function<Error_message(int)> Netcdf_file::failure_of_open_or_create() const
{
    // The lambda captures this, so the path is read when a failure happens, and the object must
    // outlive the returned function.
    return [this](int status) { return netcdf_failure(status, Common::readable_path(data_file_pathname)); };
}

std::string Netcdf_file::netcdf_failure_head(int status) const
{
    // errno is read before any string is built, because building the message can change it.
    // Callers zero it before the library call, so a nonzero value belongs to that call.
    const int system_error = errno;
    return "Netcdf error occurred for file " + Common::quoted_path(data_file_pathname) + ": " +
           Common::with_storage_reason(nc_strerror(status), status, system_error);
}

void Netcdf_file::open_read_only()
{
    Common::traced("Netcdf_file::open_read_only", [&] { open_netcdf_file(NC_NOWRITE); });
}

void Netcdf_file::open_read_write()
{
    Common::traced("Netcdf_file::open_read_write", [&] { open_netcdf_file(NC_WRITE); });
}

void Netcdf_file::open_netcdf_file(int mode)
{
    Common::traced("Netcdf_file::open_netcdf_file", [&] {
        // Refusing an object that already holds a file keeps an open id from being overwritten and
        // never closed.
        check_is_closed();
        // The object's from here: a file whose global attributes cannot be
        // read stays open for its owner to close.
        ncid = Netcdf_handle::open(data_file_pathname, mode, failure_of_open_or_create()).release();
        // Conventions and the title get their own fields. A lowercase title wins over an uppercase
        // TITLE when both exist.
        if (attribute_exists(NC_GLOBAL, "Conventions")) conventions = get_text_attribute(NC_GLOBAL, "Conventions");
        if (attribute_exists(NC_GLOBAL, "title")) {
            title = get_text_attribute(NC_GLOBAL, "title");
        } else if (attribute_exists(NC_GLOBAL, "TITLE")) {
            title = get_text_attribute(NC_GLOBAL, "TITLE");
        }
        // Names already held in fields are skipped there, so they do not appear twice. Other
        // entries are appended to the lists.
        read_global_attributes();
    });
}

void Netcdf_file::create()
{
    Common::traced("Netcdf_file::create", [&] {
        check_is_closed();
        // NC_NOCLOBBER makes creation fail if anything already exists at the path, so an existing
        // file is never truncated here.
        Netcdf_handle file = Netcdf_handle::create(data_file_pathname, NC_NETCDF4 | NC_CLASSIC_MODEL | NC_NOCLOBBER,
                                                   failure_of_open_or_create());
        // ncid is set so that do_create and put_attribute can reach the file, while the local
        // handle still owns it in case of a throw.
        ncid = file.id();
        try {
            do_create();
            // The default applies only when no Conventions was set or copied, so a caller's value
            // wins.
            if (conventions.empty()) conventions = "CF-1.6";
            put_attribute(NC_GLOBAL, "Conventions", conventions);
            put_global_attributes();
        } catch (...) {
            // A half-made header must not survive as a file: the failure in
            // hand is what the caller needs to see, so the file is closed
            // quietly before its name goes.
            ncid = 0;
            // The handle is reset before the file is removed, so the file is closed before its
            // path goes.
            file = Netcdf_handle();
            Common::remove_file_directory(data_file_pathname);
            throw;
        }
        // Ownership passes to ncid, so the handle's destruction at the end of the scope leaves the
        // file open.
        file.release();
    });
}

void Netcdf_file::close()
{
    Common::traced("Netcdf_file::close", [&] {
        // Closing a closed object does nothing, so an explicit close followed by the destructor is
        // harmless.
        if (ncid == 0) return;
        call_netcdf_function(nc_close);
        // ncid is cleared only after nc_close succeeds. A failed close keeps the id, and the
        // destructor's report_close_failure then forgets it.
        ncid = 0;
    });
}

void Netcdf_file::check_is_open() const
{
    Common::traced("Netcdf_file::check_is_open", [&] {
        if (is_closed())
            throw Error_message("NetCDF file " + Common::quoted_path(data_file_pathname) +
                                " must first be opened with create, open_read_only, or open_read_write");
    });
}

void Netcdf_file::check_is_closed() const
{
    Common::traced("Netcdf_file::check_is_closed", [&] {
        if (is_open())
            throw Error_message("NetCDF file " + Common::quoted_path(data_file_pathname) + " must not be open");
    });
}

void Netcdf_file::data_mode()
{
    Common::traced("Netcdf_file::data_mode", [&] {
        errno = 0;
        const int status = nc_enddef(ncid);
        // NC_ENOTINDEFINE means the file is already in data mode, so the call is accepted and
        // repeated calls are harmless.
        if (status != NC_NOERR && status != NC_ENOTINDEFINE) throw netcdf_failure(status);
    });
}

void Netcdf_file::define_mode()
{
    Common::traced("Netcdf_file::define_mode", [&] {
        errno = 0;
        const int status = nc_redef(ncid);
        // NC_EINDEFINE is accepted in the same way, so define_mode can be called without knowing
        // the current mode.
        if (status != NC_NOERR && status != NC_EINDEFINE) throw netcdf_failure(status);
    });
}

void Netcdf_file::update_header()
{
    // No mode switch happens here. The derived do_update_header must put the file into whatever
    // mode it needs.
    Common::traced("Netcdf_file::update_header()", [&] { do_update_header(); });
}

void Netcdf_file::clear() noexcept
{
    // Back to the defaults, except the fill mode and the temporary output,
    // which stay with the object.
    Details::Netcdf_file_state blank;
    blank.fill_mode = fill_mode;
    blank.temporary_output = std::move(temporary_output);
    // Only the base state is assigned, so the mutex is untouched.
    static_cast<Details::Netcdf_file_state&>(*this) = std::move(blank);
}

void Netcdf_file::copy_header_contents_from(const Netcdf_file& other)
{
    Common::traced("Netcdf_file::copy_header_contents_from", [&] {
        // Only the global-attribute slice is assigned, so the path, ncid, fill mode and temporary
        // output of this object stay as they were.
        static_cast<Details::Netcdf_global_attributes&>(*this) = other;
    });
}

void Netcdf_file::read_global_attributes()
{
    Common::traced("Netcdf_file::read_global_attributes", [&] {
        // Attributes with these exact, case-sensitive names never enter the three lists. For
        // example, "Title" would still be listed.
        static const char* const skipped[] = {"comment", "Conventions", "history", "institution", "missing_value",
                                              "references", "source", "title", "TITLE"};
        int count = 0;
        call_netcdf_function(nc_inq_natts, &count);
        for (int index = 0; index < count; ++index) {
            // The buffer is sized for the longest name the library allows plus its terminator.
            char name_buffer[NC_MAX_NAME + 1] = {};
            int status = nc_inq_attname(ncid, NC_GLOBAL, index, name_buffer);
            if (status != NC_NOERR) throw netcdf_failure(status);
            const std::string name(name_buffer);
            bool skip = false;
            for (const char* skipped_name : skipped) skip = skip || name == skipped_name;
            if (skip) continue;
            nc_type type = NC_NAT;
            std::size_t length = 0;
            status = nc_inq_att(ncid, NC_GLOBAL, name.c_str(), &type, &length);
            if (status != NC_NOERR) throw netcdf_failure(status);
            global_attribute_names.push_back(name);
            global_attribute_types.push_back(type);
            // The netCDF type is kept alongside each value so that put_global_attributes writes it
            // back in that type.
            if (type == NC_CHAR || type == NC_STRING) {
                global_attribute_values.push_back(get_text_attribute(NC_GLOBAL, name));
            } else {
                // A numeric attribute must be scalar. A zero-length one also fails, in
                // get_double_attribute's single-value check.
                if (length > 1)
                    throw Error_message("Unable to handle global array attribute\n" +
                                        Common::attribute_subject(name, "", data_file_pathname));
                global_attribute_values.push_back(
                    Common::lexical_cast<std::string>(get_double_attribute(NC_GLOBAL, name)));
            }
        }
    });
}

void Netcdf_file::put_global_attributes()
{
    Common::traced("Netcdf_file::put_global_attributes", [&] {
        const std::pair<const char*, const std::string*> texts[] = {
            {"institution", &institution}, {"references", &references}, {"source", &source}, {"title", &title}};
        for (const auto& [name, value] : texts)
            if (!value->empty()) put_attribute(NC_GLOBAL, name, *value);
        // The three lists run in parallel; a shorter names or types list
        // would leave a value without a name, so only complete entries count.
        const std::size_t count = std::min(
            {global_attribute_values.size(), global_attribute_names.size(), global_attribute_types.size()});
        for (std::size_t index = 0; index < count; ++index) {
            const int type = global_attribute_types[index];
            const std::string& name = global_attribute_names[index];
            if (type == NC_CHAR || type == NC_STRING) {
                put_attribute(NC_GLOBAL, name, global_attribute_values[index]);
            } else {
                // The text goes back to a double and then into the stored type, where integers are
                // truncated toward zero.
                put_attribute(NC_GLOBAL, name, Common::lexical_cast<double>(global_attribute_values[index]), type);
            }
        }
    });
}
