#include "programs/regioncut/regioncut.h"

int main(int argc, char** argv) { return regioncut_main(argc, argv); }
