// subsetaudit: compares regional subset files with the national files they
// were cut from, on a random sample of features or mask cells, and records
// the regional files found identical so that later runs pass them over.
#pragma once

#include <string>

std::string usage_message();

// The whole program behind main: returns the exit status.
int subsetaudit_main(int argc, char** argv);
