/*
 * Program entry: returns tilepaint_main's result as the exit status.
 */
#include "programs/tilepaint/tilepaint.h"

int main(int argc, char** argv) { return tilepaint_main(argc, argv); }
