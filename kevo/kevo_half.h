// Bit-exact half <-> float conversion and the run-time choice of vector paths.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kevo {

float halfToFloat(uint16_t h);
uint16_t floatToHalf(float f);  // round to nearest even
void floatsToHalfs(const float* src, uint16_t* dst, size_t count);
void halfsToFloats(const uint16_t* src, float* dst, size_t count);

struct KevoCpuFeatures {
    bool avx = false;
    bool f16c = false;  // only reported together with AVX
    bool avx2 = false;
};

// False when KEVO_NO_SIMD is set and not empty; fixed at first use.
bool simdEnabledFlag();
const KevoCpuFeatures& cpuFeatures();
// Vector paths may run: SIMD not disabled and the feature present.
inline bool useAvx() { return simdEnabledFlag() && cpuFeatures().avx; }
inline bool useF16c() { return simdEnabledFlag() && cpuFeatures().f16c; }
inline bool useAvx2() { return simdEnabledFlag() && cpuFeatures().avx2; }

namespace detail {
size_t floatsToHalfsF16C(const float* src, uint16_t* dst, size_t count);
void floatsToHalfsScalar(const float* src, uint16_t* dst, size_t count);
}  // namespace detail

}  // namespace kevo
