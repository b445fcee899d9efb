// One file held open by the netCDF library, from its open or create to its
// close.
//
// Opening checks a classic file's header first (classic_header_check.h), and
// HDF5's exit handler is switched off before any file is opened or created
// (hdf5_exit_cleanup.h). A failed open, create or close throws the
// call_netcdf error in the form the handle was made with, or, for an owner
// with a failure text of its own, the exception that owner builds.
//
// close() reports a failure; a file still open when the handle goes is closed
// quietly, as the failure in hand (an exception leaving the scope) is what
// the caller needs to see. An output whose writing failed can be abandoned
// instead: after the storage itself failed, closing or aborting the file
// makes HDF5 crash while it lists the file's open objects. Its owner removes
// the file's name, and HDF5 does not close it at exit either, so nothing more
// reaches the disk.
#pragma once

#include "foundation/user_message.h"
#include "netcdf_access/call_netcdf.h"

#include <functional>
#include <string>

class Netcdf_handle {
public:
    // What the handle does with a file that was not closed when it goes.
    enum class Left_open { close_quietly, abandon };

    // Builds the exception to throw for the status of a failed open or
    // create; called right after the call, while errno is still the call's.
    using Failure_text = std::function<Error_message(int status)>;

    // Holds no file.
    Netcdf_handle() = default;

    // nc_open(path, mode) after the classic header check.
    static Netcdf_handle open(const std::string& path, int mode,
                              Netcdf_error_text form = Netcdf_error_text::arguments);
    static Netcdf_handle open(const std::string& path, int mode, const Failure_text& failure);
    // nc_create(path, mode).
    static Netcdf_handle create(const std::string& path, int mode,
                                Netcdf_error_text form = Netcdf_error_text::arguments,
                                Left_open left_open = Left_open::close_quietly);
    static Netcdf_handle create(const std::string& path, int mode, const Failure_text& failure);
    // Takes over a file that another operation opened and handed on by its
    // id.
    static Netcdf_handle adopt(int id, Netcdf_error_text form = Netcdf_error_text::arguments);

    ~Netcdf_handle();
    Netcdf_handle(Netcdf_handle&& other) noexcept;
    Netcdf_handle& operator=(Netcdf_handle&& other) noexcept;
    Netcdf_handle(const Netcdf_handle&) = delete;
    Netcdf_handle& operator=(const Netcdf_handle&) = delete;

    int id() const { return m_id; }
    bool is_open() const { return m_id != no_file; }

    // Closes the file through call_netcdf; the handle lets go of it first,
    // so a close that failed is never tried again.
    void close();
    // Lets go of the file without closing it and gives its id, for an owner
    // that keeps and closes it itself.
    int release() noexcept;

private:
    static constexpr int no_file = -1;

    Netcdf_handle(int id, Netcdf_error_text form, Left_open left_open)
        : m_id(id), m_form(form), m_left_open(left_open)
    {
    }
    void let_go() noexcept;

    int m_id = no_file;
    Netcdf_error_text m_form = Netcdf_error_text::arguments;
    Left_open m_left_open = Left_open::close_quietly;
};
