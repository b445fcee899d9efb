/*
 * Hands the process's arguments to varsqueeze_main and returns its exit status.
 */
#include "programs/varsqueeze/varsqueeze.h"

int main(int argc, char** argv) { return varsqueeze_main(argc, argv); }
