// Every test helper in one include: files, commands and fixtures, expected
// failures and captured messages, NetCDF files read back, and the standard
// headers tests use with them.
#pragma once

#include "foundation/string_utilities.h"
#include "test_support/failure.h"
#include "test_support/files.h"
#include "test_support/messages.h"
#include "test_support/netcdf_reader.h"
#include "test_support/programs.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>
