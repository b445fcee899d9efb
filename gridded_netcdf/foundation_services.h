// The foundation services the NetCDF classes build on.
#pragma once

#include "foundation/environment.h"
#include "foundation/execute_on_destruction.h"
#include "foundation/make_unique.h"
#include "foundation/path_utilities.h"
#include "foundation/stat.h"
#include "gridded_netcdf/interim_foundation.h"
