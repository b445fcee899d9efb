/*
 * Hands the command line to flowranks_main and returns its status.
 */
#include "programs/flowranks/flowranks.h"

int main(int argc, char** argv) { return flowranks_main(argc, argv); }
