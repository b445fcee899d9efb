/*
 * Entry point: passes the arguments to rasterwarp_main and returns its result.
 */
#include "programs/rasterwarp/rasterwarp.h"

int main(int argc, char** argv) { return rasterwarp_main(argc, argv); }
