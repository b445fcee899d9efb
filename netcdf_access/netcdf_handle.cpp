/*
 * Opens and creates netCDF files and owns their ids. Both open overloads run the classic header
 * check before the library sees the path, and the failure-text overloads go through
 * opened_or_thrown, which also switches off HDF5's exit handler. Moves leave no_file behind, so at
 * most one handle closes a given file.
 */
#include "netcdf_access/netcdf_handle.h"

#include "netcdf_access/classic_header_check.h"
#include "netcdf_access/hdf5_exit_cleanup.h"

#include <cerrno>
#include <utility>

namespace {

// The id of the file that call opened or created, or the owner's exception.
template <typename Call>
int opened_or_thrown(const Call& call, const Netcdf_handle::Failure_text& failure)
{
    Details::disable_hdf5_exit_cleanup();
    int id = 0;
    // Cleared so that the failure text reads only what this call set, not an older error.
    errno = 0;
    const int status = call(&id);
    if (status != NC_NOERR) throw failure(status);
    return id;
}

}  // namespace

Netcdf_handle Netcdf_handle::open(const std::string& path, int mode, Netcdf_error_text form)
{
    // A refused header throws here, before nc_open can size anything by it.
    check_classic_netcdf_header(path);
    int id = no_file;
    call_netcdf_with_text(form, nc_open, path.c_str(), mode, &id);
    return Netcdf_handle(id, form, Left_open::close_quietly);
}

Netcdf_handle Netcdf_handle::open(const std::string& path, int mode, const Failure_text& failure)
{
    check_classic_netcdf_header(path);
    const int id = opened_or_thrown([&](int* opened) { return nc_open(path.c_str(), mode, opened); }, failure);
    return Netcdf_handle(id, Netcdf_error_text::arguments, Left_open::close_quietly);
}

Netcdf_handle Netcdf_handle::create(const std::string& path, int mode, Netcdf_error_text form, Left_open left_open)
{
    int id = no_file;
    call_netcdf_with_text(form, nc_create, path.c_str(), mode, &id);
    return Netcdf_handle(id, form, left_open);
}

Netcdf_handle Netcdf_handle::create(const std::string& path, int mode, const Failure_text& failure)
{
    const int id = opened_or_thrown([&](int* created) { return nc_create(path.c_str(), mode, created); }, failure);
    return Netcdf_handle(id, Netcdf_error_text::arguments, Left_open::close_quietly);
}

Netcdf_handle Netcdf_handle::adopt(int id, Netcdf_error_text form)
{
    return Netcdf_handle(id, form, Left_open::close_quietly);
}

Netcdf_handle::~Netcdf_handle() { let_go(); }

Netcdf_handle::Netcdf_handle(Netcdf_handle&& other) noexcept
    : m_id(std::exchange(other.m_id, no_file)), m_form(other.m_form), m_left_open(other.m_left_open)
{
}

Netcdf_handle& Netcdf_handle::operator=(Netcdf_handle&& other) noexcept
{
    // Without this check, let_go would close the file that the handle is about to keep.
    if (this != &other) {
        let_go();
        m_id = std::exchange(other.m_id, no_file);
        m_form = other.m_form;
        m_left_open = other.m_left_open;
    }
    return *this;
}

void Netcdf_handle::close()
{
    if (!is_open()) return;
    // Released first: if nc_close fails and throws, the destructor finds no file and does not
    // close it a second time.
    const int closing = release();
    call_netcdf_with_text(m_form, nc_close, closing);
}

int Netcdf_handle::release() noexcept { return std::exchange(m_id, no_file); }

void Netcdf_handle::let_go() noexcept
{
    const int id = release();
    // An abandoned file's id is dropped without ever being passed to nc_close.
    if (id != no_file && m_left_open == Left_open::close_quietly) nc_close(id);
}
