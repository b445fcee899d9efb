/*
 * Hands the command line unchanged to subsetaudit_main and returns its status.
 */
#include "programs/subsetaudit/subsetaudit.h"

int main(int argc, char** argv)
{
    return subsetaudit_main(argc, argv);
}
