/*
 * Entry point that passes its arguments to feedsum_main and returns its result.
 */
#include "programs/feedsum/feedsum.h"

int main(int argc, char** argv) { return feedsum_main(argc, argv); }
