/*
 * Converts between 16-bit half and 32-bit float by integer work on the bit patterns, and finds out
 * which vector instructions may run. floatsToHalfs lets the eight-lane path take whole blocks when
 * useF16c allows it, then gives the leftover samples to the scalar loop; halfsToFloats is scalar
 * throughout. The environment switch and the CPU features sit in function-local statics, set at
 * first use and fixed from then on.
 */
#include "kevo/kevo_half.h"

#include <cstdlib>
#include <cstring>
#include <immintrin.h>

namespace kevo {

float halfToFloat(uint16_t h) {
    const uint32_t sign = uint32_t(h & 0x8000) << 16;
    uint32_t exp = (h >> 10) & 0x1F;
    uint32_t man = h & 0x3FF;
    uint32_t bits;
    if (exp == 0) {
        if (man == 0) {
            bits = sign;
        } else {
            // Subnormal: normalise into a float of the same value.
            int e = -1;
            do {
                ++e;
                man <<= 1;
            } while ((man & 0x400) == 0);
            // e is one less than the number of shifts: h = 0x0001 takes ten, so e = 9 and the
            // exponent field is 103, which is 2^-24. The leading one is masked off because a float
            // implies it.
            bits = sign | (uint32_t(127 - 15 - e) << 23) | ((man & 0x3FF) << 13);
        }
    } else if (exp == 31) {
        bits = sign | 0x7F800000u | (man << 13);
    } else {
        bits = sign | ((exp + 112) << 23) | (man << 13);
    }
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

uint16_t floatToHalf(float f) {
    uint32_t x;
    std::memcpy(&x, &f, 4);
    const uint16_t s = uint16_t((x >> 16) & 0x8000);
    const uint32_t a = x & 0x7FFFFFFFu;
    // Setting the quiet bit and the lowest bit keeps a NaN from turning into infinity when its
    // upper payload bits are zero.
    if (a > 0x7F800000u) return uint16_t(s | 0x7E01 | ((a >> 13) & 0x3FF));
    if (a == 0x7F800000u) return uint16_t(s | 0x7C00);
    if (a >= 0x477FF000u) return uint16_t(s | 0x7C00);  // >= 65520
    if (a >= 0x38800000u) {                             // >= 2^-14: normal half
        uint32_t r = (a - 0x38000000u) >> 13;            // rebias by -112
        const uint32_t dropped = a & 0x1FFF;
        // Ties go to even: 1 + 2^-11 gives r = 0x3C00 and dropped = 0x1000, so it stays 1.0. A
        // carry out of the mantissa runs into the exponent, which is the right next value.
        if (dropped > 0x1000 || (dropped == 0x1000 && (r & 1))) ++r;
        return uint16_t(s | r);
    }
    if (a >= 0x33000000u) {  // >= 2^-25: subnormal half
        const uint32_t e = a >> 23;
        const uint32_t sig = (a & 0x7FFFFF) | 0x800000;
        // value = sig * 2^(e-150); one unit = 2^-24 -> shift right by (126 - e)
        const uint32_t shift = 126 - e;
        uint32_t r = sig >> shift;
        const uint32_t rem = sig & ((1u << shift) - 1);
        const uint32_t half = 1u << (shift - 1);
        if (rem > half || (rem == half && (r & 1))) ++r;
        return uint16_t(s | r);
    }
    return s;
}

bool simdEnabledFlag() {
    static const bool enabled = [] {
        const char* v = std::getenv("KEVO_NO_SIMD");
        return !(v && *v);
    }();
    return enabled;
}

const KevoCpuFeatures& cpuFeatures() {
    static const KevoCpuFeatures f = [] {
        KevoCpuFeatures r;
        __builtin_cpu_init();
        r.avx = __builtin_cpu_supports("avx");
        // GCC 12 has no "f16c" cpu_supports key: read CPUID leaf 1, ECX bit 29.
        unsigned eax = 1, ebx = 0, ecx = 0, edx = 0;
        __asm__ volatile("cpuid" : "+a"(eax), "=b"(ebx), "=c"(ecx), "=d"(edx) : "c"(0));
        // The CPUID bit does not tell whether the system saves the wide registers; the AVX test
        // covers that.
        r.f16c = r.avx && (ecx & (1u << 29)) != 0;
        r.avx2 = r.avx && __builtin_cpu_supports("avx2");
        return r;
    }();
    return f;
}

namespace detail {

__attribute__((target("avx,f16c"))) size_t floatsToHalfsF16C(const float* src, uint16_t* dst, size_t count) {
    const size_t n = count & ~size_t(7);
    for (size_t i = 0; i < n; i += 8) {
        const __m256 v = _mm256_loadu_ps(src + i);
        const __m128i h = _mm256_cvtps_ph(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), h);
    }
    return n;
}

void floatsToHalfsScalar(const float* src, uint16_t* dst, size_t count) {
    for (size_t i = 0; i < count; ++i) dst[i] = floatToHalf(src[i]);
}

}  // namespace detail

void floatsToHalfs(const float* src, uint16_t* dst, size_t count) {
    size_t done = 0;
    if (useF16c()) done = detail::floatsToHalfsF16C(src, dst, count);
    detail::floatsToHalfsScalar(src + done, dst + done, count - done);
}

void halfsToFloats(const uint16_t* src, float* dst, size_t count) {
    for (size_t i = 0; i < count; ++i) dst[i] = halfToFloat(src[i]);
}

}  // namespace kevo
