#include "netcdf_access/hdf5_exit_cleanup.h"

#include <dlfcn.h>

#include <mutex>

namespace Details {

void disable_hdf5_exit_cleanup()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Looked up in the HDF5 library that netCDF brought in, rather than
        // linked, so the build depends on netCDF alone; a netCDF without
        // HDF5 has no handler to disable.
        using Dont_atexit = int (*)();
        if (const auto dont_atexit = reinterpret_cast<Dont_atexit>(dlsym(RTLD_DEFAULT, "H5dont_atexit")))
            dont_atexit();
    });
}

}  // namespace Details
