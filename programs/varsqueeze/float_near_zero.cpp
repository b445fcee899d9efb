/*
 * Tests a value's magnitude against a tolerance, inclusive at the bound.
 */
#include "programs/varsqueeze/float_near_zero.h"

#include <cmath>

bool float_near_zero(float value, float tolerance) { return tolerance >= std::fabs(value); }
