// The HDF5 library under netCDF-4 closes, at process exit, every file it
// still holds. A file the library failed to close (on a full disk, say)
// stays held, and that last attempt crashes the process after the run has
// reported its error, turning status 1 into a signal. The files this system
// writes are closed, or abandoned as temporary, by their owners, so the exit
// handler has nothing to do that is needed.
#pragma once

namespace Details {

// Asks HDF5 to register no exit handler. Effective only before HDF5 starts,
// so every path that first opens or creates a NetCDF file calls it; later
// calls do nothing.
void disable_hdf5_exit_cleanup();

}  // namespace Details
