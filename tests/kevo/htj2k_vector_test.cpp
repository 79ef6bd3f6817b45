// The blockwise vector domain transform of HTJ2K tiles against the plain per-sample one:
// the same chunk bytes, the same reconstruction and the same decoded pixels, on ragged tile
// sizes, every channel count, both sample types, both curves, residuals and hostile samples.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "kevo/kevo_half.h"
#include "kevo/kevo_htj2k.h"

using namespace kevo;

namespace {

// What one encode yields; comparing two of these byte for byte shows whether both domain paths
// agree.
struct Coded {
    KevoResult result = Success;
    std::vector<uint8_t> chunk, reconstruction;
};

Coded EncodeWith(bool direct, const std::vector<uint8_t>& src, uint32_t w, uint32_t h, uint16_t c, uint16_t type,
                 const KevoHtj2kConfig& cfg) {
    // The switch lives outside the call and affects later encodes and decodes, so it is put back
    // to the vector path before returning. Leaving it on would make the next comparison run the
    // direct path twice.
    detail::htj2kUseDirectDomain(direct);
    Coded r;
    KevoHtj2kEncodeOut eo;
    eo.reconstruction = &r.reconstruction;
    r.result = compressTileHtj2k(src, r.chunk, w, h, c, type, cfg, &eo);
    detail::htj2kUseDirectDomain(false);
    return r;
}

std::vector<uint8_t> DecodeWith(bool direct, const std::vector<uint8_t>& chunk, uint32_t w, uint32_t h, uint16_t c,
                                uint16_t type, uint8_t reduction, const uint8_t* prediction, KevoResult& result) {
    const size_t es = type == Half ? 2 : 4;
    // The buffer has the reduced size, with each side at least 1, and starts as zeros, so bytes
    // that a refused decode leaves alone still compare equal between the two paths.
    std::vector<uint8_t> out(size_t(std::max(1u, w >> reduction)) * std::max(1u, h >> reduction) * c * es);
    detail::htj2kUseDirectDomain(direct);
    result = decompressTileHtj2k(chunk, out, w, h, c, type, reduction, prediction);
    detail::htj2kUseDirectDomain(false);
    return out;
}

// Samples around `centre` with spread, and (when hostile) infinities, NaNs, huge values,
// subnormals and negative zeros sprinkled in.
std::vector<uint8_t> Samples(size_t n, uint16_t type, float centre, float spread, bool hostile, uint32_t seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> d(centre, spread);
    const size_t es = type == Half ? 2 : 4;
    std::vector<uint8_t> v(n * es);
    for (size_t i = 0; i < n; ++i) {
        float x = d(rng);
        if (hostile) {
            // Six of the 23 outcomes replace the sample, about a quarter of them, so special
            // values often share a vector block with ordinary ones.
            switch (rng() % 23) {
            // Both values are finite but near the top of their type, whose limits are 65504 and
            // about 3.4e38.
            case 0: x = type == Half ? 60000.f : 3e38f; break;
            case 1: x = -0.f; break;
            // As a half this is subnormal, the smallest normal half being about 6.1e-5; as a float
            // it is an ordinary small number.
            case 2: x = 3e-7f; break;
            case 3: x = std::numeric_limits<float>::infinity(); break;
            case 4: x = std::numeric_limits<float>::quiet_NaN(); break;
            case 5: x = -1e4f; break;
            default: break;
            }
        }
        if (type == Half) {
            const uint16_t hb = floatToHalf(x);
            std::memcpy(&v[i * 2], &hb, 2);
        } else {
            std::memcpy(&v[i * 4], &x, 4);
        }
    }
    return v;
}

}  // namespace

TEST(KevoHtj2kVector, BlockwiseDomainMatchesPerSampleDomain) {
    struct Case {
        uint32_t w, h;
        uint16_t c, type;
        bool ycocg;
        float eps, fadeLo, fadeHi;
        uint8_t quality;
        bool residual, hostile;
    };
    const Case cases[] = {
        {64, 64, 3, Half, true, 0.002f, 0, 0, 92, false, false},   // whole blocks
        {37, 53, 3, Half, true, 0.002f, 0, 0, 92, false, true},    // ragged, tail pixels
        {100, 70, 4, Half, true, 0.01f, 2, 20, 80, false, false},  // perceptual curve, alpha
        {67, 29, 4, Float, true, 0.002f, 0, 0, 60, true, true},    // residual, hostile floats
        {64, 64, 1, Float, false, 0.002f, 0, 0, 50, false, true},
        {129, 65, 2, Float, false, 0.01f, 1, 30, 97, true, false},
        {33, 17, 3, Float, true, 0.05f, 3, 10, 10, true, true},
        {200, 9, 4, Half, false, 0.003f, 0, 0, 100, false, true},
        {31, 31, 3, Half, false, 0.002f, 0, 0, 1, false, true},
        {5, 4, 3, Half, true, 0.002f, 0, 0, 92, true, false},      // smaller than one vector block
    };
    uint32_t seed = 1;
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.w) + "x" + std::to_string(k.h) + " c" + std::to_string(k.c) +
                     (k.type == Half ? " half" : " float") + (k.ycocg ? " ycocg" : "") + (k.residual ? " residual" : "") +
                     (k.hostile ? " hostile" : ""));
        const size_t n = size_t(k.w) * k.h * k.c;
        const auto src = Samples(n, k.type, 0.4f, k.hostile ? 4.f : 0.3f, k.hostile, seed++);
        // Built for every case, used or not, so the seeds of later cases do not depend on the
        // residual flag. The separate seed keeps the prediction different from the source.
        const auto pred = Samples(n, k.type, 0.4f, 0.3f, false, seed++);
        KevoHtj2kConfig cfg;
        cfg.quality = k.quality;
        cfg.epsilon = k.eps;
        cfg.ycocg = k.ycocg;
        cfg.fadeLow = k.fadeLo;
        cfg.fadeHigh = k.fadeHi;
        if (k.residual) cfg.prediction = pred.data();
        const Coded direct = EncodeWith(true, src, k.w, k.h, k.c, k.type, cfg);
        const Coded vector = EncodeWith(false, src, k.w, k.h, k.c, k.type, cfg);
        ASSERT_EQ(direct.result, Success);
        ASSERT_EQ(vector.result, Success);
        // Bytes are compared, not numbers, so the sign of a zero counts and equal NaN patterns
        // match.
        EXPECT_EQ(vector.chunk, direct.chunk);
        EXPECT_EQ(vector.reconstruction, direct.reconstruction);
        // pred holds a full-size tile, which is more than enough for the smaller one read at
        // reduction 1.
        for (uint8_t reduction : {0, 1}) {
            // A reduced read predicts from a tile of the reduced size.
            const uint8_t* p = k.residual ? pred.data() : nullptr;
            KevoResult rd, rv;
            // Both decoders read the chunk of the direct encoder, so a difference here comes from
            // decoding alone.
            const auto a = DecodeWith(true, direct.chunk, k.w, k.h, k.c, k.type, reduction, p, rd);
            const auto b = DecodeWith(false, direct.chunk, k.w, k.h, k.c, k.type, reduction, p, rv);
            EXPECT_EQ(rv, rd) << "reduction " << int(reduction);
            EXPECT_EQ(b, a) << "reduction " << int(reduction);
            // Very small tiles may have no level to drop, so at reduction 1 the two paths only
            // have to return the same result. Full size must succeed and match the encoder.
            if (reduction == 0) {
                EXPECT_EQ(rd, Success);
                EXPECT_EQ(a, direct.reconstruction);
            }
        }
    }
}

// Samples whose logarithm lands within a few units in the last place of a rounding boundary:
// here the four-lane logarithm alone could round the other way than log2f.
TEST(KevoHtj2kVector, LogarithmNearRoundingBoundariesMatchesLog2f) {
    for (uint8_t quality : {1, 50, 92, 100}) {
        for (bool ycocg : {false, true}) {
            SCOPED_TRACE("quality " + std::to_string(quality) + (ycocg ? " ycocg" : " plain"));
            const float eps = 0.002f;
            // The quantiser step falls as quality rises: 0.1624 at quality 1, 0.0168 at 92 and
            // 0.004 at 100.
            const float step = (1.f - float(quality) / 100.f) * 0.16f + 0.004f;
            const double inv = double(1.f / step);
            std::vector<float> values;
            for (int k = 0; k < 4000; k += 7) {
                // Inverts log2(1 + x / eps) * inv for the value k + 0.5, halfway between two
                // integers. At quality 100 and k = 0, inv is 250, so arg = 2^0.002 = 1.001387 and
                // x is about 2.77e-6.
                const double arg = std::exp2((k + 0.5) / inv);
                float x = float((arg - 1.0) * eps);
                // At low quality the boundaries grow quickly and would overflow a float before k
                // reaches 4000; the negated test also stops on a NaN.
                if (!(x < 1e30f)) break;
                // Moves 12 floats below the boundary, then walks up through 24 neighbours, which
                // covers 12 below to 11 above it. Signs alternate, so both halves of the curve are
                // tried.
                for (int u = 0; u < 12; ++u) x = std::nextafter(x, 0.f);
                for (int u = 0; u < 24; ++u, x = std::nextafter(x, 1e38f)) values.push_back(u % 2 ? x : -x);
            }
            const uint16_t c = ycocg ? 3 : 1;
            // The height rounds up to hold all values, and the spare places in the last row start
            // again from the first value. A width of 61 leaves one pixel over after fifteen groups
            // of four.
            const uint32_t w = 61, h = uint32_t((values.size() + w - 1) / w);
            std::vector<uint8_t> src(size_t(w) * h * c * 4);
            for (size_t i = 0; i < size_t(w) * h; ++i)
                for (uint16_t ch = 0; ch < c; ++ch) {
                    const float v = values[i % values.size()];  // grey pixels: luma is the sample
                    std::memcpy(&src[(i * c + ch) * 4], &v, 4);
                }
            KevoHtj2kConfig cfg;
            cfg.quality = quality;
            cfg.epsilon = eps;
            cfg.ycocg = ycocg;
            const Coded direct = EncodeWith(true, src, w, h, c, Float, cfg);
            const Coded vector = EncodeWith(false, src, w, h, c, Float, cfg);
            ASSERT_EQ(direct.result, Success);
            ASSERT_EQ(vector.result, Success);
            EXPECT_EQ(vector.chunk, direct.chunk);
            EXPECT_EQ(vector.reconstruction, direct.reconstruction);
        }
    }
}

TEST(KevoHtj2kVector, ClampRowMatchesScalarClampAtEveryTailLength) {
    const int32_t edges[] = {INT_MIN, INT_MIN + 1, -65536, -32769, -32768, -32767, -32766, -1, 0,
                             1,       32766,       32767,  32768,  32769,  65535,  INT_MAX - 1, INT_MAX};
    std::vector<int32_t> in;
    // Seventeen values repeated three times make 51. As 17 is one more than a multiple of four,
    // each value moves to another lane of a four-lane block in the next round.
    for (int r = 0; r < 3; ++r)
        for (int32_t e : edges) in.push_back(e);
    for (uint32_t n = 0; n <= in.size(); ++n) {
        // The offsets shift the input's alignment and change which value meets the tail;
        // combinations that would run past the input are skipped.
        for (uint32_t start : {0u, 1u, 3u}) {
            if (start + n > in.size()) continue;
            // No clamped edge value equals 12345, so a write just past the row shows in out[n].
            // The limits are symmetric: -32768 becomes -32767.
            std::vector<int32_t> out(n + 2, 12345);
            detail::clampRow(in.data() + start, n, out.data());
            for (uint32_t i = 0; i < n; ++i)
                ASSERT_EQ(out[i], std::clamp<int32_t>(in[start + i], -32767, 32767))
                    << "length " << n << " start " << start << " at " << i;
            EXPECT_EQ(out[n], 12345) << "wrote past the row, length " << n;
        }
    }
}
