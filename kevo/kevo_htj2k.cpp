/*
 * Packs a tile of one to four half or float channels into a reversible HTJ2K codestream behind a
 * small header, and unpacks it again. Encoding maps pixels through a logarithmic curve to integers
 * within +-32767, subtracts the prediction's integers if there is one, and feeds OpenJPH line by
 * line; decoding runs the same path backwards. The loss comes from the quantisation and the
 * clamps, since the wavelet coding is reversible. The pixel mapping exists as a plain per-pixel
 * form and a blockwise vector form that must give identical integers and pixels; a per-thread
 * switch picks one. Working buffers and the inverse-curve table are also kept per thread.
 */
#include "kevo/kevo_htj2k.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include <immintrin.h>

#include <openjph/ojph_arch.h>
#include <openjph/ojph_file.h>
#include <openjph/ojph_mem.h>
#include <openjph/ojph_params.h>
#include <openjph/ojph_codestream.h>
#include <openjph/ojph_message.h>

#include "kevo/kevo_half.h"
#include "kevo/kevo_openjph_guard.h"
#include "kevo/kevo_scratch.h"
#include "kevo/kevo_wavelet.h"

namespace kevo {

namespace {

bool traceOn() {
    // Being set is enough here: an empty KEVO_TRACE also turns tracing on, unlike KEVO_NO_SIMD,
    // which must be non-empty. The answer is fixed at the first call.
    static const bool on = std::getenv("KEVO_TRACE") != nullptr;
    return on;
}

// Formats the message into a fixed buffer, cutting it at 511 characters, and throws. The exception
// unwinds out of the library into the catch-all blocks around the encoder and the decoder, which
// turn it into a failure result.
class QuietError : public ojph::message_error {
public:
    void operator()(int code, const char* file, int line, const char* fmt, ...) override {
        char msg[512];
        va_list ap;
        va_start(ap, fmt);
        std::vsnprintf(msg, sizeof msg, fmt, ap);
        va_end(ap);
        if (traceOn()) std::fprintf(stderr, "[openjph] error %d at %s:%d: %s\n", code, file ? file : "?", line, msg);
        throw std::runtime_error(msg);
    }
};
class QuietWarning : public ojph::message_warning {
public:
    void operator()(int, const char*, int, const char*, ...) override {}
};
class QuietInfo : public ojph::message_info {
public:
    void operator()(int, const char*, int, const char*, ...) override {}
};

struct Curve {
    float eps = 0.002f;
    bool active = false;
    uint8_t lo = 0, hi = 0;
    double e0 = double(0.002f), W0 = 0, W1 = 0, V = 0, V1 = 1, C = 0, Z = 0, I = 0;

    // Needs l < h, or the division for V has a zero divisor; both callers check this, and that
    // epsilon exceeds 0.002. With epsilon 0.004, l = 64 and h = 128, W0 = 0.001, W1 = 0.002, V =
    // 2, V1 = 3, C = 0, Z = log2(1.5) = 0.585 and I = 0.585 + log2(2) / 3 = 0.918.
    void build(float epsilon, uint8_t l, uint8_t h) {
        eps = epsilon;
        lo = l;
        hi = h;
        active = true;
        const double e = double(epsilon);
        W0 = double(l) * e / 256.0;
        W1 = double(h) * e / 256.0;
        V = (e - e0) / (W1 - W0);
        V1 = V + 1.0;
        C = e0 - V * W0;
        Z = std::log2(W0 / e0 + 1.0);
        I = Z + std::log2((W1 + e) / (W0 + e0)) / V1;
    }

    float f(float a) const {
        if (!active) return std::log2(a / eps + 1.f);
        const double x = a, e = eps;
        double r;
        if (x <= W0)
            r = std::log2(x / e0 + 1.0);
        else if (x <= W1)
            r = std::log2((x * V1 + C) / (W0 + e0)) / V1 + Z;
        else
            r = std::log2((x + e) / (W1 + e)) + I;
        return float(r);
    }
    // The offset that f uses at magnitude a. Chroma is divided by a + localEps(a) when encoding
    // and multiplied by it when decoding, so this must agree with the pieces of f. With the
    // numbers given at build, a = 0.0015 yields 0.0005 * 2 + 0.002 = 0.003.
    double localEps(float a) const {
        if (!active) return eps;
        if (a <= W0) return e0;
        if (a <= W1) return (double(a) - W0) * V + e0;
        return eps;
    }
    float g(float b) const {
        if (!active) {
            const float r = (std::exp2(b) - 1.f) * eps;
            return r > 0 ? r : 0.f;
        }
        const double x = b, e = eps;
        double r;
        if (x <= Z)
            r = (std::exp2(x) - 1.0) * e0;
        else if (x <= I)
            r = (std::exp2((x - Z) * V1) * (W0 + e0) - C) / V1;
        else
            r = std::exp2(x - I) * (e + W1) - e;
        // Rounding can leave a tiny negative result near zero; the magnitude is held at 0 because
        // callers apply the sign themselves.
        return r > 0 ? float(r) : 0.f;
    }
};

struct Settings {
    uint32_t w, h, c, es;
    float eps, step;
    uint32_t levels;
    bool ycocg;
    Curve curve;
    // Quantiser step of channel k. Under YCoCg the two chroma channels get half the luma step and
    // the fourth channel an eighth: with step 0.02 that is 0.01 and 0.0025. Encoder and decoder
    // both derive the steps here, and the header stores just the base step.
    float channelStep(uint32_t k) const {
        if (!ycocg || k == 0) return step;
        if (k == 3) return step * 0.125f;
        return step * 0.5f;
    }
};

float readSample(const uint8_t* p, uint32_t es) {
    float v;
    if (es == 2) {
        uint16_t hb;
        std::memcpy(&hb, p, 2);
        v = halfToFloat(hb);
    } else {
        std::memcpy(&v, p, 4);
    }
    // An infinity or NaN would spread through the colour transform and has no usable integer, so
    // it becomes 0. readSamples applies the same rule to whole runs.
    return std::isfinite(v) ? v : 0.f;
}

// Pixels -> quantised integers, one plane per channel.
void toIntegersDirect(const Settings& s, const uint8_t* src, std::vector<int32_t>& q, std::vector<float>& tmp) {
    const size_t px = size_t(s.w) * s.h;
    q.resize(px * s.c);
    tmp.resize(px * s.c);
    for (size_t i = 0; i < px; ++i) {
        float v[4] = {0, 0, 0, 0};
        for (uint32_t k = 0; k < s.c; ++k) v[k] = readSample(src + (i * s.c + k) * s.es, s.es);
        if (s.ycocg) {
            float y, co, cg;
            rgbToYCoCg(v[0], v[1], v[2], y, co, cg);
            const float ay = std::fabs(y);
            // The sum is taken in double and then narrowed to float before the division. The
            // vector paths repeat exactly this narrowing; summing in float could change the last
            // bit and with it a quantised integer.
            const float norm = 1.f / float(double(ay) + s.curve.localEps(ay));
            v[1] = co * norm;
            v[2] = cg * norm;
            const float fy = s.curve.f(ay);
            // The curve works on magnitudes, so the sign is carried around it. Under YCoCg just Y
            // passes through the curve: chroma was scaled by the luma above, and a fourth channel
            // stays linear.
            v[0] = y < 0 ? -fy : fy;
        } else {
            for (uint32_t k = 0; k < s.c; ++k) {
                const float fa = s.curve.f(std::fabs(v[k]));
                v[k] = v[k] < 0 ? -fa : fa;
            }
        }
        for (uint32_t k = 0; k < s.c; ++k) tmp[k * px + i] = v[k];
    }
    for (uint32_t k = 0; k < s.c; ++k) {
        const float inv = 1.f / s.channelStep(k);
        for (size_t i = 0; i < px; ++i) {
            const float r = std::round(tmp[k * px + i] * inv);
            // The range is symmetric on purpose: leaving out -32768 means a magnitude fits the
            // 32768-entry inverse table and a value can be negated within 16 bits.
            q[k * px + i] = int32_t(std::clamp(r, -32767.f, 32767.f));
        }
    }
}

// Quantised integers -> pixels in the tile's layout.
void fromIntegersDirect(const Settings& s, uint32_t w, uint32_t h, const int32_t* q, uint8_t* dst) {
    const size_t px = size_t(w) * h;
    for (size_t i = 0; i < px; ++i) {
        float v[4];
        for (uint32_t k = 0; k < s.c; ++k) v[k] = float(q[k * px + i]) * s.channelStep(k);
        if (s.ycocg) {
            const float ay = s.curve.g(std::fabs(v[0]));
            const float Y = v[0] < 0 ? -ay : ay;
            // The chroma scale comes from the decoded luma, the one value the decoder has. It
            // therefore differs slightly from the encoder's scale whenever Y was rounded.
            const float scale = float(s.curve.localEps(ay) + double(ay));
            const float co = v[1] * scale, cg = v[2] * scale;
            ycocgToRgb(Y, co, cg, v[0], v[1], v[2]);
        } else {
            for (uint32_t k = 0; k < s.c; ++k) {
                const float m = s.curve.g(std::fabs(v[k]));
                v[k] = v[k] < 0 ? -m : m;
            }
        }
        for (uint32_t k = 0; k < s.c; ++k) {
            uint8_t* o = dst + (i * s.c + k) * s.es;
            if (s.es == 2) {
                const uint16_t hb = floatToHalf(v[k]);
                std::memcpy(o, &hb, 2);
            } else {
                std::memcpy(o, &v[k], 4);
            }
        }
    }
}

// Round half away from zero and clamp to the 16-bit range, as
// int32_t(clamp(round(r), -32767, 32767)) does, without the library call.
inline int32_t quantise(float r) {
    if (r >= 32767.f) return 32767;
    if (r <= -32767.f) return -32767;
    if (r != r) return int32_t(std::clamp(std::round(r), -32767.f, 32767.f));
    int32_t t = int32_t(r);
    // 2.5 gives t = 2 and d = 0.5, so 3; -2.5 gives -3. Adding 0.5 before truncating would not do:
    // 0.49999997f + 0.5f rounds to 1.0f, so a value below one half would come out as 1.
    const float d = r - float(t);  // exact: the fraction of r
    if (d >= 0.5f)
        ++t;
    else if (d <= -0.5f)
        --t;
    return t;
}

// Four values times a reciprocal at once; a block holding a NaN takes the scalar rule.
inline void quantise4(const float* r, float inv, int32_t* o) {
    const __m128 v = _mm_mul_ps(_mm_loadu_ps(r), _mm_set1_ps(inv));
    if (_mm_movemask_ps(_mm_cmpunord_ps(v, v)) != 0) {
        alignas(16) float t[4];
        _mm_store_ps(t, v);
        for (int i = 0; i < 4; ++i) o[i] = quantise(t[i]);
        return;
    }
    // Clamping comes before the conversion because an out-of-range float converts to the value
    // 0x80000000. The limits are whole numbers, so a clamped lane has no fraction and is not moved
    // by the rounding below.
    const __m128 c = _mm_min_ps(_mm_max_ps(v, _mm_set1_ps(-32767.f)), _mm_set1_ps(32767.f));
    __m128i t = _mm_cvttps_epi32(c);
    const __m128 d = _mm_sub_ps(c, _mm_cvtepi32_ps(t));
    // A true comparison is a lane of all ones, which is -1 as an integer. Subtracting it therefore
    // adds one where the fraction is >= 0.5, and adding it in the next step takes one away where
    // the fraction is <= -0.5.
    t = _mm_sub_epi32(t, _mm_castps_si128(_mm_cmpge_ps(d, _mm_set1_ps(0.5f))));
    t = _mm_add_epi32(t, _mm_castps_si128(_mm_cmple_ps(d, _mm_set1_ps(-0.5f))));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), t);
}

void quantiseRun(const float* d, float inv, size_t n, int32_t* o) {
    size_t i = 0;
    for (; i + 4 <= n; i += 4) quantise4(d + i, inv, o + i);
    // The last one to three values form the same product and follow the same rounding, so a result
    // does not depend on where its sample falls in the run.
    for (; i < n; ++i) o[i] = quantise(d[i] * inv);
}

inline float halfAt(const uint8_t* p) {
    uint16_t h;
    std::memcpy(&h, p, 2);
    return halfToFloat(h);
}

// Reads straight from the (possibly unaligned) source bytes.
__attribute__((target("avx,f16c"))) void halfsToFloatsF16C(const uint8_t* src, float* dst, size_t n) {
    size_t i = 0;
    // The instruction makes a signalling NaN quiet while halfToFloat keeps its bits. That
    // difference does not get out, because readSamples, the caller, replaces NaNs with 0.
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_ps(dst + i, _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * i))));
    for (; i < n; ++i) dst[i] = halfAt(src + 2 * i);
}

// Floats to halves; a block holding a NaN is narrowed one by one, so the NaN
// bits stay those of floatToHalf.
__attribute__((target("avx,f16c"))) void floatsToHalfsExactF16C(const float* src, uint8_t* dst, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 v = _mm256_loadu_ps(src + i);
        // For the NaN 0x7FC00000 the instruction gives 0x7E00 while floatToHalf gives 0x7E01.
        // Without this detour the output bytes would depend on the CPU and on the position in the
        // run.
        if (_mm256_movemask_ps(_mm256_cmp_ps(v, v, _CMP_UNORD_Q)) != 0) {
            for (size_t k = i; k < i + 8; ++k) {
                const uint16_t h = floatToHalf(src[k]);
                std::memcpy(dst + 2 * k, &h, 2);
            }
            continue;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i),
                         _mm256_cvtps_ph(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
    }
    for (; i < n; ++i) {
        const uint16_t h = floatToHalf(src[i]);
        std::memcpy(dst + 2 * i, &h, 2);
    }
}

// Samples of a run of pixels as floats, a non-finite sample as 0.
void readSamples(const uint8_t* src, uint32_t es, size_t n, float* out) {
    if (es == 2) {
        if (useF16c())
            halfsToFloatsF16C(src, out, n);
        else
            for (size_t i = 0; i < n; ++i) out[i] = halfAt(src + 2 * i);
    } else {
        std::memcpy(out, src, n * 4);
    }
    const __m128i expMask = _mm_set1_epi32(0x7F800000);
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 v = _mm_loadu_ps(out + i);
        const __m128i e = _mm_and_si128(_mm_castps_si128(v), expMask);
        // An exponent field of all ones marks infinity or NaN. The comparison gives a full mask
        // for such lanes, and and-not clears them to +0 while finite lanes pass through untouched.
        // The scalar tail tests the same bits.
        _mm_storeu_ps(out + i, _mm_andnot_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(e, expMask)), v));
    }
    for (; i < n; ++i) {
        uint32_t b;
        std::memcpy(&b, &out[i], 4);
        if ((b & 0x7F800000u) == 0x7F800000u) out[i] = 0.f;
    }
}

// Pixels handled per block. Keep it a multiple of eight: the planes of the two-dimensional stack
// arrays follow one another at this stride, and the 32-byte aligned loads and stores need each
// plane to start on such a boundary.
constexpr size_t kBlockPixels = 256;

}  // namespace
}  // namespace kevo

// The C library's four- and eight-lane log2f (a few units in the last place from log2f).
extern "C" __m128 _ZGVbN4v_log2f(__m128);
// These symbols follow the x86 vector function naming of glibc's libmvec, so the program must link
// with that library. This one needs AVX2 and is called from quantiseLog2Avx2, which
// toIntegersRange selects after the run-time check.
extern "C" __attribute__((target("avx2"))) __m256 _ZGVdN8v_log2f(__m256);

namespace kevo {
namespace {

// o[i] = quantise((sign[i] < 0 ? -1 : 1) * log2f(arg[i]) * inv) for arg >= 1. The four-lane
// logarithm decides where the product lies well clear of a rounding boundary, so log2f's last
// bits cannot move the result; elsewhere log2f itself is called.
void quantiseLog2(const float* arg, const float* sign, float inv, size_t n, int32_t* o) {
    size_t i = 0;
    const __m128 vinv = _mm_set1_ps(inv), half = _mm_set1_ps(0.5f), zero = _mm_setzero_ps();
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    for (; i + 4 <= n; i += 4) {
        const __m128 x = _mm_loadu_ps(arg + i);
        const __m128 sc = _mm_mul_ps(_ZGVbN4v_log2f(x), vinv);
        // The clamp keeps the conversion in range. It does not change a lane that is accepted
        // later, because ok demands 0 <= sc < 32766 on the unclamped value.
        const __m128i t = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(sc, zero), _mm_set1_ps(32766.f)));
        const __m128 frac = _mm_sub_ps(sc, _mm_cvtepi32_ps(t));
        const __m128 dist = _mm_and_ps(_mm_sub_ps(frac, half), absMask);
        // The allowed error grows with the value: at sc = 100 the margin is about 0.00076. A
        // product of 100.25 lies 0.25 from the rounding boundary and is accepted as 100; 100.4999
        // lies only 0.0001 away and is computed again with log2f.
        const __m128 margin = _mm_add_ps(_mm_mul_ps(sc, _mm_set1_ps(0x1p-17f)), _mm_set1_ps(0x1p-20f));
        // A lane that fails one of these tests goes to the scalar code, including a NaN, for which
        // each ordered comparison is false. Products of 32766 and more go there too, so the clamp
        // to 32767 is done by quantise itself.
        const __m128 ok = _mm_and_ps(_mm_and_ps(_mm_cmplt_ps(x, _mm_set1_ps(1e30f)), _mm_cmplt_ps(sc, _mm_set1_ps(32766.f))),
                                     _mm_and_ps(_mm_cmpge_ps(sc, zero), _mm_cmpge_ps(dist, margin)));
        __m128i q = _mm_sub_epi32(t, _mm_castps_si128(_mm_cmpgt_ps(frac, half)));
        const __m128i neg = _mm_castps_si128(_mm_cmplt_ps(_mm_loadu_ps(sign + i), zero));
        // Negation without a branch: neg is -1 for a negative sign value, and (q ^ -1) + 1 equals
        // -q. For neg = 0 both operations leave q alone. A sign of -0.0 does not count as
        // negative, as in the scalar code.
        q = _mm_sub_epi32(_mm_xor_si128(q, neg), neg);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), q);
        const int good = _mm_movemask_ps(ok);
        // The unaccepted lanes were already stored with a provisional value, so the exact result
        // must be written after the store above.
        if (good != 0xF)
            for (int k = 0; k < 4; ++k)
                if (!(good & (1 << k))) {
                    const int32_t e = quantise(std::log2(arg[i + k]) * inv);
                    o[i + k] = sign[i + k] < 0 ? -e : e;
                }
    }
    for (; i < n; ++i) {
        const int32_t e = quantise(std::log2(arg[i]) * inv);
        o[i] = sign[i] < 0 ? -e : e;
    }
}

// quantiseLog2 eight lanes at a time, the same decisions lane by lane; the rest as there.
__attribute__((target("avx2"))) void quantiseLog2Avx2(const float* arg, const float* sign, float inv, size_t n,
                                                      int32_t* o) {
    size_t i = 0;
    const __m256 vinv = _mm256_set1_ps(inv), half = _mm256_set1_ps(0.5f), zero = _mm256_setzero_ps();
    const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    for (; i + 8 <= n; i += 8) {
        const __m256 x = _mm256_loadu_ps(arg + i);
        const __m256 sc = _mm256_mul_ps(_ZGVdN8v_log2f(x), vinv);
        const __m256i t = _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(sc, zero), _mm256_set1_ps(32766.f)));
        const __m256 frac = _mm256_sub_ps(sc, _mm256_cvtepi32_ps(t));
        const __m256 dist = _mm256_and_ps(_mm256_sub_ps(frac, half), absMask);
        const __m256 margin = _mm256_add_ps(_mm256_mul_ps(sc, _mm256_set1_ps(0x1p-17f)), _mm256_set1_ps(0x1p-20f));
        const __m256 ok = _mm256_and_ps(
            _mm256_and_ps(_mm256_cmp_ps(x, _mm256_set1_ps(1e30f), _CMP_LT_OQ),
                          _mm256_cmp_ps(sc, _mm256_set1_ps(32766.f), _CMP_LT_OQ)),
            _mm256_and_ps(_mm256_cmp_ps(sc, zero, _CMP_GE_OQ), _mm256_cmp_ps(dist, margin, _CMP_GE_OQ)));
        __m256i q = _mm256_sub_epi32(t, _mm256_castps_si256(_mm256_cmp_ps(frac, half, _CMP_GT_OQ)));
        const __m256i neg = _mm256_castps_si256(_mm256_cmp_ps(_mm256_loadu_ps(sign + i), zero, _CMP_LT_OQ));
        q = _mm256_sub_epi32(_mm256_xor_si256(q, neg), neg);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + i), q);
        const int good = _mm256_movemask_ps(ok);
        if (good != 0xFF)
            for (int k = 0; k < 8; ++k)
                if (!(good & (1 << k))) {
                    const int32_t e = quantise(std::log2(arg[i + k]) * inv);
                    o[i + k] = sign[i + k] < 0 ? -e : e;
                }
    }
    // Up to seven values remain. The four-lane version takes four of them if it can and finishes
    // the rest with log2f.
    if (i < n) quantiseLog2(arg + i, sign + i, inv, n - i, o + i);
}

// quantiseRun eight at a time (quantise4's steps); a block holding a NaN takes the scalar rule.
__attribute__((target("avx2"))) void quantiseRunAvx2(const float* d, float inv, size_t n, int32_t* o) {
    size_t i = 0;
    const __m256 vinv = _mm256_set1_ps(inv);
    for (; i + 8 <= n; i += 8) {
        const __m256 v = _mm256_mul_ps(_mm256_loadu_ps(d + i), vinv);
        if (_mm256_movemask_ps(_mm256_cmp_ps(v, v, _CMP_UNORD_Q)) != 0) {
            alignas(32) float t[8];
            _mm256_store_ps(t, v);
            for (int k = 0; k < 8; ++k) o[i + k] = quantise(t[k]);
            continue;
        }
        const __m256 c = _mm256_min_ps(_mm256_max_ps(v, _mm256_set1_ps(-32767.f)), _mm256_set1_ps(32767.f));
        __m256i t = _mm256_cvttps_epi32(c);
        const __m256 f = _mm256_sub_ps(c, _mm256_cvtepi32_ps(t));
        t = _mm256_sub_epi32(t, _mm256_castps_si256(_mm256_cmp_ps(f, _mm256_set1_ps(0.5f), _CMP_GE_OQ)));
        t = _mm256_add_epi32(t, _mm256_castps_si256(_mm256_cmp_ps(f, _mm256_set1_ps(-0.5f), _CMP_LE_OQ)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + i), t);
    }
    if (i < n) quantiseRun(d + i, inv, n - i, o + i);
}

// The plain-curve YCoCg step of toIntegersRange for eight pixels at a time (its four-lane
// loop's operations, in order); returns the pixels done.
__attribute__((target("avx2"))) size_t ycocgDomainAvx2(float (*pl)[kBlockPixels], float (*dom)[kBlockPixels],
                                                       float* arg, size_t n, float eps) {
    const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const __m256 vEps = _mm256_set1_ps(eps), one = _mm256_set1_ps(1.f);
    const __m256d vEpsD = _mm256_set1_pd(double(eps));
    const __m256 q25 = _mm256_set1_ps(0.25f), q50 = _mm256_set1_ps(0.5f);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        // Additions and multiplications must stay in this order. Floating-point addition is not
        // associative, so regrouping the sums could change a last bit and break the equality with
        // the four-lane and scalar paths.
        const __m256 r = _mm256_load_ps(pl[0] + i), g = _mm256_load_ps(pl[1] + i), b = _mm256_load_ps(pl[2] + i);
        const __m256 y = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(q25, r), _mm256_mul_ps(q50, g)), _mm256_mul_ps(q25, b));
        const __m256 co = _mm256_sub_ps(_mm256_mul_ps(q50, r), _mm256_mul_ps(q50, b));
        const __m256 cg = _mm256_sub_ps(_mm256_sub_ps(_mm256_mul_ps(q50, g), _mm256_mul_ps(q25, r)), _mm256_mul_ps(q25, b));
        const __m256 ay = _mm256_and_ps(y, absMask);
        // double(ay) + eps, narrowed back to float
        const __m128 lo = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(ay)), vEpsD));
        const __m128 hi = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(ay, 1)), vEpsD));
        const __m256 norm = _mm256_div_ps(one, _mm256_set_m128(hi, lo));
        _mm256_store_ps(dom[1] + i, _mm256_mul_ps(co, norm));
        _mm256_store_ps(dom[2] + i, _mm256_mul_ps(cg, norm));
        // dom[0] receives the raw Y, not its logarithm. The caller hands it to the log quantiser
        // for its sign, while arg carries |Y| / eps + 1, which is at least 1 as that quantiser
        // requires.
        _mm256_store_ps(dom[0] + i, y);
        _mm256_store_ps(arg + i, _mm256_add_ps(_mm256_div_ps(ay, vEps), one));
    }
    // n is the caller's count rounded down to four, so up to four pixels may be left for the
    // four-lane loop.
    return i;
}

// Four pixels of c interleaved channels -> one register per channel (shuffles only).
inline void deinterleave4(const float* p, uint32_t c, __m128* o) {
    if (c == 3) {
        // The three registers hold r0 g0 b0 r1, g1 b1 r2 g2 and b2 r3 g3 b3. For red, the inner
        // shuffles build r0 r0 r1 r1 and r2 r2 r3 r3, and the outer one takes lanes 0 and 2 of
        // both, giving r0 r1 r2 r3. Exactly twelve floats are read, so nothing past the fourth
        // pixel is touched.
        const __m128 a = _mm_loadu_ps(p), b = _mm_loadu_ps(p + 4), d = _mm_loadu_ps(p + 8);
        o[0] = _mm_shuffle_ps(_mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 3, 0, 0)), _mm_shuffle_ps(b, d, _MM_SHUFFLE(1, 1, 2, 2)),
                              _MM_SHUFFLE(2, 0, 2, 0));
        o[1] = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 1, 1)), _mm_shuffle_ps(b, d, _MM_SHUFFLE(2, 2, 3, 3)),
                              _MM_SHUFFLE(2, 0, 2, 0));
        o[2] = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 1, 2, 2)), _mm_shuffle_ps(d, d, _MM_SHUFFLE(3, 3, 0, 0)),
                              _MM_SHUFFLE(2, 0, 2, 0));
    } else if (c == 4) {
        o[0] = _mm_loadu_ps(p);
        o[1] = _mm_loadu_ps(p + 4);
        o[2] = _mm_loadu_ps(p + 8);
        o[3] = _mm_loadu_ps(p + 12);
        _MM_TRANSPOSE4_PS(o[0], o[1], o[2], o[3]);
    } else if (c == 2) {
        const __m128 a = _mm_loadu_ps(p), b = _mm_loadu_ps(p + 4);
        o[0] = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        o[1] = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
    } else {
        o[0] = _mm_loadu_ps(p);
    }
}

// double(a) + e, rounded back to float, four lanes at once.
inline __m128 addWideThenNarrow(__m128 a, __m128d e) {
    const __m128 lo = _mm_cvtpd_ps(_mm_add_pd(_mm_cvtps_pd(a), e));
    // movehl brings the upper two floats down, since the widening conversion reads just the lower
    // two lanes. Each half is rounded to float once, after the double sum, as in the scalar
    // expression.
    const __m128 hi = _mm_cvtpd_ps(_mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(a, a)), e));
    return _mm_movelh_ps(lo, hi);
}

// `px` pixels -> quantised integers, channel k at q + k * planeStride (equal to toIntegersDirect;
// every pixel stands alone, so a row or a whole tile gives the same values).
void toIntegersRange(const Settings& s, const uint8_t* src, size_t px, int32_t* q, size_t planeStride) {
    const uint32_t c = s.c;
    const bool plain = !s.curve.active;  // the plain log curve takes the vector path
    const float eps = s.curve.eps;
    // Room for the four-channel case. With fewer channels the samples are still packed tightly at
    // c per pixel, so part of the array stays unused.
    alignas(32) float in[kBlockPixels * 4];
    alignas(32) float pl[4][kBlockPixels];   // the block's samples, one plane per channel
    alignas(32) float dom[4][kBlockPixels];  // domain values
    alignas(32) float arg[kBlockPixels];     // log2 arguments
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 vEps = _mm_set1_ps(eps), one = _mm_set1_ps(1.f);
    const __m128d vEpsD = _mm_set1_pd(double(eps));
    const bool avx2 = useAvx2();
    // useAvx2 is also false when SIMD is disabled by environment. The choice affects speed alone:
    // both members of each pair are built to return the same integers.
    auto run = avx2 ? quantiseRunAvx2 : quantiseRun;
    auto runLog2 = avx2 ? quantiseLog2Avx2 : quantiseLog2;
    for (size_t b0 = 0; b0 < px; b0 += kBlockPixels) {
        const size_t n = std::min(kBlockPixels, px - b0);
        // Just the last block can have a count that is not a multiple of four, because
        // kBlockPixels is one. For 258 pixels the blocks have 256 and 2, and those last two pixels
        // take the scalar loops.
        const size_t n4 = n & ~size_t(3);
        readSamples(src + b0 * c * s.es, s.es, n * c, in);
        // The vector loops below read four pixels straight from `in`; the rest read planes.
        const size_t from = plain ? n4 : 0;
        for (size_t i = from; i < n; ++i)
            for (uint32_t k = 0; k < c; ++k) pl[k][i] = in[i * c + k];
        if (plain)
            for (size_t i = 0; i < n4; i += 4) {
                __m128 v[4];
                deinterleave4(in + i * c, c, v);
                for (uint32_t k = 0; k < c; ++k) _mm_store_ps(pl[k] + i, v[k]);
            }
        if (s.ycocg) {
            size_t i = 0;
            if (plain && avx2) i = ycocgDomainAvx2(pl, dom, arg, n4, eps);
            if (plain)
                for (; i < n4; i += 4) {
                    const __m128 r = _mm_load_ps(pl[0] + i), g = _mm_load_ps(pl[1] + i), b = _mm_load_ps(pl[2] + i);
                    const __m128 q25 = _mm_set1_ps(0.25f), q50 = _mm_set1_ps(0.5f);
                    const __m128 y = _mm_add_ps(_mm_add_ps(_mm_mul_ps(q25, r), _mm_mul_ps(q50, g)), _mm_mul_ps(q25, b));
                    const __m128 co = _mm_sub_ps(_mm_mul_ps(q50, r), _mm_mul_ps(q50, b));
                    const __m128 cg = _mm_sub_ps(_mm_sub_ps(_mm_mul_ps(q50, g), _mm_mul_ps(q25, r)), _mm_mul_ps(q25, b));
                    const __m128 ay = _mm_and_ps(y, absMask);
                    const __m128 norm = _mm_div_ps(one, addWideThenNarrow(ay, vEpsD));
                    _mm_store_ps(dom[1] + i, _mm_mul_ps(co, norm));
                    _mm_store_ps(dom[2] + i, _mm_mul_ps(cg, norm));
                    _mm_store_ps(dom[0] + i, y);
                    _mm_store_ps(arg + i, _mm_add_ps(_mm_div_ps(ay, vEps), one));
                }
            // Does the pixels the vector loops left over, or the whole block when the fade curve
            // is active: i is still 0 then, as those loops handle the plain curve alone. For a
            // plain curve it fills dom[0] and arg in the same form as the vector loops, because
            // one call quantises both parts together.
            for (; i < n; ++i) {
                float y, co, cg;
                rgbToYCoCg(pl[0][i], pl[1][i], pl[2][i], y, co, cg);
                const float ay = std::fabs(y);
                const float norm = 1.f / float(double(ay) + s.curve.localEps(ay));
                dom[1][i] = co * norm;
                dom[2][i] = cg * norm;
                if (plain) {
                    dom[0][i] = y;
                    arg[i] = ay / eps + 1.f;
                } else {
                    const float fy = s.curve.f(ay);
                    dom[0][i] = y < 0 ? -fy : fy;
                }
            }
            // The fourth channel bypasses the curve and goes linearly to the quantiser.
            if (c == 4) std::memcpy(dom[3], pl[3], n * 4);
        } else {
            for (uint32_t k = 0; k < c; ++k) {
                const float* x = pl[k];
                if (plain) {
                    size_t i = 0;
                    for (; i < n4; i += 4)
                        _mm_store_ps(arg + i, _mm_add_ps(_mm_div_ps(_mm_and_ps(_mm_load_ps(x + i), absMask), vEps), one));
                    for (; i < n; ++i) arg[i] = std::fabs(x[i]) / eps + 1.f;
                    // With the plain curve and no YCoCg the channel is finished here. x supplies
                    // the signs and arg is overwritten by the next channel, so this call cannot be
                    // postponed to the final loop.
                    runLog2(arg, x, 1.f / s.channelStep(k), n, q + k * planeStride + b0);
                } else {
                    for (size_t i = 0; i < n; ++i) {
                        const float fa = s.curve.f(std::fabs(x[i]));
                        dom[k][i] = x[i] < 0 ? -fa : fa;
                    }
                }
            }
        }
        // Quantises what is still pending. A plain curve without YCoCg matches no branch, as its
        // integers were written above. Chroma and the fourth channel hold domain values and go to
        // run; plain luma still needs its logarithm and goes to runLog2.
        for (uint32_t k = 0; k < c; ++k) {
            int32_t* o = q + k * planeStride + b0;
            if (!plain)
                run(dom[k], 1.f / s.channelStep(k), n, o);
            else if (s.ycocg && k == 0)
                runLog2(arg, dom[0], 1.f / s.channelStep(0), n, o);  // dom[0] holds Y for its sign
            else if (s.ycocg)
                run(dom[k], 1.f / s.channelStep(k), n, o);
        }
    }
}

// The YCoCg inverse of eight pixels from position i: the same operations in the same order as
// the scalar path, so the same floats.
__attribute__((target("avx2"), always_inline)) inline void ycocgLanesAvx2(const int32_t* q0, const int32_t* q1,
                                                                          const int32_t* q2, size_t i,
                                                                          const float* mag, const float* scl,
                                                                          __m256 vc, __m256& r, __m256& g,
                                                                          __m256& b) {
    const __m256i top = _mm256_set1_epi32(32767), zero = _mm256_setzero_si256();
    const __m256 sign = _mm256_castsi256_ps(_mm256_set1_epi32(int32_t(0x80000000u)));
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q0 + i));
    // |y| as unsigned, so -2^31 lands on the last entry as in the scalar index
    const __m256i idx = _mm256_min_epu32(_mm256_abs_epi32(y), top);
    // Looks up the curve's inverse and the chroma scale by luma magnitude, which avoids an
    // exponential per pixel. Both tables need 32768 entries, as the index reaches 32767.
    const __m256 ay = _mm256_i32gather_ps(mag, idx, 4);
    const __m256 sc = _mm256_i32gather_ps(scl, idx, 4);
    // Flips the sign bit where y is negative. y = 0 is not below zero and stays +0, the same as
    // the scalar choice between -ay and ay.
    const __m256 Y = _mm256_xor_ps(ay, _mm256_and_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(zero, y)), sign));
    const __m256 co = _mm256_mul_ps(
        _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(q1 + i))), vc), sc);
    const __m256 cg = _mm256_mul_ps(
        _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(q2 + i))), vc), sc);
    // Undoes the forward transform: Y - cg is (r + b) / 2, and adding or subtracting co, which is
    // (r - b) / 2, gives r or b. Y + cg gives g.
    const __m256 t = _mm256_sub_ps(Y, cg);
    r = _mm256_add_ps(co, t);
    g = _mm256_add_ps(cg, Y);
    b = _mm256_sub_ps(t, co);
}

// Eight pixels at a time of the YCoCg inverse below: the same operations in the same order,
// so the same floats; returns how many pixels it did (a multiple of eight).
__attribute__((target("avx2"))) size_t ycocgToPixelsAvx2(const int32_t* q0, const int32_t* q1, const int32_t* q2,
                                                         const int32_t* q3, size_t n, const float* mag,
                                                         const float* scl, float chroma, float alpha, uint32_t c,
                                                         float* out) {
    const __m256 vc = _mm256_set1_ps(chroma), va = _mm256_set1_ps(alpha);
    size_t i = 0;
    alignas(32) float r[8], g[8], b[8], a[8];
    for (; i + 8 <= n; i += 8) {
        __m256 vr, vg, vb;
        ycocgLanesAvx2(q0, q1, q2, i, mag, scl, vc, vr, vg, vb);
        _mm256_store_ps(r, vr);
        _mm256_store_ps(g, vg);
        _mm256_store_ps(b, vb);
        float* o = out + i * c;
        // q3 is a null pointer for three channels, so it may be read just inside this branch. The
        // fourth channel is linear: the integer times its step, with no table lookup.
        if (c == 4) {
            _mm256_store_ps(
                a, _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(q3 + i))), va));
            for (int k = 0; k < 8; ++k) {
                o[4 * k] = r[k];
                o[4 * k + 1] = g[k];
                o[4 * k + 2] = b[k];
                o[4 * k + 3] = a[k];
            }
        } else {
            for (int k = 0; k < 8; ++k) {
                o[3 * k] = r[k];
                o[3 * k + 1] = g[k];
                o[3 * k + 2] = b[k];
            }
        }
    }
    return i;
}

// Three-channel halves straight from the integers, eight pixels at a time: the floats of
// ycocgToPixelsAvx2, narrowed as floatsToHalfsExactF16C narrows them (a block holding a NaN
// one by one through floatToHalf), then interleaved in registers. Returns the pixels done.
__attribute__((target("avx2,f16c"))) size_t ycocgToHalfs3Avx2(const int32_t* q0, const int32_t* q1, const int32_t* q2,
                                                              size_t n, const float* mag, const float* scl,
                                                              float chroma, uint8_t* dst) {
    const __m256 vc = _mm256_set1_ps(chroma);
    // Each mask places the halves of one channel at every third slot of a 16-byte output register.
    // An index of -128 has its top bit set, which makes the byte shuffle write zero, so the three
    // shuffled channels can be merged with OR. The registers come out as r0 g0 b0 r1 g1 b1 r2 g2,
    // then b2 r3 g3 b3 r4 g4 b4 r5, then g5 b5 r6 g6 b6 r7 g7 b7.
    const __m128i m0r = _mm_setr_epi8(0, 1, -128, -128, -128, -128, 2, 3, -128, -128, -128, -128, 4, 5, -128, -128);
    const __m128i m0g = _mm_setr_epi8(-128, -128, 0, 1, -128, -128, -128, -128, 2, 3, -128, -128, -128, -128, 4, 5);
    const __m128i m0b = _mm_setr_epi8(-128, -128, -128, -128, 0, 1, -128, -128, -128, -128, 2, 3, -128, -128, -128, -128);
    const __m128i m1r = _mm_setr_epi8(-128, -128, 6, 7, -128, -128, -128, -128, 8, 9, -128, -128, -128, -128, 10, 11);
    const __m128i m1g = _mm_setr_epi8(-128, -128, -128, -128, 6, 7, -128, -128, -128, -128, 8, 9, -128, -128, -128, -128);
    const __m128i m1b = _mm_setr_epi8(4, 5, -128, -128, -128, -128, 6, 7, -128, -128, -128, -128, 8, 9, -128, -128);
    const __m128i m2r = _mm_setr_epi8(-128, -128, -128, -128, 12, 13, -128, -128, -128, -128, 14, 15, -128, -128, -128, -128);
    const __m128i m2g = _mm_setr_epi8(10, 11, -128, -128, -128, -128, 12, 13, -128, -128, -128, -128, 14, 15, -128, -128);
    const __m128i m2b = _mm_setr_epi8(-128, -128, 10, 11, -128, -128, -128, -128, 12, 13, -128, -128, -128, -128, 14, 15);
    constexpr int kRound = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256 r, g, b;
        ycocgLanesAvx2(q0, q1, q2, i, mag, scl, vc, r, g, b);
        // A pixel takes 6 bytes, so a round of eight fills exactly the 48 bytes that the three
        // stores below cover, with no write past the block.
        uint8_t* d = dst + i * 6;
        const __m256 nan = _mm256_or_ps(_mm256_or_ps(_mm256_cmp_ps(r, r, _CMP_UNORD_Q), _mm256_cmp_ps(g, g, _CMP_UNORD_Q)),
                                        _mm256_cmp_ps(b, b, _CMP_UNORD_Q));
        if (_mm256_movemask_ps(nan) != 0) {
            alignas(32) float v[3][8];
            _mm256_store_ps(v[0], r);
            _mm256_store_ps(v[1], g);
            _mm256_store_ps(v[2], b);
            for (int k = 0; k < 24; ++k) {
                // k counts samples in output order: k % 3 is the channel and k / 3 the pixel, so k
                // = 7 is green of pixel 2.
                const uint16_t hb = floatToHalf(v[k % 3][k / 3]);
                std::memcpy(d + 2 * k, &hb, 2);
            }
            continue;
        }
        const __m128i R = _mm256_cvtps_ph(r, kRound), G = _mm256_cvtps_ph(g, kRound), B = _mm256_cvtps_ph(b, kRound);
        const __m128i o0 = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(R, m0r), _mm_shuffle_epi8(G, m0g)), _mm_shuffle_epi8(B, m0b));
        const __m128i o1 = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(R, m1r), _mm_shuffle_epi8(G, m1g)), _mm_shuffle_epi8(B, m1b));
        const __m128i o2 = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(R, m2r), _mm_shuffle_epi8(G, m2g)), _mm_shuffle_epi8(B, m2b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), o0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), o1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 32), o2);
    }
    return i;
}

// Per-thread table of the inverse curve over the 32768 magnitudes a quantised
// value can have, rebuilt when the step, epsilon or curve change.
struct Htj2kPerceptualTable {
    bool valid = false;
    float step = 0, eps = 0;
    bool active = false, ycocg = false;
    uint8_t lo = 0, hi = 0;
    std::vector<float> mag;    // g(|q| x step)
    std::vector<float> scale;  // e(g) + g, the chroma scale (YCoCg only)

    void ensure(const Settings& s) {
        // The fields compared here are the inputs of the table; a new setting that changes the
        // curve must join both this test and the assignments below. ycocg belongs to it because
        // scale is left empty without YCoCg.
        if (valid && step == s.step && eps == s.curve.eps && active == s.curve.active && lo == s.curve.lo &&
            hi == s.curve.hi && ycocg == s.ycocg)
            return;
        mag.resize(32768);
        scale.resize(s.ycocg ? 32768 : 0);
        for (uint32_t a = 0; a < 32768; ++a) {
            // The base step is enough. Without YCoCg the channels share it, and with YCoCg just
            // luma is looked up. With step 0.02 and a plain eps of 0.002, entry 100 is (2^2 - 1) *
            // 0.002 = 0.006, and its scale is 0.008.
            const float m = s.curve.g(float(a) * s.step);
            mag[a] = m;
            if (s.ycocg) scale[a] = float(s.curve.localEps(m) + double(m));
        }
        step = s.step;
        eps = s.curve.eps;
        active = s.curve.active;
        lo = s.curve.lo;
        hi = s.curve.hi;
        ycocg = s.ycocg;
        valid = true;
    }
};
// One table per thread, so no lock is needed. Tiles that alternate between settings on one thread
// rebuild all 32768 entries at each change.
thread_local Htj2kPerceptualTable t_table;

// `px` pixels' quantised integers (channel k at q + k * planeStride) -> pixels in the tile's
// layout (equal to fromIntegersDirect).
void fromIntegersRange(const Settings& s, const int32_t* q, size_t planeStride, size_t px, uint8_t* dst) {
    const uint32_t c = s.c;
    // Every caller clamps to +-32767 first; the index is bounded all the same.
    auto index = [](int32_t v) { return std::min(v < 0 ? 0u - uint32_t(v) : uint32_t(v), 32767u); };
    auto& tab = t_table;
    tab.ensure(s);
    const float* mag = tab.mag.data();
    const float* scl = tab.scale.data();
    const float chroma = s.channelStep(1), alpha = s.channelStep(3);
    const bool f16 = useF16c();
    const bool avx2 = useAvx2();
    alignas(32) float out[kBlockPixels * 4];
    // In this case the vector code writes halves straight into dst and skips the float buffer.
    // Other combinations go through out and are narrowed at the end of the block.
    const bool halves3 = avx2 && f16 && s.es == 2 && c == 3;
    for (size_t b0 = 0; b0 < px; b0 += kBlockPixels) {
        const size_t n = std::min(kBlockPixels, px - b0);
        size_t done = 0;  // pixels already written to dst
        if (s.ycocg) {
            const int32_t* q0 = q + b0;
            const int32_t* q1 = q + planeStride + b0;
            const int32_t* q2 = q + 2 * planeStride + b0;
            const int32_t* q3 = c == 4 ? q + 3 * planeStride + b0 : nullptr;
            // from counts pixels already computed, done counts pixels already in dst. For a block
            // of 250 pixels with halves3 both are 248, and the last two pass through out. With
            // ycocgToPixelsAvx2 from is 248 but done stays 0, so the tail step writes the whole
            // block.
            size_t from = 0;
            if (halves3)
                from = done = ycocgToHalfs3Avx2(q0, q1, q2, n, mag, scl, chroma, dst + b0 * c * s.es);
            else if (avx2)
                from = ycocgToPixelsAvx2(q0, q1, q2, q3, n, mag, scl, chroma, alpha, c, out);
            for (size_t i = from; i < n; ++i) {
                const int32_t y = q0[i];
                const uint32_t a = index(y);
                const float ay = mag[a];
                const float Y = y < 0 ? -ay : ay;
                const float sc = scl[a];
                // The brackets matter: integer times step first, then the luma scale, in the same
                // order as the vector lanes, or the last bit may differ.
                const float co = (float(q1[i]) * chroma) * sc, cg = (float(q2[i]) * chroma) * sc;
                float* o = out + i * c;
                ycocgToRgb(Y, co, cg, o[0], o[1], o[2]);
                if (c == 4) o[3] = float(q[3 * planeStride + b0 + i]) * alpha;
            }
        } else {
            for (uint32_t k = 0; k < c; ++k) {
                const int32_t* qk = q + k * planeStride + b0;
                for (size_t i = 0; i < n; ++i) {
                    const int32_t v = qk[i];
                    const float m = mag[index(v)];
                    out[i * c + k] = v < 0 ? -m : m;
                }
            }
        }
        uint8_t* d = dst + (b0 + done) * c * s.es;
        const float* from = out + done * c;
        // Counts samples, not pixels. It is 0 when the vector path finished the block, and the
        // conversions below then do nothing.
        const size_t m = (n - done) * c;
        if (s.es == 4) {
            std::memcpy(d, from, m * 4);
        } else if (f16) {
            floatsToHalfsExactF16C(from, d, m);
        } else {
            for (size_t i = 0; i < m; ++i) {
                const uint16_t hb = floatToHalf(from[i]);
                std::memcpy(d + 2 * i, &hb, 2);
            }
        }
    }
}

// Read by compression and decompression at run time, and set per thread through
// htj2kUseDirectDomain. When true, the plain per-pixel conversions replace the blockwise ones.
thread_local bool t_directDomain = false;

// Appends the codestream to a buffer kept by the thread, so no tile allocates it anew.
class VecOutfile : public ojph::outfile_base {
public:
    // Clearing keeps the capacity for the next tile. The vector is held by reference, so it must
    // outlive this object.
    explicit VecOutfile(std::vector<uint8_t>& v) : v_(v) { v_.clear(); }
    size_t write(const void* ptr, size_t size) override {
        const auto* p = static_cast<const uint8_t*>(ptr);
        v_.insert(v_.end(), p, p + size);
        return size;
    }
    ojph::si64 tell() override { return ojph::si64(v_.size()); }

private:
    std::vector<uint8_t>& v_;
};

// Buffers that keep their capacity between tiles on one thread. q and qp hold the integers of the
// tile and of the prediction, tmp the float domain values, cs the codestream and rq the rebuilt
// integers; row, rowp and rowr are the one-row counterparts of q, qp and rq. Contents are
// overwritten from call to call, so nothing may rely on them after a call returns.
struct HtScratch {
    std::vector<int32_t> q, qp;
    std::vector<float> tmp;
    std::vector<uint8_t> cs;
    std::vector<int32_t> rq;
    // One row of every channel: the encoder transforms a tile row by row as the coder takes
    // its lines, so the integers stay in the first-level cache instead of whole-tile planes.
    // (Decoding stays plane by plane: converting rows between the coder's pulls measured slower.)
    std::vector<int32_t> row, rowp, rowr;
};
thread_local HtScratch t_ht;
// Must list each buffer of HtScratch: one that is added there but not here would keep tile data
// after a wipe. It reaches just the buffers of the thread that runs it, since t_ht is
// thread-local.
void wipeHtScratch() {
    detail::wipe(t_ht.q);
    detail::wipe(t_ht.qp);
    detail::wipe(t_ht.tmp);
    detail::wipe(t_ht.cs);
    detail::wipe(t_ht.rq);
    detail::wipe(t_ht.row);
    detail::wipe(t_ht.rowp);
    detail::wipe(t_ht.rowr);
}
// The comma expression exists to run the registration during static initialisation; the value true
// is merely what the constant needs.
const bool t_htWiperRegistered = (detail::registerScratchWiper(&wipeHtScratch), true);

// JPEG 2000 stores marker fields most significant byte first, whatever the byte order of the
// machine.
uint32_t be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }

uint16_t be16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }

}  // namespace

namespace detail {

void htj2kUseDirectDomain(bool on) { t_directDomain = on; }

// Clamps to +-32767 eight at a time: saturate to 16 bits, lift -32768, widen back.
void clampRow(const int32_t* in, uint32_t n, int32_t* out) {
    uint32_t x = 0;
    const __m128i lo = _mm_set1_epi16(-32767);
    for (; x + 8 <= n; x += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x + 4));
        // Saturation turns 70000 into 32767 and -70000 into -32768, which the maximum lifts to
        // -32767. Doubling each 16-bit value and shifting right by 16 then restores it with its
        // sign.
        const __m128i p = _mm_max_epi16(_mm_packs_epi32(a, b), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_srai_epi32(_mm_unpacklo_epi16(p, p), 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 4), _mm_srai_epi32(_mm_unpackhi_epi16(p, p), 16));
    }
    for (; x < n; ++x) out[x] = std::clamp<int32_t>(in[x], -32767, 32767);
}

// OpenJPH 0.9 trusts its marker segments (a damaged tile-part header crashes it), so only the
// exact codestream shape this codec writes is handed over: one tile, one tile part, 16-bit signed
// components, RPCL, 64x64 blocks, reversible 5/3 without quantisation.
bool htj2kCodestreamShapeOk(const uint8_t* cs, size_t len, uint32_t w, uint32_t h, uint32_t c, uint32_t R) {
    if (len < 4 || be16(cs) != 0xFF4F) return false;
    size_t p = 2;
    bool siz = false, cod = false, qcd = false;
    const uint8_t* qcdAt = nullptr;
    uint32_t guard = 0;
    for (;;) {
        if (p + 4 > len) return false;
        const uint16_t m = be16(cs + p);
        const uint32_t L = be16(cs + p + 2);
        // A segment length counts its own two bytes but not the marker, hence the step of 2 + L at
        // the end of the loop. Checking it against len here keeps the fixed offsets below inside
        // the buffer.
        if (L < 2 || p + 2 + L > len) return false;
        const uint8_t* s = cs + p + 4;
        // The start of the tile part ends the main header. p is left on this marker for the checks
        // after the loop.
        if (m == 0xFF90) break;
        switch (m) {
        case 0xFF51:
            // The image size segment. Its length is tested first, so the later reads stay inside
            // it: for three channels it is 38 + 9 = 47. Image and tile must have the expected size
            // and no offsets, which makes the image a single tile.
            if (siz || cod || qcd || L != 38 + 3 * c || be32(s + 2) != w || be32(s + 6) != h || be32(s + 10) != 0 ||
                be32(s + 14) != 0 || be32(s + 18) != w || be32(s + 22) != h || be32(s + 26) != 0 ||
                be32(s + 30) != 0 || be16(s + 34) != c)
                return false;
            for (uint32_t k = 0; k < c; ++k)
                if (s[36 + 3 * k] != 0x8F || s[37 + 3 * k] != 1 || s[38 + 3 * k] != 1) return false;
            siz = true;
            break;
        case 0xFF52:
            // The coding style segment, compared with what the encoder below asks for: RPCL order,
            // one layer, no colour transform, R levels, block exponents 4 + 2 for 64 samples,
            // high-throughput blocks and the reversible 5/3 filter. A changed encoder setting must
            // be changed here too, or the decoder refuses its own tiles.
            if (!siz || cod || L != 12 || s[0] != 0 || s[1] != 2 || be16(s + 2) != 1 || s[4] != 0 || s[5] != R ||
                s[6] != 4 || s[7] != 4 || s[8] != 0x40 || s[9] != 1)
                return false;
            cod = true;
            break;
        case 0xFF5C:
            // Without quantisation there is one exponent byte per subband, 3R + 1 in total, after
            // the length and style bytes: R = 5 gives 19. The top three bits of the style byte are
            // the guard bits, kept with the exponents for the packet check.
            if (!siz || qcd || L != 4 + 3 * R || (s[0] & 0x1F) != 0) return false;
            qcdAt = s + 1;
            guard = s[0] >> 5;
            qcd = true;
            break;
        case 0xFF50:  // capabilities
        case 0xFF64:  // comment
            break;
        default: return false;
        }
        p += 2 + L;
    }
    if (!siz || !cod || !qcd) return false;
    // SOT: Lsot 10, tile 0, part 0 of at most 1, then SOD straight away.
    if (p + 14 > len || be16(cs + p + 2) != 10 || be16(cs + p + 4) != 0 || cs[p + 10] != 0 || cs[p + 11] > 1)
        return false;
    // Length of the tile part counted from its first marker byte; 0 means it runs to the end of
    // the codestream. The smallest accepted length is 14, the 12-byte segment plus the
    // start-of-data marker.
    const uint32_t psot = be32(cs + p + 6);
    if (psot != 0 && (psot < 14 || uint64_t(p) + psot > len)) return false;
    if (be16(cs + p + 12) != 0xFF93) return false;
    size_t end = len;
    if (psot != 0) {
        end = p + psot;
        // After the tile part either nothing may follow or exactly the two-byte end marker. Other
        // trailing bytes are refused.
        if (end != len && !(end + 2 == len && be16(cs + end) == 0xFFD9)) return false;
    } else if (len >= 2 && be16(cs + len - 2) == 0xFFD9) {
        end = len - 2;
    }
    // Passes on just the packet bytes: both the 14 header bytes and an end marker are left out.
    return htj2kPacketsOk(cs + p + 14, end - (p + 14), w, h, c, R, qcdAt, guard);
}

// Decodes a codestream of this codec's shape, handing each row to sink(comp, row, samples);
// a sink returning false stops the decode.
template <class Sink>
bool pullCodestream(const uint8_t* cs, size_t len, uint32_t width, uint32_t height, uint32_t c, uint32_t R,
                    uint32_t reduction, Sink&& sink) {
    // The shape test runs before the library sees a byte, and the bound on c protects the
    // four-entry rows array below.
    if (c < 1 || c > 4 || reduction > R || !htj2kCodestreamShapeOk(cs, len, width, height, c, R)) return false;
    installQuietHandlers();
    const uint32_t ow = std::max(1u, width >> reduction), oh = std::max(1u, height >> reduction);
    try {
        OpenJphAssertScope guard;
        ojph::codestream code;
        code.enable_resilience();
        ojph::mem_infile mf;
        mf.open(cs, len);
        code.read_headers(&mf);
        ojph::param_siz siz = code.access_siz();
        ojph::param_cod cod = code.access_cod();
        // Compares the library's own reading of the headers with the caller's values, because the
        // sink sizes its output from those.
        if (siz.get_num_components() != c || siz.get_image_extent().x != width || siz.get_image_extent().y != height ||
            cod.get_num_decompositions() != R || !cod.is_reversible())
            return false;
        // The resolution limit has to be set after the headers are read and before create, which
        // sets up the decoding structures from it.
        if (reduction > 0) code.restrict_input_resolution(reduction, reduction);
        code.create();
        // Callers size their planes by ow and oh, so a library result with other dimensions is
        // refused rather than copied.
        if (siz.get_recon_width(0) != ow || siz.get_recon_height(0) != oh) return false;
        uint32_t rows[4] = {0, 0, 0, 0};
        for (size_t n = 0; n < size_t(oh) * c; ++n) {
            ojph::ui32 comp = 0;
            ojph::line_buf* line = code.pull(comp);
            // rows counts the lines received per component, so components may arrive in any order.
            // A component beyond c, an extra row or a line that is too short is caught before its
            // samples reach the sink.
            if (!line || comp >= c || rows[comp] >= oh || line->size < ow) return false;
            if (!sink(uint32_t(comp), rows[comp]++, static_cast<const int32_t*>(line->i32))) return false;
        }
        code.close();
    } catch (...) {
        return false;
    }
    return true;
}

bool htj2kCodestreamToIntegers(const uint8_t* cs, size_t len, uint32_t width, uint32_t height, uint32_t c,
                               uint32_t R, uint32_t reduction, std::vector<int32_t>& planes) {
    // Repeats the range checks of pullCodestream because the shift and the allocation below come
    // before that call. If decoding fails midway, planes is left partly filled and must not be
    // used.
    if (reduction > R || c < 1 || c > 4) return false;
    const uint32_t ow = std::max(1u, width >> reduction), oh = std::max(1u, height >> reduction);
    const size_t opx = size_t(ow) * oh;
    planes.resize(opx * c);  // every sample is written below before success is reported
    return pullCodestream(cs, len, width, height, c, R, reduction, [&](uint32_t comp, uint32_t y, const int32_t* line) {
        clampRow(line, ow, planes.data() + comp * opx + size_t(y) * ow);
        return true;
    });
}

}  // namespace detail

void installQuietHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        static QuietError err;
        static QuietWarning warn;
        static QuietInfo info;
        ojph::configure_error(&err);
        ojph::configure_warning(&warn);
        ojph::configure_info(&info);
        // OpenJPH 0.9's configure_* calls store nothing, so its own handlers stay in place:
        // they print to their streams and then throw. Point the streams away from the
        // user unless tracing asked for OpenJPH's messages.
        static FILE* sink = std::fopen("/dev/null", "w");
        // If the null device cannot be opened, the library's streams stay as they were and
        // decoding goes on as usual.
        if (sink) {
            if (!traceOn()) ojph::set_error_stream(sink);
            ojph::set_warning_stream(sink);
            ojph::set_info_stream(sink);
        }
    });
}

uint32_t htj2kUsableLevels(uint32_t width, uint32_t height, uint32_t maxLevels) {
    // Counts how often both sides can be halved and still keep at least 4 samples: 64 x 16 gives
    // 2, as a third halving would leave 8 x 2. The bound of 31 keeps the shift below the width of
    // the type.
    uint32_t n = 0;
    while (n < maxLevels && n < 31 && (width >> (n + 1)) >= 4 && (height >> (n + 1)) >= 4) ++n;
    return n;
}

uint32_t htj2kPackPrefixHint(const std::array<uint32_t, 7>& sizes) {
    auto units = [](uint32_t v) -> uint32_t {
        // Lengths are rounded up to 16-byte units and must fit 16 bits. Larger ones give 0, which
        // the reader takes as no hint. 1000 bytes become 63 units, that is 1008 bytes.
        if (uint64_t(v) + 15 >= 0x100000) return 0;
        return (v + 15) / 16;
    };
    return (units(sizes[1]) << 16) | units(sizes[2]);
}

uint64_t htj2kPrefixBytesFromHint(uint32_t hint, uint32_t reduction, uint64_t chunkLength) {
    if (reduction == 0) return chunkLength;
    // The upper half serves reduction 1 and the lower half all stronger reductions, for which it
    // may cover more than is needed. Because units round up, the result is capped at the chunk: 63
    // units of a 1000-byte chunk give 1000.
    const uint32_t count = reduction == 1 ? (hint >> 16) : (hint & 0xFFFF);
    if (count == 0) return chunkLength;
    return std::min<uint64_t>(16ull * count, chunkLength);
}

uint32_t htj2kChunkLevels(std::span<const uint8_t> chunk) {
    // 0 stands both for a chunk that is not of this kind and for one without decomposition levels,
    // so callers cannot tell the two apart by this result.
    if (chunk.size() < kKhtjHeaderSize || detail::rd32(chunk.data()) != kKhtjTag) return 0;
    if (chunk[4] != 1 && chunk[4] != 2) return 0;
    return chunk[8] <= 6 ? chunk[8] : 0;
}

bool htj2kChunkIsResidual(std::span<const uint8_t> chunk) {
    if (chunk.size() < kKhtjHeaderSize || detail::rd32(chunk.data()) != kKhtjTag) return false;
    // Byte 26 is shared: bit 0 is the residual flag and the upper seven bits hold the fade curve's
    // lower bound.
    return (chunk[26] & 1) != 0;
}

namespace detail {

uint32_t htj2kLevelsFor(uint32_t w, uint32_t h, uint32_t requested) {
    if (w < 8 || h < 8) return 0;
    uint32_t r = requested <= 1 ? 1 : requested;
    const uint32_t s = std::min(w, h);
    // The cap keeps at least 4 samples on the shorter side after the last halving. For 100 x 40
    // the shorter side is 40, the cap is 3 and 40 >> 3 is 5. A request of 0 counts as 1, and the
    // result does not exceed 6, the limit the decoder accepts.
    const uint32_t cap = s < 16 ? 1 : s < 32 ? 2 : s < 64 ? 3 : s < 128 ? 4 : s < 256 ? 5 : 6;
    return std::min(r, cap);
}

std::array<uint32_t, 6> htj2kPrefixTable(std::span<const uint8_t> cs, uint32_t R) {
    const uint32_t N = uint32_t(cs.size());
    std::array<uint32_t, 6> pre;
    pre.fill(N);
    size_t p = 0;
    while (p + 1 < cs.size() && !(cs[p] == 0xFF && cs[p + 1] == 0x90)) ++p;
    std::vector<uint32_t> t;
    // Steps from tile part to tile part by the length stored in each. A length below 12, which
    // includes 0, or one that leads past the end stops the walk; the part itself is still counted.
    while (p + 12 <= cs.size() && cs[p] == 0xFF && cs[p + 1] == 0x90) {
        t.push_back(uint32_t(p));
        const uint32_t psot = be32(&cs[p + 6]);
        if (psot < 12) break;
        const uint64_t next = uint64_t(p) + psot;
        if (next + 12 > cs.size()) break;
        p = size_t(next);
    }
    // Prefixes are known only if there is one tile part per resolution. Otherwise each entry stays
    // at the full length, so a reduced decode reads everything.
    if (R == 0 || t.size() != R + 1) return pre;
    // Entry r - 1 is where the parts needed for reduction r end. With R = 2, reduction 1 ends at
    // t[2], leaving out the finest resolution, and stronger reductions end at t[1], keeping the
    // first part alone.
    for (uint32_t r = 1; r <= 5; ++r) pre[r - 1] = t[R + 1 - std::min(R, r)];
    pre[5] = t[1];
    return pre;
}

}  // namespace detail

KevoResult compressTileHtj2k(std::span<const uint8_t> src, std::vector<uint8_t>& out, uint32_t width,
                             uint32_t height, uint16_t channels, uint16_t dataType, const KevoHtj2kConfig& cfg,
                             KevoHtj2kEncodeOut* eo) {
    Settings s;
    s.es = dataType == Half ? 2 : (dataType == Float ? 4 : 0);
    // The upper bound comes from the 16-bit width and height fields in the header.
    if (width < 4 || height < 4 || width > 65535 || height > 65535 || channels < 1 || channels > 4 || s.es == 0)
        return InvalidArgument;
    s.w = width;
    s.h = height;
    s.c = channels;
    const size_t px = size_t(width) * height;
    const size_t bytes = px * s.c * s.es;
    if (src.size() < bytes) return InvalidArgument;
    // A value out of range, or a NaN, for which both comparisons are false, falls back to 0.002.
    s.eps = (cfg.epsilon > 0.000001f && cfg.epsilon < 1.f) ? cfg.epsilon : 0.002f;
    const uint32_t quality = std::clamp<uint32_t>(cfg.quality, 1, 100);
    // Quality 100 gives a step of 0.004, 90 gives 0.02 and 1 gives 0.1624; a smaller step means
    // finer integers and a larger codestream.
    s.step = (1.f - float(quality) / 100.f) * 0.16f + 0.004f;
    s.levels = detail::htj2kLevelsFor(width, height, cfg.levels);
    uint8_t lo = 0, hi = 0;
    s.curve.eps = s.eps;
    if (cfg.fadeHigh > cfg.fadeLow && cfg.fadeLow >= 0.f && std::isfinite(cfg.fadeHigh)) {
        // lo is capped at 127 because it shares a header byte with the residual flag, while hi has
        // a byte of its own. Fade limits of 2 and 10 become 12 and 61.
        lo = uint8_t(std::round(std::min(127.f, 6.095238f * cfg.fadeLow)));
        hi = uint8_t(std::round(std::min(255.f, std::max(1.f, 6.095238f * cfg.fadeHigh))));
        // The same two conditions are demanded by the decoder for a version 2 chunk. Where they
        // fail, the plain curve is used and both bounds are reset.
        if (s.eps > 0.002f && lo < hi)
            s.curve.build(s.eps, lo, hi);
        else
            lo = hi = 0;
    }
    s.ycocg = s.c > 2 && cfg.ycocg;

    installQuietHandlers();
    auto& sc = t_ht;
    const bool residual = cfg.prediction != nullptr;
    const bool direct = t_directDomain;
    std::vector<uint8_t>* recon = eo ? eo->reconstruction : nullptr;
    const size_t rowBytes = size_t(width) * s.c * s.es;
    // Starts true only for a residual tile and drops to false at the first differing integer. The
    // comparison uses the values before clamping.
    bool zero = residual;
    if (direct) {
        toIntegersDirect(s, src.data(), sc.q, sc.tmp);
        if (residual) {
            toIntegersDirect(s, cfg.prediction, sc.qp, sc.tmp);
            for (size_t i = 0; i < sc.q.size(); ++i) {
                if (sc.q[i] != sc.qp[i]) zero = false;
                sc.q[i] = std::clamp(sc.q[i] - sc.qp[i], -32767, 32767);
            }
        }
        if (recon) {
            const int32_t* rq = sc.q.data();
            if (residual) {
                sc.rq.resize(sc.q.size());
                // The rebuilt integers come from the clamped residual, as in the decoder. For
                // 20000 against a prediction of -20000 the difference 40000 is cut to 32767, so
                // both sides get 12767 and stay in step, where using the source integers would let
                // them drift apart.
                for (size_t i = 0; i < sc.q.size(); ++i) sc.rq[i] = std::clamp(sc.q[i] + sc.qp[i], -32767, 32767);
                rq = sc.rq.data();
            }
            recon->resize(bytes);
            fromIntegersDirect(s, width, height, rq, recon->data());
        }
    } else {
        const size_t n = size_t(width) * s.c;
        sc.row.resize(n);
        if (residual) sc.rowp.resize(n);
        if (residual && recon) sc.rowr.resize(n);
        if (recon) recon->resize(bytes);
    }
    // Row y of every channel into sc.row (residual against the prediction), its reconstruction
    // written as it goes.
    auto prepareRow = [&](uint32_t y) {
        int32_t* q = sc.row.data();
        toIntegersRange(s, src.data() + y * rowBytes, width, q, width);
        const int32_t* rq = q;
        if (residual) {
            int32_t* qp = sc.rowp.data();
            toIntegersRange(s, cfg.prediction + y * rowBytes, width, qp, width);
            for (size_t i = 0; i < sc.row.size(); ++i) {
                if (q[i] != qp[i]) zero = false;
                // Overwrites the row with its residual, so the source integers are gone
                // afterwards. The reconstruction below has to add qp back.
                q[i] = std::clamp(q[i] - qp[i], -32767, 32767);
            }
            if (recon) {
                int32_t* r = sc.rowr.data();
                for (size_t i = 0; i < sc.row.size(); ++i) r[i] = std::clamp(q[i] + qp[i], -32767, 32767);
                rq = r;
            }
        }
        // Written while the encoder is still running, so after a CompressionError the
        // reconstruction buffer may hold some rows and not others.
        if (recon) fromIntegersRange(s, rq, width, width, recon->data() + y * rowBytes);
    };

    std::vector<uint8_t>& cs = sc.cs;
    try {
        ojph::codestream code;
        ojph::param_siz siz = code.access_siz();
        // Image, tile and component settings must be made before write_headers, which writes them
        // out. They are the ones htj2kCodestreamShapeOk tests for.
        siz.set_image_extent(ojph::point(width, height));
        siz.set_image_offset(ojph::point(0, 0));
        siz.set_tile_size(ojph::size(width, height));
        siz.set_tile_offset(ojph::point(0, 0));
        siz.set_num_components(s.c);
        for (uint32_t k = 0; k < s.c; ++k) siz.set_component(k, ojph::point(1, 1), 16, true);
        ojph::param_cod cod = code.access_cod();
        cod.set_num_decomposition(s.levels);
        cod.set_block_dims(64, 64);
        cod.set_progression_order("RPCL");
        cod.set_color_transform(false);
        cod.set_reversible(true);
        code.set_planar(false);
        VecOutfile mf(cs);
        if (cs.capacity() == 0) cs.reserve(px * s.c * 2 + 4096);
        code.write_headers(&mf);
        ojph::ui32 comp = 0;
        // The first exchange hands in no line and just fetches an empty buffer. Each later call
        // gives back the filled line and returns the next one, with comp telling which channel it
        // expects.
        ojph::line_buf* line = code.exchange(nullptr, comp);
        uint32_t rows[4] = {0, 0, 0, 0};
        uint32_t held = UINT32_MAX;  // the row sc.row holds
        for (size_t n = 0; n < size_t(height) * s.c; ++n) {
            // Tested before the copy, since rows, the row index and the length of the copy depend
            // on these values.
            if (!line || comp >= s.c || rows[comp] >= height || line->size < width) return CompressionError;
            const uint32_t y = rows[comp]++;
            const int32_t* srcRow;
            if (direct) {
                srcRow = sc.q.data() + comp * px + size_t(y) * width;
            } else {
                // Any order of rows and channels gives the same integers; the coder's usual
                // order (every channel of a row in turn) transforms each row once.
                if (y != held) {
                    // Preparing a row converts all its channels, so it is repeated only when the
                    // coder asks for a different row than the one held.
                    prepareRow(y);
                    held = y;
                }
                srcRow = sc.row.data() + size_t(comp) * width;
            }
            std::memcpy(line->i32, srcRow, sizeof(int32_t) * width);
            line = code.exchange(line, comp);
        }
        code.flush();
        // The length is taken after flush and restored after close, so the vector ends exactly
        // where the flushed codestream does.
        const size_t len = cs.size();
        code.close();
        cs.resize(len);
        // The limit is 2^32 - 1 - 56, so that N + 56, the size reported below, still fits 32 bits.
        if (len == 0 || uint64_t(len) > 0xFFFFFFC7ull) return CompressionError;
    } catch (...) {
        return CompressionError;
    }

    const uint32_t N = uint32_t(cs.size());
    const auto pre = detail::htj2kPrefixTable(cs, s.levels);
    out.assign(kKhtjHeaderSize, 0);
    detail::wr32(&out[0], kKhtjTag);
    // Version 2 tells the decoder to rebuild the fade curve from the bounds in bytes 26 and 27;
    // version 1 means the plain curve.
    out[4] = s.curve.active ? 2 : 1;
    out[5] = uint8_t(s.c);
    out[6] = uint8_t(dataType);
    out[7] = uint8_t(quality);
    out[8] = uint8_t(s.levels);
    out[9] = s.ycocg ? 1 : 0;
    detail::wr16(&out[10], uint16_t(width));
    detail::wr16(&out[12], uint16_t(height));
    std::memcpy(&out[14], &s.eps, 4);
    std::memcpy(&out[18], &s.step, 4);
    detail::wr32(&out[22], N);
    out[26] = uint8_t((residual ? 1 : 0) | (s.curve.active ? (lo << 1) : 0));
    out[27] = s.curve.active ? hi : 0;
    // The length appears twice: here it is entry 0 of the prefix table, for no reduction, and the
    // decoder insists that both copies agree.
    detail::wr32(&out[28], N);
    for (int i = 0; i < 6; ++i) detail::wr32(&out[32 + 4 * i], pre[i]);
    out.insert(out.end(), cs.begin(), cs.end());
    if (eo) {
        // Sizes include the 56 header bytes, so they are lengths counted from the start of the
        // chunk. htj2kPackPrefixHint takes an array of this form.
        eo->sizes[0] = N + 56;
        for (int i = 0; i < 6; ++i) eo->sizes[i + 1] = pre[i] + 56;
        eo->residualZero = residual && zero;
    }
    return Success;
}

KevoResult decompressTileHtj2k(std::span<const uint8_t> src, std::span<uint8_t> dst, uint32_t width,
                               uint32_t height, uint16_t channels, uint16_t dataType, uint8_t reduction,
                               const uint8_t* prediction) {
    if (src.size() < kKhtjHeaderSize || channels < 1 || channels > 4) return DecompressionError;
    Settings s;
    s.es = dataType == Half ? 2 : (dataType == Float ? 4 : 0);
    if (s.es == 0) return InvalidArgument;
    const uint8_t* h = src.data();
    const uint8_t version = h[4];
    const uint32_t R = h[8];
    // Epsilon and step are taken from the chunk, so decoding needs no encoder configuration. The
    // quality byte is not used.
    std::memcpy(&s.eps, h + 14, 4);
    std::memcpy(&s.step, h + 18, 4);
    const uint32_t N = detail::rd32(h + 22);
    uint32_t pre[7];
    for (int i = 0; i < 7; ++i) pre[i] = detail::rd32(h + 28 + 4 * i);
    // The caller's description of the tile must match the header, and a reduction may not exceed
    // the stored number of levels.
    if (detail::rd32(h) != kKhtjTag || (version != 1 && version != 2) || h[5] != channels || h[6] != dataType ||
        detail::rd16(h + 10) != width || detail::rd16(h + 12) != height || R > 6 || R < reduction)
        return DecompressionError;
    // Written as negated ranges so that a NaN, which fails each comparison, is refused too.
    if (!(s.eps > 0.f && s.eps < 1.f) || !(s.step > 0.f && s.step < 1.f) || N == 0 || pre[0] != N)
        return DecompressionError;
    // Prefix lengths may not grow with the reduction, which also bounds them by N.
    for (int i = 1; i < 7; ++i)
        if (pre[i] < 64 || pre[i] > pre[i - 1]) return DecompressionError;
    const uint32_t need = pre[std::min<uint32_t>(reduction, 6)];
    // The header size was checked at the top, so this subtraction cannot wrap. Only the needed
    // prefix has to be present, not the whole codestream.
    if (src.size() - kKhtjHeaderSize < need) return DecompressionError;
    s.w = width;
    s.h = height;
    s.c = channels;
    s.levels = R;
    s.ycocg = h[9] != 0 && channels > 2;
    const uint32_t ow = std::max(1u, width >> reduction), oh = std::max(1u, height >> reduction);
    const size_t opx = size_t(ow) * oh;
    if (dst.size() < opx * s.c * s.es) return BufferTooSmall;
    const bool residual = (h[26] & 1) != 0;
    // Reported before any decoding, so a caller can fetch the prediction and call again.
    if (residual && !prediction) return ResidualFrame;
    s.curve.eps = s.eps;
    if (version == 2) {
        const uint8_t lo = h[26] >> 1, hi = h[27];
        // build divides by the distance between the two bounds, so equal or swapped bounds must be
        // stopped here.
        if (!(s.eps > 0.002f) || !(lo < hi)) return DecompressionError;
        s.curve.build(s.eps, lo, hi);
    }
    auto& sc = t_ht;
    const uint8_t* cs = h + kKhtjHeaderSize;
    if (residual) {
        // The prediction is expected at the reduced size: it must hold ow * oh pixels in the
        // tile's own sample format. It passes through the same curve and steps as the encoder's,
        // which is what makes the integers match.
        Settings ps = s;
        ps.w = ow;
        ps.h = oh;
        if (t_directDomain)
            toIntegersDirect(ps, prediction, sc.qp, sc.tmp);
        else {
            sc.qp.resize(size_t(ow) * oh * s.c);
            toIntegersRange(ps, prediction, size_t(ow) * oh, sc.qp.data(), size_t(ow) * oh);
        }
    }
    if (!detail::htj2kCodestreamToIntegers(cs, need, width, height, s.c, R, reduction, sc.q))
        return DecompressionError;
    if (residual)
        for (size_t i = 0; i < sc.q.size(); ++i) sc.q[i] = std::clamp(sc.q[i] + sc.qp[i], -32767, 32767);
    if (t_directDomain)
        fromIntegersDirect(s, ow, oh, sc.q.data(), dst.data());
    else
        fromIntegersRange(s, sc.q.data(), size_t(ow) * oh, size_t(ow) * oh, dst.data());
    return Success;
}

}  // namespace kevo
