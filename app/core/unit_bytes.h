// 8-bit picture values as floats in 0..1: v / 255 for every code, looked up
// so that the per-pixel loops skip the division and give the same floats.
#pragma once

const float* UnitFloatOfByte();
