// feedsum: adds, for each gauge station of a regional channel file, the
// summed flows of its upstream reaches as a new variable of that file.
#pragma once

#include <string>

// The option lines of the help text.
std::string usage_message();

// The whole program behind main: returns the exit status.
int feedsum_main(int argc, char** argv);
