/*
 * Runs one input through the cube LUT check and aborts on a reported problem, so libFuzzer records
 * a crash.
 */
#include <cstdio>
#include <cstdlib>

#include "fuzz/color/color_fuzz_bodies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string problem = color_fuzz::CubeLutFuzzOne(data, size);
  if (!problem.empty()) {
    std::fprintf(stderr, "fuzz_cube_lut: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
