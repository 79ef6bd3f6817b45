/*
 * Pins down the byte transforms and the block codec dispatch by comparing exact bytes. The shuffle
 * is tested first because the zstd chunks further down are described in terms of its output. Round
 * trips go through compressBlock and decompressBlock, while the format test opens chunks with
 * plain ZSTD_decompress, so a mistake mirrored in both directions still shows.
 */
#include <gtest/gtest.h>

#include <zstd.h>

#include "kevo/kevo_codec.h"
#include "kevo_test_util.h"

using namespace kevo;
using namespace kevotest;

TEST(KevoShuffle, LanesAndTailFollowTheGeneralRule) {
    std::vector<uint8_t> src = {0, 1, 2, 3, 10, 11, 12, 13, 20, 21};
    std::vector<uint8_t> dst(10);
    // Ten bytes hold two whole 4-byte elements. Byte k of element i goes to k * 2 + i, so 10 (i =
    // 1, k = 0) lands at index 1, and the two tail bytes 20, 21 keep their place.
    byteShuffle(src, dst, 4);
    EXPECT_EQ(dst, (std::vector<uint8_t>{0, 10, 1, 11, 2, 12, 3, 13, 20, 21}));
    std::vector<uint8_t> back(10);
    byteUnshuffle(dst, back, 4);
    EXPECT_EQ(back, src);
    std::vector<uint8_t> shorter(9, 0xEE);
    byteShuffle(src, shorter, 4);
    EXPECT_EQ(shorter, std::vector<uint8_t>(9, 0xEE));  // mismatched views: nothing written
    // With one byte per element there is a single lane, so the shuffle is a plain copy.
    byteShuffle(src, dst, 1);
    EXPECT_EQ(dst, src);
}

TEST(KevoShuffle, VectorPathsEqualTheScalarRuleForEveryLength) {
    // Each length from 0 to 70 is tried, then steps of 37 up to 292, so very short inputs and
    // varied tails behind longer runs are both covered.
    for (size_t es : {2u, 3u, 4u, 8u})
        for (size_t len = 0; len < 300; len += (len < 70 ? 1 : 37)) {
            auto src = RandomBytes(len, uint32_t(len * 7 + es));
            std::vector<uint8_t> fast(len), ref(len), back(len), refBack(len);
            byteShuffle(src, fast, es);
            detail::byteShuffleScalar(src.data(), ref.data(), len, es);
            ASSERT_EQ(fast, ref) << es << " " << len;
            byteUnshuffle(fast, back, es);
            detail::byteUnshuffleScalar(ref.data(), refBack.data(), len, es);
            ASSERT_EQ(back, src) << es << " " << len;
            ASSERT_EQ(refBack, src);
        }
}

TEST(KevoMorton, IndexAndPermutation) {
    EXPECT_EQ(mortonIndex(1, 0), 1u);
    EXPECT_EQ(mortonIndex(0, 1), 2u);
    EXPECT_EQ(mortonIndex(3, 3), 15u);
    // x fills the even bits and y the odd ones: x = 3 gives 0101 and y = 3 gives 1010, together
    // 15.
    EXPECT_EQ(mortonIndex(0xFFFF, 0), 0x55555555u);
    for (uint32_t side : {1u, 4u, 32u, 256u}) {
        auto src = RandomBytes(size_t(side) * side * 6, side);
        std::vector<uint8_t> m(src.size()), r(src.size());
        swizzleRasterToMorton(src.data(), m.data(), side, side, 6);
        unswizzleMortonToRaster(m.data(), r.data(), side, side, 6);
        EXPECT_EQ(r, src) << side;
        if (side >= 4) {
            EXPECT_EQ(std::memcmp(&m[6 * 2], &src[6 * side], 6), 0);  // (0,1) lands at index 2
        }
    }
    std::vector<uint8_t> untouched(16, 7);
    // A null source or a zero width must leave the destination as it was.
    swizzleRasterToMorton(nullptr, untouched.data(), 2, 2, 4);
    swizzleRasterToMorton(untouched.data(), untouched.data(), 0, 2, 4);
    EXPECT_EQ(untouched, std::vector<uint8_t>(16, 7));
}

TEST(KevoCodec, LosslessCodecsRoundTripEveryDataType) {
    for (uint16_t type : {Half, Float, UInt32, UNorm16, Int32})
        for (uint8_t codec : {Raw, ZstdShuffle, ZstdPlanar})
            for (uint16_t ch : {1, 2, 3, 4}) {
                const size_t n = 32 * 32 * ch * kevoBytesPerSample(type);
                auto src = RandomBytes(n, type * 100 + codec * 10 + ch);
                for (size_t i = 0; i < n; i += 3) src[i] = uint8_t(i / 64);  // some structure for zstd
                std::vector<uint8_t> chunk;
                ASSERT_EQ(compressBlock(codec, src, chunk, type, ch, 32, 32, 92, 3, 0.002f), Success);
                std::vector<uint8_t> out(n);
                ASSERT_EQ(decompressBlock(codec, chunk, out, type, ch, 32, 32), Success);
                ASSERT_EQ(out, src) << type << " " << int(codec) << " " << ch;
            }
}

TEST(KevoCodec, ChunkFormatsAreTheDocumentedOnes) {
    // ZstdShuffle is one standard zstd frame of the shuffled tile.
    auto src = RandomBytes(400, 5);
    std::vector<uint8_t> chunk;
    ASSERT_EQ(compressBlock(ZstdShuffle, src, chunk, Float, 1, 10, 10, 92, 1, 0.002f), Success);
    std::vector<uint8_t> plain(400), shuffled(400);
    // Decoding with the zstd library itself shows that the chunk carries no header of its own.
    ASSERT_EQ(ZSTD_decompress(plain.data(), plain.size(), chunk.data(), chunk.size()), 400u);
    byteShuffle(src, shuffled, 4);
    EXPECT_EQ(plain, shuffled);
    // ZstdPlanar: planes, shuffled, top lane delta-coded.
    std::vector<uint8_t> two = {1, 0x10, 2, 0x20, 3, 0x30, 4, 0x50};  // 2 pixels x 2 channels of UNorm16
    // Plane 1 holds (2,0x20) and (4,0x50): low lane 2, 4, then top lane 0x20 and 0x50 - 0x20 =
    // 0x30. The delta restarts in each plane; carried over from plane 0 it would store 0x20 - 0x30
    // instead of 0x20.
    ASSERT_EQ(compressBlock(ZstdPlanar, two, chunk, UNorm16, 2, 2, 1, 92, 1, 0.002f), Success);
    std::vector<uint8_t> p(8);
    ASSERT_EQ(ZSTD_decompress(p.data(), p.size(), chunk.data(), chunk.size()), 8u);
    // plane 0 = samples (1,0x10),(3,0x30): low lane 1,3; top lane 0x10, 0x30-0x10
    EXPECT_EQ(p, (std::vector<uint8_t>{1, 3, 0x10, 0x20, 2, 4, 0x20, 0x30}));
    // One-channel planar: no split, still shuffled and delta-coded.
    std::vector<uint8_t> one = {1, 5, 2, 7};
    ASSERT_EQ(compressBlock(ZstdPlanar, one, chunk, Half, 1, 2, 1, 92, 1, 0.002f), Success);
    // Only the first 4 bytes of p belong to this chunk. The samples (1,5) and (2,7) give low lane
    // 1, 2 and top lane 5, 7 - 5 = 2.
    ASSERT_EQ(ZSTD_decompress(p.data(), 4, chunk.data(), chunk.size()), 4u);
    EXPECT_EQ(std::vector<uint8_t>(p.begin(), p.begin() + 4), (std::vector<uint8_t>{1, 2, 5, 2}));
}

TEST(KevoCodec, DispatchEdgeCases) {
    std::vector<uint8_t> out = {1, 2, 3};
    std::vector<uint8_t> none;
    EXPECT_EQ(compressBlock(ZstdPlanar, none, out, Half, 1, 0, 0, 92, 1, 0.002f), Success);
    EXPECT_TRUE(out.empty());
    std::vector<uint8_t> dst(4);
    // An empty chunk is valid only for an empty destination; the same chunk with 4 bytes to fill
    // is an error.
    EXPECT_EQ(decompressBlock(Raw, none, std::span<uint8_t>(), Half, 1, 1, 1), Success);
    EXPECT_EQ(decompressBlock(Raw, none, dst, Half, 1, 1, 1), DecompressionError);
    std::vector<uint8_t> three = {1, 2, 3};
    EXPECT_EQ(decompressBlock(Raw, three, dst, Half, 1, 1, 1), DecompressionError);
    // declared content size differs from the destination
    std::vector<uint8_t> chunk;
    ASSERT_EQ(compressBlock(ZstdShuffle, RandomBytes(8, 1), chunk, Half, 1, 2, 2, 92, 1, 0.f), Success);
    EXPECT_EQ(decompressBlock(ZstdShuffle, chunk, dst, Half, 1, 1, 1), DecompressionError);
    std::vector<uint8_t> garbage = RandomBytes(20, 9);
    std::vector<uint8_t> d8(8);
    EXPECT_EQ(decompressBlock(ZstdPlanar, garbage, d8, Half, 1, 2, 2), DecompressionError);
    EXPECT_EQ(compressBlock(Htj2k, three, out, Half, 1, 0, 4, 92, 1, 0.f), InvalidArgument);
    EXPECT_EQ(compressBlock(Bc6h, three, out, Float, 3, 4, 4, 92, 1, 0.f), InvalidArgument);
    // An unknown codec number reports the error of its direction, whereas an unknown sample type,
    // below, is an invalid argument.
    EXPECT_EQ(compressBlock(9, three, out, Half, 1, 1, 1, 92, 1, 0.f), CompressionError);
    EXPECT_EQ(decompressBlock(9, three, dst, Half, 1, 1, 1), DecompressionError);
    EXPECT_EQ(compressBlock(ZstdPlanar, three, out, 9, 1, 1, 1, 92, 1, 0.f), InvalidArgument);
    // Levels are held to 1 through 19, so 0 and negative levels become 1.
    EXPECT_EQ(clampZstdLevel(0), 1);
    EXPECT_EQ(clampZstdLevel(-4), 1);
    EXPECT_EQ(clampZstdLevel(25), 19);
    EXPECT_EQ(clampZstdLevel(7), 7);
}
