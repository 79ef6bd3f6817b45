// IEEE 754 half floats as 16-bit patterns, shared by every folder that reads
// or writes half pixels (the container library kevo keeps its own).
#pragma once

#include <cstdint>

// Exact: every half (subnormals, infinities, NaN payloads) has a float.
float HalfToFloat(std::uint16_t h);

// Rounds to nearest even; overflow gives infinity, NaN stays NaN.
std::uint16_t FloatToHalf(float f);
