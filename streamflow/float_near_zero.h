// Tolerance test on floats shared by the streamflow programs and varsqueeze.
#pragma once

// Whether |value| is at most tolerance; false when either is not a number.
bool float_near_zero(float value, float tolerance);
