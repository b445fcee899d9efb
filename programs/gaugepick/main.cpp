/*
 * Passes the command-line arguments to gaugepick_main and returns its exit status unchanged.
 */
#include "programs/gaugepick/gaugepick.h"

int main(int argc, char** argv) { return gaugepick_main(argc, argv); }
