/*
 * Checks the wavelet tile coder from the inside out: the bare transforms and colour conversion,
 * then the payload's size and fields, then whole tiles with their error bounds. Chunks are
 * Zstandard frames around that payload. Payload unpacks one and Rezip packs it again, so a test
 * can change a byte or a coefficient and still hand over a well-formed frame; a refusal then comes
 * from the payload checks and not from Zstandard.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <zstd.h>

#include "kevo/kevo_codec.h"
#include "kevo/kevo_wavelet.h"
#include "kevo_test_util.h"

using namespace kevo;
using namespace kevotest;

namespace {
std::vector<uint8_t> Payload(const std::vector<uint8_t>& chunk) {
    // The buffer is sized from the frame header, so the chunk must be an intact frame that records
    // its content size.
    std::vector<uint8_t> p(ZSTD_getFrameContentSize(chunk.data(), chunk.size()));
    ZSTD_decompress(p.data(), p.size(), chunk.data(), chunk.size());
    return p;
}
std::vector<uint8_t> Rezip(const std::vector<uint8_t>& p) {
    std::vector<uint8_t> c(ZSTD_compressBound(p.size()));
    c.resize(ZSTD_compress(c.data(), c.size(), p.data(), p.size(), 1));
    return c;
}
}  // namespace

TEST(KevoWavelet, TransformsInvertAndTheAvxPathEqualsScalar) {
    for (uint32_t levels : {1u, 2u, 5u}) {
        // Both sides are multiples of 32, as five halvings need: they end at 3 and 2.
        const uint32_t W = 96, H = 64;
        auto plane = GradientFloat(W, H, 1, levels, 0.3f);
        const auto orig = plane;
        forwardWavelet2D(plane.data(), W, H, levels);
        auto a = plane, b = plane;
        detail::inverseWavelet2DPath(a.data(), W, H, levels, false);
        detail::inverseWavelet2DPath(b.data(), W, H, levels, true);
        // The two paths must agree bit for bit, so decoded pixels do not depend on the processor.
        // Only the comparison with the original allows for rounding.
        ASSERT_EQ(std::memcmp(a.data(), b.data(), a.size() * 4), 0) << levels;
        for (size_t i = 0; i < orig.size(); ++i) ASSERT_NEAR(a[i], orig[i], 1e-4f);
    }
    float y, co, cg, r, g, b;
    rgbToYCoCg(0.2f, 0.5f, 0.9f, y, co, cg);
    ycocgToRgb(y, co, cg, r, g, b);
    EXPECT_NEAR(r, 0.2f, 1e-6f);
    EXPECT_NEAR(g, 0.5f, 1e-6f);
    EXPECT_NEAR(b, 0.9f, 1e-6f);
}

TEST(KevoWavelet, PayloadLayoutAndSizeRules) {
    std::vector<uint8_t> out;
    KevoWaveletConfig cfg;
    cfg.levels = 2;
    const auto src = AsBytes(GradientFloat(64, 64, 1, 3));
    ASSERT_EQ(compressTileWavelet(src, out, 64, 64, 1, Float, cfg), Success);
    const auto p = Payload(out);
    // 20 header bytes, the 16 x 16 low band left by two levels as 256 floats (1024 bytes), and the
    // other 3840 coefficients at 2 bytes each (7680) make 8724.
    EXPECT_EQ(p.size(), 8724u);
    EXPECT_EQ(detail::rd32(p.data()), 0x5641574Bu);
    EXPECT_EQ(p[10], 2);
    EXPECT_EQ(p[13], 4);
    cfg.levels = 5;
    const auto s96 = AsBytes(GradientHalf(96, 96, 3, 3));
    EXPECT_EQ(compressTileWavelet(s96, out, 96, 96, 3, Half, cfg), Success);
    // Six levels are cut to five before the size is checked: 96 is a multiple of 32 but not of 64,
    // so six would be refused, just as 100 is with three levels below.
    cfg.levels = 6;
    EXPECT_EQ(compressTileWavelet(s96, out, 96, 96, 3, Half, cfg), Success);
    EXPECT_EQ(Payload(out)[10], 5);
    const auto s100 = AsBytes(GradientHalf(100, 100, 1, 3));
    cfg.levels = 3;
    EXPECT_EQ(compressTileWavelet(s100, out, 100, 100, 1, Half, cfg), InvalidArgument);
    cfg.levels = 2;
    EXPECT_EQ(compressTileWavelet(s100, out, 100, 100, 1, Half, cfg), Success);
    EXPECT_EQ(compressTileWavelet(s100, out, 100, 100, 1, UInt32, cfg), InvalidArgument);
    EXPECT_EQ(compressTileWavelet(s100, out, 100, 100, 5, Half, cfg), InvalidArgument);
}

TEST(KevoWavelet, RoundTripWithinTheQuantiserBoundAndDecoderChecks) {
    for (KevoDataType t : {Half, Float})
        for (uint16_t ch : {1, 3, 4})
            for (uint8_t quality : {50, 92, 100}) {
                const uint32_t W = 64, H = 64;
                auto f = GradientFloat(W, H, ch, ch + quality, 0.02f);
                f[5] = INFINITY;
                f[9] = NAN;
                std::vector<uint8_t> src;
                if (t == Half) {
                    std::vector<uint16_t> h(f.size());
                    for (size_t i = 0; i < f.size(); ++i) h[i] = floatToHalf(f[i]);
                    src = AsBytes(h);
                } else {
                    src = AsBytes(f);
                }
                std::vector<uint8_t> chunk;
                ASSERT_EQ(compressBlock(Wavelet, src, chunk, t, ch, W, H, quality, 1, 0.002f), Success);
                std::vector<uint8_t> out(src.size());
                ASSERT_EQ(decompressBlock(Wavelet, chunk, out, t, ch, W, H), Success);
                double worst = 0;
                for (size_t i = 0; i < f.size(); ++i) {
                    float b;
                    if (t == Half) {
                        uint16_t hb;
                        std::memcpy(&hb, &out[i * 2], 2);
                        b = halfToFloat(hb);
                    } else {
                        std::memcpy(&b, &out[i * 4], 4);
                    }
                    if (i == 5 || i == 9) {
                        // Coded as 0 among brighter neighbours: far darker than them, finite.
                        EXPECT_TRUE(std::isfinite(b));
                        // The neighbour is two pixels on in the same channel. One pixel would not
                        // do: with four channels, 5 + 4 is 9, the NaN sample.
                        EXPECT_LT(std::fabs(b), 0.6f * std::fabs(f[i + 2 * ch]));
                        continue;
                    }
                    // The error is relative to the sample, and the added 0.01 stops values near
                    // zero from dominating it.
                    worst = std::max(worst, double(std::fabs(f[i] - b)) / (std::fabs(f[i]) + 0.01));
                }
                EXPECT_LT(worst, quality == 100 ? 0.03 : 0.25) << t << " " << ch << " " << int(quality);
            }
    // Square-side rule: width 0 on a 3-channel half tile of 6144 bytes is a 32x32 tile.
    const auto s32 = AsBytes(GradientHalf(32, 32, 3, 1));
    std::vector<uint8_t> chunk, out(6144);
    ASSERT_EQ(compressBlock(Wavelet, s32, chunk, Half, 3, 0, 0, 92, 1, 0.002f), Success);
    ASSERT_EQ(decompressBlock(Wavelet, chunk, out, Half, 3, 0, 0), Success);
    // A 16 x 32 tile needs only half of this buffer, so the refusal comes from the width in the
    // payload and not from the size.
    EXPECT_EQ(decompressTileWavelet(chunk, out, 16, 32, 3, Half), DecompressionError);  // another width
    std::vector<uint8_t> tiny(10);
    EXPECT_EQ(decompressTileWavelet(chunk, tiny, 32, 32, 3, Half), BufferTooSmall);
    auto p = Payload(chunk);
    p[13] = 3;
    EXPECT_EQ(decompressTileWavelet(Rezip(p), out, 32, 32, 3, Half), UnsupportedVersion);
    // Byte 13 is put back before the first byte is broken, so each refusal has a single cause.
    p[13] = 4;
    p[0] ^= 1;
    EXPECT_EQ(decompressTileWavelet(Rezip(p), out, 32, 32, 3, Half), DecompressionError);
    EXPECT_EQ(decompressTileWavelet(RandomBytes(40, 2), out, 32, 32, 3, Half), DecompressionError);
}

TEST(KevoWavelet, NonFiniteSamplesComeBackAsZero) {
    std::vector<float> z(16 * 16, 0.f);
    z[17] = INFINITY;
    z[40] = NAN;
    z[41] = -INFINITY;
    std::vector<uint8_t> chunk, out(z.size() * 4);
    ASSERT_EQ(compressBlock(Wavelet, AsBytes(z), chunk, Float, 1, 16, 16, 92, 1, 0.002f), Success);
    ASSERT_EQ(decompressBlock(Wavelet, chunk, out, Float, 1, 16, 16), Success);
    // All other samples are zero, so there is no detail to spread into the replaced ones and the
    // result is exact. Comparing bytes also rules out -0.
    EXPECT_EQ(out, std::vector<uint8_t>(out.size(), 0));
}

TEST(KevoWavelet, QuantiserDeadZoneSamples) {
    // One channel, constant except one detail coefficient we control through the payload.
    const uint32_t W = 8, H = 8;
    // A zero plane gives zero coefficients, so the one written below is the only one that is not.
    std::vector<float> zero(W * H, 0.f);
    std::vector<uint8_t> chunk;
    KevoWaveletConfig cfg;
    cfg.levels = 1;
    cfg.quality = 100;
    ASSERT_EQ(compressTileWavelet(AsBytes(zero), chunk, W, H, 1, Float, cfg), Success);
    auto p = Payload(chunk);
    const float Z = 0.004f;  // quality 100, weight 1, position (4, 0) is not in the 1.8 band
    // The low band holds 16 floats of 4 bytes, so this is byte 84.
    const size_t at = 20 + 4 * 16;  // after the 4x4 LL band, first quantised position (4, 0)
    detail::wr16(&p[at], 1);
    std::vector<uint8_t> out(W * H * 4);
    ASSERT_EQ(decompressTileWavelet(Rezip(p), out, W, H, 1, Float), Success);
    // The plane before the inverse transform held 1.6 * Z at (4, 0); check via the forward transform.
    std::vector<float> back(W * H);
    std::memcpy(back.data(), out.data(), out.size());
    // Applies the logarithmic curve again, which the decoder has undone, to get back to the values
    // the transform works on: 0.002 maps to 1, and 0 stays 0.
    for (float& v : back) v = (v < 0 ? -1.f : 1.f) * std::log2(std::fabs(v) / 0.002f + 1.f);
    forwardWavelet2D(back.data(), W, H, 1);
    // A quantised 1 is rebuilt as 1.6 steps and not as one, so 1.6 * 0.004 = 0.0064 is expected.
    EXPECT_NEAR(back[4], 1.6f * Z, 1e-5f);
}
