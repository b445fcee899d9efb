// The tolerance test with which varsqueeze judges a value to be the fill
// value: one within 0.01 of the fill packs as the packed fill.
#pragma once

// Whether |value| is at most tolerance; false when either is not a number.
bool float_near_zero(float value, float tolerance);
