/*
 * Tests the HTJ2K tile codec from single header bytes up to whole container files. Most tests
 * encode a synthetic gradient and then compare the decoder's output with the encoder's own
 * reconstruction, because the coding is lossy and the source itself would not match. Others patch
 * header bytes to provoke refusals, or pass the bare codestream, which starts 56 bytes into a
 * chunk, to an outside decoder. The container test closes the circle: writer, reader and direct
 * tile decoding must agree on the same pixels at full and reduced size.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "kevo/kevo_htj2k.h"
#include "kevo/kevo_reader.h"
#include "kevo/kevo_writer.h"
#include "kevo_test_util.h"

using namespace kevo;
using namespace kevotest;

namespace {
// Uses EXPECT because ASSERT cannot return from a function with a result. After a failed encode
// the caller still gets whatever is in out, so later checks may fail as well.
std::vector<uint8_t> Encode(const std::vector<uint8_t>& src, uint32_t w, uint32_t h, uint16_t c, uint16_t t,
                            KevoHtj2kConfig cfg = {}, KevoHtj2kEncodeOut* eo = nullptr) {
    std::vector<uint8_t> out;
    EXPECT_EQ(compressTileHtj2k(src, out, w, h, c, t, cfg, eo), Success);
    return out;
}
}  // namespace

TEST(KevoHtj2k, SettingsRefusalsAndLevelRule) {
    // 2,800,000 bytes are more than any tile refused below needs (70000 x 4 halves take 560,000),
    // so a short source cannot be the cause until the 10-byte vector is passed on purpose.
    std::vector<uint8_t> big(size_t(70000) * 4 * 2 * 5);
    std::vector<uint8_t> out;
    KevoHtj2kConfig cfg;
    EXPECT_EQ(compressTileHtj2k(big, out, 3, 100, 1, Half, cfg, nullptr), InvalidArgument);
    EXPECT_EQ(compressTileHtj2k(big, out, 70000, 4, 1, Half, cfg, nullptr), InvalidArgument);
    EXPECT_EQ(compressTileHtj2k(big, out, 8, 8, 5, Half, cfg, nullptr), InvalidArgument);
    EXPECT_EQ(compressTileHtj2k(big, out, 8, 8, 1, UInt32, cfg, nullptr), InvalidArgument);
    EXPECT_EQ(compressTileHtj2k(std::vector<uint8_t>(10), out, 8, 8, 1, Half, cfg, nullptr), InvalidArgument);
    // The expected counts leave the shorter side at 4 or more: 64 halves four times to 4, while 6
    // would drop to 3 at the first halving and gets no level. For a 512 tile a request of 9 is cut
    // to 6 and a request of 0 raised to 1.
    EXPECT_EQ(detail::htj2kLevelsFor(6, 6, 5), 0u);
    EXPECT_EQ(detail::htj2kLevelsFor(64, 64, 5), 4u);
    EXPECT_EQ(detail::htj2kLevelsFor(512, 512, 5), 5u);
    EXPECT_EQ(detail::htj2kLevelsFor(512, 512, 9), 6u);
    EXPECT_EQ(detail::htj2kLevelsFor(512, 512, 0), 1u);
    EXPECT_EQ(htj2kUsableLevels(64, 64, 8), 4u);
    EXPECT_EQ(htj2kUsableLevels(256, 32, 8), 3u);
    EXPECT_EQ(htj2kUsableLevels(100, 100, 0), 0u);
    const auto six = Encode(AsBytes(GradientHalf(6, 6, 1, 1)), 6, 6, 1, Half);
    EXPECT_EQ(six[8], 0);
    // The hint packs two prefix lengths in units of 16 bytes: the high half serves reduction 1 (3
    // * 16 = 48), the low half reductions 2 to 6 (2 * 16 = 32). Reduction 0 needs the whole chunk,
    // a hint of 0 also yields the whole chunk, and no prefix exceeds the chunk size.
    EXPECT_EQ(htj2kPrefixBytesFromHint(0x00030002, 1, 1000), 48u);
    for (uint32_t r = 2; r <= 6; ++r) EXPECT_EQ(htj2kPrefixBytesFromHint(0x00030002, r, 1000), 32u);
    EXPECT_EQ(htj2kPrefixBytesFromHint(0x00030002, 0, 1000), 1000u);
    EXPECT_EQ(htj2kPrefixBytesFromHint(0x00030002, 1, 40), 40u);
    EXPECT_EQ(htj2kPrefixBytesFromHint(0, 1, 40), 40u);
    std::array<uint32_t, 7> sizes = {500, 100, 33, 0, 0, 0, 0};
    // Lengths round up to whole units so that a prefix is never too short: 100 bytes take 7 units
    // and 33 bytes take 3.
    EXPECT_EQ(htj2kPackPrefixHint(sizes), (7u << 16) | 3u);
    sizes[1] = 0x100000;
    // 0x100000 bytes are 0x10000 units, one more than 16 bits can hold, so that half becomes 0.
    EXPECT_EQ(htj2kPackPrefixHint(sizes) >> 16, 0u);
}

TEST(KevoHtj2k, HeaderFieldsCurveAndQuantisation) {
    const auto src = AsBytes(GradientFloat(32, 32, 1, 2));
    KevoHtj2kConfig cfg;
    const auto v1 = Encode(src, 32, 32, 1, Float, cfg);
    EXPECT_EQ(detail::rd32(v1.data()), kKhtjTag);
    EXPECT_EQ(v1[4], 1);
    EXPECT_EQ(v1[26], 0);
    EXPECT_EQ(v1[27], 0);
    // The payload size stands at offset 22 and again at 28, where the prefix sizes begin; the
    // full-resolution prefix is the whole codestream behind the 56-byte header.
    EXPECT_EQ(detail::rd32(&v1[22]), v1.size() - 56);
    EXPECT_EQ(detail::rd32(&v1[28]), v1.size() - 56);
    EXPECT_EQ(htj2kChunkLevels(v1), v1[8]);
    EXPECT_FALSE(htj2kChunkIsResidual(v1));
    cfg.epsilon = 0.01f;
    cfg.fadeLow = 2.f;
    cfg.fadeHigh = 20.f;
    const auto v2 = Encode(src, 32, 32, 1, Float, cfg);
    // Switching the curve on raises the version byte to 2 and fills bytes 26 and 27, which stay 0
    // in version 1.
    EXPECT_EQ(v2[4], 2);
    EXPECT_EQ(v2[26] >> 1, 12);
    EXPECT_EQ(v2[27], 122);
    cfg.epsilon = 0.002f;
    EXPECT_EQ(Encode(src, 32, 32, 1, Float, cfg)[4], 1);  // curve stays off at the default epsilon
    // Quality 100: step 0.004; 1.0 at epsilon 0.002 is log2(501) -> 2242.
    std::vector<float> ones(16 * 16, 1.f);
    KevoHtj2kConfig q;
    // Even the highest quality quantises: log2(1 + 1 / 0.002) = 8.9687, and divided by 0.004 that
    // is 2242.2, stored as 2242.
    q.quality = 100;
    const auto c = Encode(AsBytes(ones), 16, 16, 1, Float, q);
    float step;
    std::memcpy(&step, &c[18], 4);
    EXPECT_FLOAT_EQ(step, 0.004f);
    std::vector<int32_t> ints;
    // Reads the integers before dequantisation, so the check does not depend on the inverse curve.
    // The first and last sample stand for the flat tile.
    ASSERT_TRUE(detail::htj2kCodestreamToIntegers(c.data() + 56, c.size() - 56, 16, 16, 1, c[8], 0, ints));
    EXPECT_EQ(ints[0], 2242);
    EXPECT_EQ(ints[255], 2242);
}

TEST(KevoHtj2k, DecoderReproducesTheEncodersReconstructionExactly) {
    for (KevoDataType t : {Half, Float})
        for (uint16_t ch : {1, 2, 3, 4})
            for (bool curve : {false, true}) {
                const uint32_t W = 64, H = 64;
                const auto src = t == Half ? AsBytes(GradientHalf(W, H, ch, ch, 0.05f))
                                           : AsBytes(GradientFloat(W, H, ch, ch, 0.05f));
                KevoHtj2kConfig cfg;
                // The colour transform needs three colour channels, so tiles with one or two go
                // without it.
                cfg.ycocg = ch > 2;
                if (curve) {
                    // A changed epsilon is needed here, because at 0.002 the fade limits alone
                    // leave the curve off.
                    cfg.epsilon = 0.01f;
                    cfg.fadeLow = 0.f;
                    cfg.fadeHigh = 5.f;
                }
                std::vector<uint8_t> recon;
                KevoHtj2kEncodeOut eo;
                // The encoder writes here the pixels it expects the decoder to produce; the buffer
                // must outlive the encode call.
                eo.reconstruction = &recon;
                const auto chunk = Encode(src, W, H, ch, t, cfg, &eo);
                std::vector<uint8_t> out(src.size());
                ASSERT_EQ(decompressTileHtj2k(chunk, out, W, H, ch, t, 0, nullptr), Success);
                ASSERT_EQ(out, recon) << t << " " << ch << " " << curve;
                // And the loss stays within the quantiser's bound (relative error in the log domain).
                double worst = 0;
                for (size_t i = 0; i < W * H * ch; ++i) {
                    float a, b;
                    if (t == Half) {
                        uint16_t ha, hb;
                        std::memcpy(&ha, &src[i * 2], 2);
                        std::memcpy(&hb, &out[i * 2], 2);
                        a = halfToFloat(ha);
                        b = halfToFloat(hb);
                    } else {
                        std::memcpy(&a, &src[i * 4], 4);
                        std::memcpy(&b, &out[i * 4], 4);
                    }
                    // The added 0.01 keeps black samples from dividing by zero and makes the error
                    // nearly absolute there. For a = 1 the limit of 0.12 allows a difference of
                    // about 0.121.
                    worst = std::max(worst, double(std::fabs(a - b)) / (std::fabs(a) + 0.01));
                }
                EXPECT_LT(worst, 0.12) << t << " " << ch << " " << curve;
            }
}

TEST(KevoHtj2k, ReductionsResidualsAndCorruptHeaders) {
    const uint32_t W = 128, H = 128;
    const auto src = AsBytes(GradientHalf(W, H, 3, 5));
    const auto chunk = Encode(src, W, H, 3, Half);
    // Reduction 1 halves both sides, so 128 x 128 becomes 64 x 64 with three 2-byte samples per
    // pixel.
    std::vector<uint8_t> half(64 * 64 * 3 * 2);
    ASSERT_EQ(decompressTileHtj2k(chunk, half, W, H, 3, Half, 1, nullptr), Success);
    EXPECT_EQ(decompressTileHtj2k(chunk, half, W, H, 3, Half, 6, nullptr), DecompressionError);
    std::vector<uint8_t> small(10);
    EXPECT_EQ(decompressTileHtj2k(chunk, small, W, H, 3, Half, 0, nullptr), BufferTooSmall);
    std::vector<uint8_t> out(src.size());
    // out is also too small for the wider tile, yet the result is DecompressionError: the size in
    // the header is compared before the buffer is measured.
    EXPECT_EQ(decompressTileHtj2k(chunk, out, W + 1, H, 3, Half, 0, nullptr), DecompressionError);
    EXPECT_EQ(decompressTileHtj2k(chunk, out, W, H, 3, UInt32, 0, nullptr), InvalidArgument);
    // 40 bytes are fewer than the 56-byte header, so there is not even a complete header to read.
    EXPECT_EQ(decompressTileHtj2k(std::span<const uint8_t>(chunk.data(), 40), out, W, H, 3, Half, 0, nullptr),
              DecompressionError);
    auto bad = chunk;
    // A first prefix one byte longer than the payload would point past the chunk and must be
    // refused.
    detail::wr32(&bad[28], detail::rd32(&bad[22]) + 1);
    EXPECT_EQ(decompressTileHtj2k(bad, out, W, H, 3, Half, 0, nullptr), DecompressionError);
    bad = chunk;
    bad[4] = 3;
    EXPECT_EQ(decompressTileHtj2k(bad, out, W, H, 3, Half, 0, nullptr), DecompressionError);

    // Residual against a prediction: without it -11, with it the encoder's reconstruction.
    const auto pred = AsBytes(GradientHalf(W, H, 3, 6));
    KevoHtj2kConfig cfg;
    // The config holds a bare pointer, so pred has to stay alive through the encode, and the
    // decoder must be given the same pixels.
    cfg.prediction = pred.data();
    std::vector<uint8_t> recon;
    KevoHtj2kEncodeOut eo;
    eo.reconstruction = &recon;
    const auto res = Encode(src, W, H, 3, Half, cfg, &eo);
    EXPECT_TRUE(htj2kChunkIsResidual(res));
    EXPECT_FALSE(eo.residualZero);
    EXPECT_EQ(decompressTileHtj2k(res, out, W, H, 3, Half, 0, nullptr), ResidualFrame);
    ASSERT_EQ(decompressTileHtj2k(res, out, W, H, 3, Half, 0, pred.data()), Success);
    EXPECT_EQ(out, recon);
    // Predicting the source from itself leaves nothing to code, which the encoder reports through
    // residualZero.
    cfg.prediction = src.data();
    Encode(src, W, H, 3, Half, cfg, &eo);
    EXPECT_TRUE(eo.residualZero);
}

TEST(KevoHtj2k, TileCodestreamsDecodeIdenticallyThroughOjphExpand) {
    if (std::system("command -v ojph_expand > /dev/null 2>&1") != 0) GTEST_SKIP() << "ojph_expand not installed";
    const auto dir = TempDir("ojph");
    // ojph_expand writes samples as unsigned, clamping negatives to 0: one channel carries only
    // positive integers (no YCoCg); the three-channel chroma planes are compared with that clamp.
    for (uint16_t ch : {1, 3}) {
        const uint32_t W = 128, H = 64;
        const auto src = AsBytes(GradientFloat(W, H, ch, 11, 0.2f));
        // Through the container: write an HTJ2K layer, take one tile's codestream out of the file.
        KevoWriter w(W, H, 64, 0);
        w.compressionProfile = ProfileHtj2k;
        w.setAovData(w.addAov("beauty", ch, Float, Color, Raw), src);
        const std::string kv = (dir / "frame.kvfx").string();
        ASSERT_EQ(w.writeToFile(kv), Success);
        KevoReader r;
        ASSERT_EQ(r.open(kv), Success);
        // A picture of 128 x 64 with 64-pixel tiles has two tiles, and index 1 takes the second.
        const auto& c = r.chunks[r.chunkList(0, 0)->at(1)];
        ASSERT_EQ(c.codec, Htj2k);
        std::vector<uint8_t> chunk(c.compressedSize);
        ASSERT_TRUE(r.readAt(c.offset, chunk.data(), chunk.size()));
        const std::vector<uint8_t> cs(chunk.begin() + 56, chunk.end());
        WriteFile(dir / "tile.j2c", cs);
        const std::string out = (dir / "tile.yuv").string();
        const std::string cmd = "ojph_expand -i " + (dir / "tile.j2c").string() + " -o " + out + " > /dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        const auto yuv = ReadFile(out);
        std::vector<int32_t> ours;
        // Both decoders get the same codestream without the chunk header. The level count comes
        // from byte 8 of that header, and reduction 0 asks for full size.
        ASSERT_TRUE(detail::htj2kCodestreamToIntegers(cs.data(), cs.size(), 64, 64, ch, chunk[8], 0, ours));
        ASSERT_EQ(yuv.size(), ours.size() * 2);
        size_t positive = 0;
        for (size_t i = 0; i < ours.size(); ++i) {
            uint16_t v;
            std::memcpy(&v, &yuv[i * 2], 2);
            // The clamp must have nothing to hide for one channel, so a negative or zero integer
            // fails here.
            if (ch == 1) {
                ASSERT_GT(ours[i], 0);
            }
            positive += ours[i] > 0;
            ASSERT_EQ(int32_t(v), std::max(ours[i], 0)) << "sample " << i << " of " << ch << " channels";
        }
        // Guards against a comparison made mostly of clamped zeros. With three channels one plane
        // is exactly a third of the samples, so some positive values must come from another plane.
        EXPECT_GT(positive, ours.size() / 3);
    }
}

TEST(KevoHtj2k, ContainerReadsMatchReconstructionAtEveryReduction) {
    const uint32_t W = 300, H = 200;
    const auto src = AsBytes(GradientHalf(W, H, 3, 13, 0.02f));
    KevoWriter w(W, H, 128, 0);
    w.compressionProfile = ProfileHtj2k;
    w.mipLevels = 3;
    const uint32_t id = w.addAov("beauty", 3, Half, Color, Raw);
    w.setAovData(id, src);
    const std::string p = (TempDir("ht") / "c.kvfx").string();
    ASSERT_EQ(w.writeToFile(p), Success);
    KevoReader r;
    ASSERT_EQ(r.open(p), Success);
    // Although three mip levels were requested, no chunks are stored for level 1, since smaller
    // pictures are decoded from the level-0 codestreams.
    EXPECT_EQ(r.chunkList(0, 1)->size(), 0u);  // level 0 only
    EXPECT_TRUE(r.reducesFromCodestream(0));
    // A 128-pixel tile can be halved five times, down to 4.
    EXPECT_EQ(r.getMaxReduction(0), 5);
    std::vector<uint8_t> full(src.size());
    ASSERT_EQ(r.readAov(0u, full), Success);
    // The writer keeps the lossy result, and reading the file back must give exactly those bytes.
    EXPECT_EQ(full, w.reconstruction(id));
    // Level 2 comes from the level-0 codestreams with two resolutions dropped.
    std::vector<uint8_t> l2(size_t(r.getAovMipRequiredBufferSize(r.aovs[0], 2)));
    ASSERT_EQ(r.readAovMip(0, 2, l2, true), Success);
    std::vector<uint8_t> red(l2.size());
    ASSERT_EQ(r.readAovReduced(0, 2, red), Success);
    EXPECT_EQ(red, l2);
    // A tile decoded at reduction 2 by itself equals its part of the level-2 picture.
    const auto& c = r.chunks[r.chunkList(0, 0)->front()];
    std::vector<uint8_t> chunk(c.compressedSize);
    ASSERT_TRUE(r.readAt(c.offset, chunk.data(), chunk.size()));
    std::vector<uint8_t> tile(32 * 32 * 6);
    ASSERT_EQ(decompressTileHtj2k(chunk, tile, 128, 128, 3, Half, 2, nullptr), Success);
    // The first chunk is the top left tile, 32 pixels wide at this reduction. A row of the level-2
    // picture has 300 / 4 = 75 pixels of 6 bytes, so the two buffers advance by different strides.
    for (uint32_t y = 0; y < 32; ++y)
        ASSERT_EQ(std::memcmp(&tile[y * 32 * 6], &l2[y * 75 * 6], 32 * 6), 0) << y;
}
