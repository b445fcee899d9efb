// flowranks: turns the streamflow of one forecast channel file into anomaly
// categories against six percentile tables for the day of the year of the
// forecast's model initialization, and writes them to a new NetCDF file.
#pragma once

#include <string>

std::string usage_message();

// The whole program behind main: returns the exit status.
int flowranks_main(int argc, char** argv);
