/*
 * Compresses an image tile with loss and restores it. The encoder splits interleaved samples into
 * planes, optionally converts to YCoCg, applies a signed log curve and a multi-level lifting
 * wavelet, then stores the lowest band as floats and the rest as 16-bit steps inside a zstd frame.
 * The decoder checks the stored header against the caller's tile and undoes these stages in
 * reverse. Both walk the coefficients in the same order and derive the same steps from quality, so
 * a change on one side needs its match on the other. They share per-thread buffers, which a
 * registered wiper clears.
 */
#include "kevo/kevo_wavelet.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include <zstd.h>

#include "kevo/kevo_half.h"
#include "kevo/kevo_scratch.h"

namespace kevo {

using namespace detail;

namespace detail {

// One line at `stride` floats between samples; scratch holds n floats.
void forward1D(float* x, float* t, uint32_t n, uint32_t stride) {
    // n must be even and at least 2: h - 1 names the last pair, and an odd final sample would not
    // be loaded into t.
    const uint32_t h = n / 2;
    float* s = t;
    float* d = t + h;
    for (uint32_t i = 0; i < h; ++i) {
        s[i] = x[size_t(2 * i) * stride];
        d[i] = x[size_t(2 * i + 1) * stride];
    }
    // Odd samples become their distance from the mean of the even neighbours. For 1, 3, 5, 9: s =
    // 1, 5 and d = 3 - 3 = 0, then 9 - 5 = 4, the last one using its left neighbour twice.
    for (uint32_t i = 0; i + 1 < h; ++i) d[i] = d[i] - (s[i] + s[i + 1]) * 0.5f;
    d[h - 1] = d[h - 1] - (s[h - 1] + s[h - 1]) * 0.5f;
    // The even samples are smoothed with the finished details, so this must follow the loop above.
    // The missing d[-1] is mirrored as d[0]. The example goes on to s = 1, 6, and the line is
    // stored as 1, 6, 0, 4, low half first.
    s[0] = d[0] * 2.f * 0.25f + s[0];
    for (uint32_t i = 1; i < h; ++i) s[i] = (d[i - 1] + d[i]) * 0.25f + s[i];
    for (uint32_t i = 0; i < n; ++i) x[size_t(i) * stride] = t[i];
}

// Reverses the two lifting steps, last one first: s must be restored before d, since d was
// predicted from the original even samples. For 1, 6, 0, 4: s = 1, 6 - 1 = 5, then d = 3 + 0 = 3
// and 5 + 4 = 9, which interleaves to 1, 3, 5, 9.
void inverse1D(float* x, float* t, uint32_t n, uint32_t stride) {
    const uint32_t h = n / 2;
    float* s = t;
    float* d = t + h;
    for (uint32_t i = 0; i < n; ++i) t[i] = x[size_t(i) * stride];
    s[0] = s[0] - d[0] * 2.f * 0.25f;
    for (uint32_t i = 1; i < h; ++i) s[i] = s[i] - (d[i - 1] + d[i]) * 0.25f;
    for (uint32_t i = 0; i + 1 < h; ++i) d[i] = (s[i] + s[i + 1]) * 0.5f + d[i];
    d[h - 1] = s[h - 1] * 2.f * 0.5f + d[h - 1];
    for (uint32_t i = 0; i < h; ++i) {
        x[size_t(2 * i) * stride] = s[i];
        x[size_t(2 * i + 1) * stride] = d[i];
    }
}

}  // namespace detail

namespace {

// AVX forms of the inverse steps: each lane computes exactly the scalar formula.
__attribute__((target("avx"))) void avxLiftUpdate(float* s, const float* d, uint32_t h) {
    // s[i] = s[i] - (d[i-1] + d[i]) * 0.25 for i >= 1
    const __m256 q = _mm256_set1_ps(0.25f);
    // Starts at 1 because element 0 has a mirrored neighbour and is done by the caller. The step
    // reads d and writes s, so lanes do not depend on each other.
    uint32_t i = 1;
    for (; i + 8 <= h; i += 8) {
        __m256 sum = _mm256_add_ps(_mm256_loadu_ps(d + i - 1), _mm256_loadu_ps(d + i));
        _mm256_storeu_ps(s + i, _mm256_sub_ps(_mm256_loadu_ps(s + i), _mm256_mul_ps(sum, q)));
    }
    for (; i < h; ++i) s[i] = s[i] - (d[i - 1] + d[i]) * 0.25f;
}

__attribute__((target("avx"))) void avxLiftPredict(const float* s, float* d, uint32_t h) {
    // d[i] = (s[i] + s[i+1]) * 0.5 + d[i] for i < h - 1
    const __m256 hf = _mm256_set1_ps(0.5f);
    uint32_t i = 0;
    // The second load reaches s[i + 8], so the bound is h - 1, not h. With h = 9 one batch fills
    // d[0..7] from s[0..8], and d[8] is left for the caller's mirrored edge.
    for (; i + 8 <= h - 1; i += 8) {
        __m256 sum = _mm256_add_ps(_mm256_loadu_ps(s + i), _mm256_loadu_ps(s + i + 1));
        _mm256_storeu_ps(d + i, _mm256_add_ps(_mm256_mul_ps(sum, hf), _mm256_loadu_ps(d + i)));
    }
    for (; i + 1 < h; ++i) d[i] = (s[i] + s[i + 1]) * 0.5f + d[i];
}

// The AVX counterpart of inverse1D for stride 1. The edge elements stay scalar around the two
// vector steps, and s[h - 1] must be final before the last detail is restored.
void inverseRowAvx(float* x, float* t, uint32_t n) {
    const uint32_t h = n / 2;
    float* s = t;
    float* d = t + h;
    std::memcpy(t, x, sizeof(float) * n);
    s[0] = s[0] - d[0] * 2.f * 0.25f;
    avxLiftUpdate(s, d, h);
    avxLiftPredict(s, d, h);
    d[h - 1] = s[h - 1] * 2.f * 0.5f + d[h - 1];
    for (uint32_t i = 0; i < h; ++i) {
        x[2 * i] = s[i];
        x[2 * i + 1] = d[i];
    }
}

// Columns, 8 at a time: rows of the strip are gathered into scratch rows s and d.
__attribute__((target("avx"))) void avxColumnUpdate(float* s, const float* d, uint32_t h) {
    // Each vector is one row of the strip, eight neighbouring columns, so the vertical neighbour
    // is 8 floats away and no tail loop is needed. Row 0 uses its own detail row twice, like the
    // scalar edge.
    const __m256 q = _mm256_set1_ps(0.25f);
    const __m256 two = _mm256_set1_ps(2.f);
    _mm256_storeu_ps(s, _mm256_sub_ps(_mm256_loadu_ps(s), _mm256_mul_ps(_mm256_mul_ps(_mm256_loadu_ps(d), two), q)));
    for (uint32_t i = 1; i < h; ++i) {
        __m256 sum = _mm256_add_ps(_mm256_loadu_ps(d + 8 * (i - 1)), _mm256_loadu_ps(d + 8 * i));
        _mm256_storeu_ps(s + 8 * i, _mm256_sub_ps(_mm256_loadu_ps(s + 8 * i), _mm256_mul_ps(sum, q)));
    }
}

__attribute__((target("avx"))) void avxColumnPredict(const float* s, float* d, uint32_t h) {
    const __m256 hf = _mm256_set1_ps(0.5f);
    const __m256 two = _mm256_set1_ps(2.f);
    for (uint32_t i = 0; i + 1 < h; ++i) {
        __m256 sum = _mm256_add_ps(_mm256_loadu_ps(s + 8 * i), _mm256_loadu_ps(s + 8 * (i + 1)));
        _mm256_storeu_ps(d + 8 * i, _mm256_add_ps(_mm256_mul_ps(sum, hf), _mm256_loadu_ps(d + 8 * i)));
    }
    // The last detail row has no low row below it and mirrors the one above.
    const uint32_t l = h - 1;
    _mm256_storeu_ps(d + 8 * l, _mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(_mm256_loadu_ps(s + 8 * l), two), hf),
                                              _mm256_loadu_ps(d + 8 * l)));
}

// Needs x0 + 8 columns inside the row, since each copy moves 32 bytes, or eight floats. After
// gathering, the first h strip rows are the low half and the next h the details; the results go
// back interleaved.
void inverseColumnsAvx(float* plane, uint32_t stride, uint32_t x0, uint32_t n, std::vector<float>& strip) {
    const uint32_t h = n / 2;
    strip.resize(size_t(8) * n);
    float* s = strip.data();
    float* d = strip.data() + size_t(8) * h;
    for (uint32_t i = 0; i < n; ++i) std::memcpy(strip.data() + size_t(8) * i, plane + size_t(i) * stride + x0, 32);
    avxColumnUpdate(s, d, h);
    avxColumnPredict(s, d, h);
    for (uint32_t i = 0; i < h; ++i) {
        std::memcpy(plane + size_t(2 * i) * stride + x0, s + size_t(8) * i, 32);
        std::memcpy(plane + size_t(2 * i + 1) * stride + x0, d + size_t(8) * i, 32);
    }
}

}  // namespace

// Each level transforms rows, then columns, of the top-left region left by the level before. The
// row pitch stays the full width throughout. It stops early once a side falls under 2.
void forwardWavelet2D(float* plane, uint32_t width, uint32_t height, uint32_t levels) {
    std::vector<float> t(std::max(width, height));
    for (uint32_t j = 0; j < levels; ++j) {
        const uint32_t wj = width >> j, hj = height >> j;
        if (wj < 2 || hj < 2) break;
        for (uint32_t y = 0; y < hj; ++y) forward1D(plane + size_t(y) * width, t.data(), wj, 1);
        for (uint32_t x = 0; x < wj; ++x) forward1D(plane + x, t.data(), hj, width);
    }
}

namespace detail {
void inverseWavelet2DPath(float* plane, uint32_t width, uint32_t height, uint32_t levels, bool allowAvx) {
    const bool avx = allowAvx && useAvx();
    std::vector<float> t(std::max(width, height)), strip;
    // Finds how many levels the forward pass really ran, using the same stopping rule. For 16 x 4
    // and five requested levels the regions are 16 x 4 and 8 x 2; 4 x 1 stops it, so top = 2.
    uint32_t top = 0;
    for (uint32_t j = 0; j < levels; ++j) {
        if ((width >> j) < 2 || (height >> j) < 2) break;
        top = j + 1;
    }
    // Counts down from the smallest region to the full plane. Within a level columns come before
    // rows, the opposite of the forward order.
    for (uint32_t j = top; j-- > 0;) {
        const uint32_t wj = width >> j, hj = height >> j;
        uint32_t x = 0;
        if (avx)
            for (; x + 8 <= wj; x += 8) inverseColumnsAvx(plane, width, x, hj, strip);
        // Takes the columns left after the groups of eight, or every column when AVX is off.
        for (; x < wj; ++x) inverse1D(plane + x, t.data(), hj, width);
        for (uint32_t y = 0; y < hj; ++y) {
            if (avx)
                inverseRowAvx(plane + size_t(y) * width, t.data(), wj);
            else
                inverse1D(plane + size_t(y) * width, t.data(), wj, 1);
        }
    }
}
}  // namespace detail

void inverseWavelet2D(float* plane, uint32_t width, uint32_t height, uint32_t levels) {
    inverseWavelet2DPath(plane, width, height, levels, true);
}

namespace {

constexpr uint32_t kKwavTag = 0x5641574Bu;
// The decoder accepts this value alone, so a change to the layout, step sizes or curve needs a new
// number.
constexpr uint8_t kKwavVersion = 4;

// Quality 100 gives 0.004, 92 gives 0.0168 and 1 gives 0.1624. The constant keeps the step above
// zero, which the encoder's division relies on.
float stepFor(uint32_t quality) { return (1.f - float(quality) / 100.f) * 0.16f + 0.004f; }

// Scales the step by channel: the fourth channel is quantised eight times finer, and the two
// chroma planes twice as coarsely as luma.
float bandWeight(uint32_t channel, bool ycocg) {
    if (channel == 3) return 0.125f;
    if (ycocg && (channel == 1 || channel == 2)) return 2.f;
    return 1.f;
}

struct WaveletScratch {
    std::vector<float> planes;
    std::vector<uint8_t> payload;
};
thread_local WaveletScratch t_wavelet;
void wipeWaveletScratch() {
    detail::wipe(t_wavelet.planes);
    detail::wipe(t_wavelet.payload);
}
// The comma expression registers the wiper during static initialisation. The wiper itself touches
// the buffers of whichever thread calls it.
const bool t_waveletWiperRegistered = (detail::registerScratchWiper(&wipeWaveletScratch), true);

}  // namespace

KevoResult compressTileWavelet(std::span<const uint8_t> src, std::vector<uint8_t>& out, uint32_t width,
                               uint32_t height, uint16_t channels, uint16_t dataType, const KevoWaveletConfig& cfg) {
    const uint32_t quality = std::clamp<uint32_t>(cfg.quality, 1, 100);
    const uint32_t K = std::clamp<uint32_t>(cfg.levels, 1, 5);
    // Written so that NaN and out-of-range values both fall back to 0.002.
    const float eps = (cfg.epsilon > 0.000001f && cfg.epsilon < 1.f) ? cfg.epsilon : 0.002f;
    const uint32_t es = (dataType == Half) ? 2 : (dataType == Float ? 4 : 0);
    if (width <= 1 || height <= 1 || width > 65535 || height > 65535 || channels < 1 || channels > 4 || es == 0)
        return InvalidArgument;
    const uint32_t L = width >> K, M = height >> K;
    // Sides must divide by 2^K so that every level halves an even length; K = 2 needs multiples of
    // 4.
    if (L == 0 || M == 0 || (width % (1u << K)) || (height % (1u << K))) return InvalidArgument;
    const size_t px = size_t(width) * height, c = channels;
    if (src.size() < px * c * es) return InvalidArgument;

    auto& planes = t_wavelet.planes;
    planes.resize(px * c);
    for (size_t i = 0; i < px; ++i)
        for (size_t k = 0; k < c; ++k) {
            float v;
            if (es == 2) {
                uint16_t h;
                std::memcpy(&h, src.data() + (i * c + k) * 2, 2);
                v = halfToFloat(h);
            } else {
                std::memcpy(&v, src.data() + (i * c + k) * 4, 4);
            }
            // A NaN or infinity would spread to its neighbours through the wavelet, so it is
            // replaced by zero first.
            planes[k * px + i] = std::isfinite(v) ? v : 0.f;
        }
    const bool ycocg = c > 2 && cfg.ycocg;
    if (ycocg)
        for (size_t i = 0; i < px; ++i) {
            float y, co, cg;
            rgbToYCoCg(planes[i], planes[px + i], planes[2 * px + i], y, co, cg);
            planes[i] = y;
            planes[px + i] = co;
            planes[2 * px + i] = cg;
        }
    for (float& v : planes) {
        // The curve is near linear around zero and logarithmic above eps, with the sign put back
        // afterwards since chroma can be negative. With eps = 0.002, 0.006 becomes log2(3 + 1) = 2
        // and -0.006 becomes -2.
        const float a = std::fabs(v) / eps + 1.f;
        const float l = std::log2(a);
        v = v < 0 ? -l : l;
    }
    for (size_t k = 0; k < c; ++k) forwardWavelet2D(planes.data() + k * px, width, height, K);

    const float step = stepFor(quality);
    auto& p = t_wavelet.payload;
    // Every coefficient takes 2 bytes and those of the lowest band 2 more. An 8 x 8 tile with one
    // channel and K = 2 has L = M = 2, giving 20 + 128 + 8 = 156 bytes.
    const size_t payloadSize = 20 + c * (2 * px + 2 * size_t(L) * M);
    // The buffer is reused, so zero filling also fixes header bytes 14 and 15, which are not set
    // below.
    p.assign(payloadSize, 0);
    detail::wr32(&p[0], kKwavTag);
    detail::wr16(&p[4], uint16_t(width));
    detail::wr16(&p[6], uint16_t(height));
    p[8] = uint8_t(c);
    p[9] = uint8_t(dataType);
    p[10] = uint8_t(K);
    p[11] = uint8_t(quality);
    p[12] = ycocg ? 1 : 0;
    p[13] = kKwavVersion;
    std::memcpy(&p[16], &eps, 4);
    size_t o = 20;
    for (size_t k = 0; k < c; ++k) {
        const float* pl = planes.data() + k * px;
        for (uint32_t y = 0; y < M; ++y)
            for (uint32_t x = 0; x < L; ++x, o += 4) std::memcpy(&p[o], &pl[size_t(y) * width + x], 4);
        const float E = bandWeight(uint32_t(k), ycocg);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                // The rest of the plane is scanned in raster order, not band by band; the decoder
                // has to skip the same corner to stay aligned.
                if (x < L && y < M) continue;
                float Z = E * step;
                // The coarser step depends on position against the lowest band's size, not on the
                // level. With K above 1 it therefore also covers most of the finer bands.
                if (x >= L && y >= M) Z *= 1.8f;
                const float a = pl[size_t(y) * width + x];
                float q = 0;
                // Quantises with a widened zero zone. For Z = 1, 2.3 gives round(1.7) = 2, which
                // decodes to 2.6, while 0.9 gives round(0.3) = 0.
                if (std::fabs(a) > 0.6f * Z) q = std::round(a > 0 ? (a - 0.6f * Z) / Z : (a + 0.6f * Z) / Z);
                // Clamped before the cast, because converting a float outside the int16_t range is
                // undefined.
                q = std::clamp(q, -32767.f, 32767.f);
                detail::wr16(&p[o], uint16_t(int16_t(q)));
                o += 2;
            }
    }
    // Sized for the worst case, then cut to the bytes really written.
    out.resize(ZSTD_compressBound(p.size()));
    const size_t r = ZSTD_compress(out.data(), out.size(), p.data(), p.size(), std::clamp(cfg.zstdLevel, 1, 19));
    if (ZSTD_isError(r)) return CompressionError;
    out.resize(r);
    return Success;
}

KevoResult decompressTileWavelet(std::span<const uint8_t> src, std::span<uint8_t> dst, uint32_t width,
                                 uint32_t height, uint16_t channels, uint16_t dataType) {
    const uint32_t es = (dataType == Half) ? 2 : (dataType == Float ? 4 : 0);
    if (src.empty() || width < 2 || height < 2 || channels < 1 || channels > 4 || es == 0) return InvalidArgument;
    const size_t px = size_t(width) * height, c = channels;
    if (dst.size() < px * c * es) return BufferTooSmall;
    const unsigned long long declared = ZSTD_getFrameContentSize(src.data(), src.size());
    // The largest possible payload comes from K = 1, where the lowest band is a quarter of the
    // tile. Checking the declared size against it keeps a damaged frame from causing a huge
    // allocation, and the minimum of 20 lets the header be read.
    const unsigned long long bound = 2ull * c * (px + uint64_t(height / 2) * (width / 2)) + 20;
    if (declared == ZSTD_CONTENTSIZE_UNKNOWN || declared == ZSTD_CONTENTSIZE_ERROR || declared < 20 ||
        declared > bound)
        return DecompressionError;
    auto& p = t_wavelet.payload;
    p.resize(size_t(declared));
    const size_t r = ZSTD_decompress(p.data(), p.size(), src.data(), src.size());
    if (ZSTD_isError(r) || r != declared || detail::rd32(&p[0]) != kKwavTag) return DecompressionError;
    if (p[13] != kKwavVersion) return UnsupportedVersion;
    const uint32_t K = p[10];
    float eps;
    std::memcpy(&eps, &p[16], 4);
    if (detail::rd16(&p[4]) != width || detail::rd16(&p[6]) != height || p[8] != c || p[9] != dataType || K < 1 ||
        K > 5)
        return DecompressionError;
    const uint32_t L = width >> K, M = height >> K;
    // The exact size match is what keeps the unchecked reads of p[o] below inside the buffer. It
    // can be tested only once K is known.
    if (L == 0 || M == 0 || !(eps > 0.f && eps < 1.f) || declared != 20 + c * (2 * px + 2 * size_t(L) * M))
        return DecompressionError;
    const bool ycocg = p[12] != 0;
    const float step = stepFor(std::clamp<uint32_t>(p[11], 1, 100));

    auto& planes = t_wavelet.planes;
    planes.resize(px * c);
    size_t o = 20;
    for (size_t k = 0; k < c; ++k) {
        float* pl = planes.data() + k * px;
        for (uint32_t y = 0; y < M; ++y)
            for (uint32_t x = 0; x < L; ++x, o += 4) {
                float v;
                std::memcpy(&v, &p[o], 4);
                pl[size_t(y) * width + x] = std::isfinite(v) ? v : 0.f;
            }
        const float E = bandWeight(uint32_t(k), ycocg);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                if (x < L && y < M) continue;
                float Z = E * step;
                if (x >= L && y >= M) Z *= 1.8f;
                const int16_t q = int16_t(detail::rd16(&p[o]));
                o += 2;
                const float fq = float(q);
                // Adds back the 0.6 Z that the encoder took off: with Z = 1, q = 2 gives 2.6 and q
                // = -2 gives -2.6. Zero stays zero.
                pl[size_t(y) * width + x] = q == 0 ? 0.f : (q > 0 ? fq * Z + 0.6f * Z : fq * Z - 0.6f * Z);
            }
        inverseWavelet2D(pl, width, height, K);
        for (size_t i = 0; i < px; ++i) {
            const float y = pl[i];
            // The inverse of the log curve: 2 with eps = 0.002 gives (4 - 1) * 0.002 = 0.006.
            const float m = (std::exp2(std::fabs(y)) - 1.f) * eps;
            pl[i] = y < 0 ? -m : m;
        }
    }
    // Runs after the channel loop because it needs three finished planes. The flag comes from the
    // payload, so the channel count is tested as well.
    if (ycocg && c > 2)
        for (size_t i = 0; i < px; ++i) {
            float r, g, b;
            ycocgToRgb(planes[i], planes[px + i], planes[2 * px + i], r, g, b);
            planes[i] = r;
            planes[px + i] = g;
            planes[2 * px + i] = b;
        }
    if (es == 2) {
        // Pixels are interleaved in groups of eight for the bulk conversion; the arrays fit four
        // channels. Up to seven remaining pixels are converted one sample at a time.
        float tmp[8 * 4];
        uint16_t hb[8 * 4];
        size_t i = 0;
        for (; i + 8 <= px; i += 8) {
            for (size_t j = 0; j < 8; ++j)
                for (size_t k = 0; k < c; ++k) tmp[j * c + k] = planes[k * px + i + j];
            floatsToHalfs(tmp, hb, 8 * c);
            std::memcpy(dst.data() + i * c * 2, hb, 8 * c * 2);
        }
        for (; i < px; ++i)
            for (size_t k = 0; k < c; ++k) {
                const uint16_t h = floatToHalf(planes[k * px + i]);
                std::memcpy(dst.data() + (i * c + k) * 2, &h, 2);
            }
    } else {
        for (size_t i = 0; i < px; ++i)
            for (size_t k = 0; k < c; ++k) std::memcpy(dst.data() + (i * c + k) * 4, &planes[k * px + i], 4);
    }
    return Success;
}

}  // namespace kevo
