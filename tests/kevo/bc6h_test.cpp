#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "kevo/kevo_bc6h.h"
#include "kevo/kevo_codec.h"
#include "bc6h_block_kinds.h"
#include "kevo_exr_fixtures.h"
#include "kevo_test_util.h"

using namespace kevo;
using namespace kevotest;

namespace {
struct ErrorStats {
    double meanRel = 0, maxRel = 0, p99 = 0;
};
// Error of each sample relative to its pixel's brightness (mean of R, G, B, at least 1/64), as
// the eye judges HDR error: a dark channel next to a bright one may move by a bright step.
ErrorStats Compare(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b, uint32_t ca, uint32_t cb,
                   size_t pixels) {
    ErrorStats s;
    double sum = 0;
    std::vector<double> all;
    for (size_t i = 0; i < pixels; ++i) {
        double lum = 0;
        for (uint32_t c = 0; c < 3; ++c) lum += std::fabs(halfToFloat(a[i * ca + c])) / 3;
        for (uint32_t c = 0; c < 3; ++c) {
            const double x = halfToFloat(a[i * ca + c]), y = halfToFloat(b[i * cb + c]);
            const double r = std::fabs(x - y) / std::max(lum, 1.0 / 64);
            sum += r;
            all.push_back(r);
            s.maxRel = std::max(s.maxRel, r);
        }
    }
    s.meanRel = sum / double(pixels * 3);
    std::sort(all.begin(), all.end());
    s.p99 = all.empty() ? 0 : all[all.size() * 99 / 100];
    return s;
}
}  // namespace

TEST(KevoBc6h, FlatBlocksAndClamping) {
    std::vector<uint16_t> ones(16 * 3, 0x3C00), out(16 * 4, 0);
    KevoBC6HBlock b;
    encodeBC6HBlock(ones.data(), 3, 12, b);
    decodeBC6HBlock(b, out.data(), 4, 16);
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(halfToFloat(out[i * 4]), 1.f, 1e-3f);
        EXPECT_EQ(out[i * 4 + 3], 0x3C00);
    }
    // Negative and NaN samples encode as 0, +infinity as 65504 (the largest BC6H value).
    struct Case {
        uint16_t in, out;
    };
    for (Case c : {Case{0xBC00, 0}, Case{0x7E00, 0}, Case{0xFE00, 0}, Case{0x7C00, 0x7BFF}, Case{0x7BFF, 0x7BFF}}) {
        std::vector<uint16_t> same(16 * 3, c.in), dec(16 * 3);
        encodeBC6HBlock(same.data(), 3, 12, b);
        decodeBC6HBlock(b, dec.data(), 3, 12);
        EXPECT_EQ(dec, std::vector<uint16_t>(16 * 3, c.out)) << std::hex << c.in;
    }
    KevoBC6HBlock z;
    encodeBC6HBlock(nullptr, 3, 12, z);
    encodeBC6HBlock(ones.data(), 2, 12, z);
    EXPECT_EQ(std::vector<uint8_t>(z.bytes, z.bytes + 16), std::vector<uint8_t>(16, 0));
}

TEST(KevoBc6h, TileAndImageEntryPoints) {
    std::vector<uint8_t> out;
    const auto t44 = AsBytes(std::vector<uint16_t>(16 * 3, 0x3C00));
    EXPECT_EQ(compressTileBC6H(t44, out, 6, 6, 3), InvalidArgument);
    EXPECT_EQ(compressTileBC6H(t44, out, 4, 4, 2), InvalidArgument);
    EXPECT_EQ(compressTileBC6H(std::span<const uint8_t>(t44.data(), 10), out, 4, 4, 3), InvalidArgument);
    ASSERT_EQ(compressTileBC6H(t44, out, 4, 4, 3), Success);
    EXPECT_EQ(out.size(), 16u);
    std::vector<uint8_t> dst(96);
    EXPECT_EQ(decompressTileBC6H(std::span<const uint8_t>(out.data(), 15), dst, 4, 4, 3), DecompressionError);
    std::vector<uint8_t> dst95(95);
    EXPECT_EQ(decompressTileBC6H(out, dst95, 4, 4, 3), BufferTooSmall);
    EXPECT_EQ(decompressTileBC6H(out, dst, 4, 4, 5), InvalidArgument);
    EXPECT_EQ(decompressTileBC6H(out, dst, 4, 4, 3), Success);
    EXPECT_EQ(decompressBlock(Bc6h, out, dst, Float, 3, 4, 4), InvalidArgument);
    // Images of any size: a 6x6 image is 2x2 blocks whose outer pixels repeat the last column and
    // row, so it codes exactly like the 8x8 tile padded that way, and decodes to that tile's crop.
    auto px = GradientHalf(6, 6, 4, 3, 0.05f);
    std::vector<uint16_t> padded(8 * 8 * 4);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            for (int c = 0; c < 4; ++c) padded[(y * 8 + x) * 4 + c] = px[(std::min(y, 5u) * 6 + std::min(x, 5u)) * 4 + c];
    std::vector<KevoBC6HBlock> blocks;
    compressImageToBC6H(px.data(), 6, 6, 4, blocks);
    ASSERT_EQ(blocks.size(), 4u);
    std::vector<uint8_t> tileChunk;
    ASSERT_EQ(compressTileBC6H(AsBytes(padded), tileChunk, 8, 8, 4), Success);
    ASSERT_EQ(tileChunk.size(), 64u);
    EXPECT_EQ(std::memcmp(tileChunk.data(), blocks.data(), 64), 0);
    std::vector<uint8_t> tileOut(8 * 8 * 4 * 2);
    ASSERT_EQ(decompressTileBC6H(tileChunk, tileOut, 8, 8, 4), Success);
    std::vector<uint16_t> back(6 * 6 * 4, 0xFFFF);
    decompressBC6HToImage(blocks, 6, 6, 4, back.data());
    for (uint32_t y = 0; y < 6; ++y)
        ASSERT_EQ(std::memcmp(&back[y * 6 * 4], &tileOut[y * 8 * 4 * 2], 6 * 4 * 2), 0) << y;
    for (size_t i = 0; i < 36; ++i) EXPECT_EQ(back[i * 4 + 3], 0x3C00);
    std::vector<uint16_t> untouched(6 * 6 * 4, 0x1234);
    decompressBC6HToImage(std::span<const KevoBC6HBlock>(blocks.data(), 3), 6, 6, 4, untouched.data());
    EXPECT_EQ(untouched, std::vector<uint16_t>(6 * 6 * 4, 0x1234));
    compressImageToBC6H(px.data(), 6, 6, 1, blocks);
    EXPECT_TRUE(blocks.empty());
}

// The encoder's quality on real pictures, error relative to pixel brightness. Smooth pictures:
// mean under 0.5 %, worst under 3 %. Textured ones (noise at every pixel): mean under 6 %, 99th
// percentile under 40 % (a 4x4 block holds at most two colour lines interpolated in half-float
// bit space, so a near-black pixel among bright ones cannot be kept; the worst case is unbounded).
TEST(KevoBc6h, EncoderErrorStaysWithinItsBoundOnRealPictures) {
    for (const char* pattern : {"gradient", "noise", "checker", "rings"}) {
        const Picture p = ExrPicture(pattern, 128, 128);
        if (p.half.empty()) GTEST_SKIP() << "oiiotool not available";
        ASSERT_EQ(p.channels, 3u);
        std::vector<KevoBC6HBlock> blocks;
        compressImageToBC6H(p.half.data(), p.width, p.height, 3, blocks);
        std::vector<uint16_t> back(p.half.size());
        decompressBC6HToImage(blocks, p.width, p.height, 3, back.data());
        const auto s = Compare(p.half, back, 3, 3, size_t(p.width) * p.height);
        std::printf("[bc6h] %-8s mean relative error %.4f, 99th percentile %.4f, worst %.4f\n", pattern, s.meanRel,
                    s.p99, s.maxRel);
        const bool smooth = std::string(pattern) == "gradient" || std::string(pattern) == "checker";
        if (smooth) {
            EXPECT_LT(s.meanRel, 0.005) << pattern;
            EXPECT_LT(s.maxRel, 0.03) << pattern;
        } else {
            EXPECT_LT(s.meanRel, 0.06) << pattern;
            EXPECT_LT(s.p99, 0.40) << pattern;
        }
    }
}

// The quick search against the wide one, kind by kind: a broken shortcut (a lost second region, a
// wrong shape, a mode that cannot hold the endpoints, a lost refit) drops one of these below its floor.
TEST(KevoBc6h, QuickSearchKeepsCloseToTheWideSearch) {
    struct Kind {
        const char* name;
        double floorDb;  // quick PSNR at least the wide one's less this
    };
    const uint32_t W = 64, H = 64;
    // Measured gaps: flat 0.07, gradient 1.5, edge 2.9, signed 1.7, bright 1.8, shape 7.4 dB. With the
    // second region lost they grow to 4.1, 7.1, 5.7, 3.4 and 12.2 dB.
    for (const Kind& k : {Kind{"flat", 0.25}, Kind{"gradient", 2.0}, Kind{"edge", 3.5}, Kind{"signed", 2.25},
                          Kind{"bright", 2.5}, Kind{"shape", 8.0}}) {
        const auto px = BlockKindPicture(k.name, W, H);
        std::vector<KevoBC6HBlock> quick, wide;
        compressImageToBC6H(px.data(), W, H, 3, quick, KevoBC6HSearch::Fast);
        compressImageToBC6H(px.data(), W, H, 3, wide, KevoBC6HSearch::Thorough);
        ASSERT_EQ(quick.size(), size_t(W / 4) * (H / 4));
        for (const auto& b : quick) ASSERT_NE(bc6h::blockMode(b.bytes), 0) << k.name;
        const double pq = HalfCodePsnr(px, quick, W, H), pw = HalfCodePsnr(px, wide, W, H);
        std::printf("[bc6h] %-8s quick %.2f dB, wide %.2f dB\n", k.name, pq, pw);
        EXPECT_GE(pq, pw - k.floorDb) << k.name;
    }
}
