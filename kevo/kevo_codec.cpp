/*
 * Compresses and restores one tile of samples with the codec that a number selects, with byte
 * shuffling and Morton reordering offered beside it. compressBlock copies raw tiles, rearranges
 * the bytes itself for the two zstd codecs, and hands wavelet, HTJ2K and BC6H tiles to their own
 * modules; decompressBlock undoes the same steps in reverse order. Both sides work out element
 * size, plane layout and the fallback tile side from the uncompressed length, data type and
 * channel count, so the caller must give both the same values. The SSE2 and scalar shuffles
 * produce the same byte layout.
 */
#include "kevo/kevo_codec.h"

#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <zstd.h>

#include "kevo/kevo_bc6h.h"
#include "kevo/kevo_htj2k.h"
#include "kevo/kevo_scratch.h"
#include "kevo/kevo_wavelet.h"

namespace kevo {

// Levels are held to 1..19: 0 and negative levels become 1, and 22 becomes 19.
int clampZstdLevel(int level) { return level <= 0 ? 1 : (level >= 20 ? 19 : level); }

namespace detail {

// Byte k of element i moves to lane k, position i. With es = 4 and n = 3, byte 2 of element 1 goes
// from src[6] to dst[7]. es must not be zero, since it divides the length.
void byteShuffleScalar(const uint8_t* src, uint8_t* dst, size_t length, size_t es) {
    const size_t n = length / es;
    for (size_t i = 0; i < n; ++i)
        for (size_t k = 0; k < es; ++k) dst[k * n + i] = src[i * es + k];
    // Bytes after the last whole element belong to no lane and keep their place, so the inverse
    // can find them there.
    copyBytes(dst + n * es, src + n * es, length - n * es);
}

void byteUnshuffleScalar(const uint8_t* src, uint8_t* dst, size_t length, size_t es) {
    const size_t n = length / es;
    for (size_t i = 0; i < n; ++i)
        for (size_t k = 0; k < es; ++k) dst[i * es + k] = src[k * n + i];
    copyBytes(dst + n * es, src + n * es, length - n * es);
}

}  // namespace detail

namespace {

// 16-byte paths (SSE2 is part of x86-64) for the two common element sizes.
void shuffle2(const uint8_t* src, uint8_t* dst, size_t n) {
    // The mask leaves each 16-bit word in 0..255, so the saturating pack below cannot clamp it.
    // The high bytes need no mask because the logical shift already clears the upper half.
    const __m128i lo = _mm_set1_epi16(0xFF);
    size_t i = 0;
    // Each round reads 32 bytes and writes 16 to each of the two lanes; the scalar loop takes the
    // last n % 16 elements.
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * i + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                         _mm_packus_epi16(_mm_and_si128(a, lo), _mm_and_si128(b, lo)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + n + i),
                         _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8)));
    }
    for (; i < n; ++i) {
        dst[i] = src[2 * i];
        dst[n + i] = src[2 * i + 1];
    }
}

// Inverse of shuffle2: interleaving the low lane with the high lane puts each pair of bytes side
// by side again, low byte first.
void unshuffle2(const uint8_t* src, uint8_t* dst, size_t n) {
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + n + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i), _mm_unpacklo_epi8(a, b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i + 16), _mm_unpackhi_epi8(a, b));
    }
    for (; i < n; ++i) {
        dst[2 * i] = src[i];
        dst[2 * i + 1] = src[n + i];
    }
}

void shuffle4(const uint8_t* src, uint8_t* dst, size_t n) {
    const __m128i lo = _mm_set1_epi32(0xFF);
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m128i v[4];
        for (int j = 0; j < 4; ++j) v[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i + 16 * j));
        // Each pass isolates byte k of 16 elements and writes it to lane k, which starts at k * n.
        for (int k = 0; k < 4; ++k) {
            __m128i b[4];
            for (int j = 0; j < 4; ++j) {
                __m128i s = v[j];
                switch (k) {
                case 1: s = _mm_srli_epi32(s, 8); break;
                case 2: s = _mm_srli_epi32(s, 16); break;
                case 3: s = _mm_srli_epi32(s, 24); break;
                default: break;
                }
                b[j] = _mm_and_si128(s, lo);
            }
            // Both packs saturate as signed input, but the values are already 0..255 and pass
            // unchanged. Packing b[0] to b[3] in this order keeps the 16 elements in sequence.
            const __m128i p = _mm_packus_epi16(_mm_packs_epi32(b[0], b[1]), _mm_packs_epi32(b[2], b[3]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + size_t(k) * n + i), p);
        }
    }
    for (; i < n; ++i)
        for (size_t k = 0; k < 4; ++k) dst[k * n + i] = src[4 * i + k];
}

void unshuffle4(const uint8_t* src, uint8_t* dst, size_t n) {
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i l0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i l1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + n + i));
        const __m128i l2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * n + i));
        const __m128i l3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 3 * n + i));
        // First step of a two-stage interleave: bytes 0 and 1 of each element are paired, and so
        // are bytes 2 and 3. The 16-bit unpacks below then join the pairs into whole elements, and
        // the l and h halves must be stored in this order to keep elements 0..15 in sequence.
        const __m128i a01l = _mm_unpacklo_epi8(l0, l1), a01h = _mm_unpackhi_epi8(l0, l1);
        const __m128i a23l = _mm_unpacklo_epi8(l2, l3), a23h = _mm_unpackhi_epi8(l2, l3);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), _mm_unpacklo_epi16(a01l, a23l));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i + 16), _mm_unpackhi_epi16(a01l, a23l));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i + 32), _mm_unpacklo_epi16(a01h, a23h));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i + 48), _mm_unpackhi_epi16(a01h, a23h));
    }
    for (; i < n; ++i)
        for (size_t k = 0; k < 4; ++k) dst[4 * i + k] = src[k * n + i];
}

// Picks the SSE2 path for 2 and 4 byte elements and the scalar one otherwise. Sizes 0 and 1 become
// a plain copy, which also keeps zero away from the division.
void shuffleInto(const uint8_t* src, uint8_t* dst, size_t length, size_t es) {
    if (es < 2) {
        detail::copyBytes(dst, src, length);
        return;
    }
    const size_t n = length / es;
    if (es == 2)
        shuffle2(src, dst, n);
    else if (es == 4)
        shuffle4(src, dst, n);
    else
        return detail::byteShuffleScalar(src, dst, length, es);
    // Only the SSE2 paths get here; they handle whole elements alone, while the scalar version has
    // already copied its own tail.
    detail::copyBytes(dst + n * es, src + n * es, length - n * es);
}

// Must choose its cases exactly as shuffleInto does, or a shuffled buffer would not come back.
void unshuffleInto(const uint8_t* src, uint8_t* dst, size_t length, size_t es) {
    if (es < 2) {
        detail::copyBytes(dst, src, length);
        return;
    }
    const size_t n = length / es;
    if (es == 2)
        unshuffle2(src, dst, n);
    else if (es == 4)
        unshuffle4(src, dst, n);
    else
        return detail::byteUnshuffleScalar(src, dst, length, es);
    detail::copyBytes(dst + n * es, src + n * es, length - n * es);
}

KevoResult zstdInto(const uint8_t* src, size_t length, std::vector<uint8_t>& out, int level) {
    // ZSTD_compressBound gives the worst-case size, so the output cannot run out of room; the
    // vector is cut to the real size afterwards. On an error it keeps the larger size, and its
    // content has no meaning.
    out.resize(ZSTD_compressBound(length));
    const size_t r = ZSTD_compress(out.data(), out.size(), src, length, clampZstdLevel(level));
    if (ZSTD_isError(r)) return CompressionError;
    out.resize(r);
    return Success;
}

KevoResult unzstdInto(std::span<const uint8_t> src, uint8_t* dst, size_t length) {
    // The frame header must declare exactly the expected length before any decompression starts. A
    // frame without a declared size is refused too.
    const unsigned long long declared = ZSTD_getFrameContentSize(src.data(), src.size());
    if (declared == ZSTD_CONTENTSIZE_UNKNOWN || declared == ZSTD_CONTENTSIZE_ERROR || declared != length)
        return DecompressionError;
    const size_t r = ZSTD_decompress(dst, length, src.data(), src.size());
    if (ZSTD_isError(r) || r != length) return DecompressionError;
    return Success;
}

// Layout of a tile as planes: c channels (at least 1), e bytes per sample, p samples per channel.
// split tells whether the samples are to be separated by channel.
struct Planar {
    size_t c, e, p;
    bool split;
};

Planar planarShape(size_t length, uint16_t channels, uint32_t e) {
    Planar s;
    s.c = channels ? channels : 1;
    s.e = e;
    s.p = length / (s.c * (e ? e : 1));
    // Only a length that divides evenly is split. With 3 channels of 2 bytes, 24 bytes give p = 4
    // and split; 26 bytes also give p = 4, but 4 * 3 * 2 is not 26, so the samples stay
    // interleaved.
    s.split = channels >= 2 && e != 0 && s.p * s.c * e == length;
    return s;
}

// Side of a square tile guessed from its byte count, rounded down: 393216 bytes of 3 channels at 2
// bytes are 65536 pixels, so 256. An unknown sample size counts as 2 bytes.
uint32_t squareSide(size_t length, uint16_t channels, uint32_t e) {
    const size_t c = channels ? channels : 1;
    const size_t ee = e ? e : 2;
    return uint32_t(std::floor(std::sqrt(double(length / (c * ee)))));
}

// Scratch of a private decode is zeroed before it is freed.
struct PrivateWipe {
    // Held by reference, so an object of this type must be declared after the vectors it names; it
    // is then destroyed first, on early error returns as well. Both references may name the same
    // vector.
    std::vector<uint8_t>& a;
    std::vector<uint8_t>& b;
    ~PrivateWipe() {
        if (!detail::privateDecode()) return;
        detail::wipe(a);
        detail::wipe(b);
    }
};

}  // namespace

// Unequal sizes leave dst untouched. The buffers must not overlap, because lanes are written while
// later elements are still to be read.
void byteShuffle(std::span<const uint8_t> src, std::span<uint8_t> dst, uint64_t elementSize) {
    if (src.size() != dst.size()) return;
    shuffleInto(src.data(), dst.data(), src.size(), size_t(elementSize));
}

void byteUnshuffle(std::span<const uint8_t> src, std::span<uint8_t> dst, uint64_t elementSize) {
    if (src.size() != dst.size()) return;
    unshuffleInto(src.data(), dst.data(), src.size(), size_t(elementSize));
}

// Interleaves the coordinate bits, x on the even positions and y on the odd ones. For x = 3, y =
// 1, spread gives 5 and 1, so the index is 5 | 2 = 7. Only the low 16 bits of each coordinate
// count.
uint32_t mortonIndex(uint32_t x, uint32_t y) {
    auto spread = [](uint32_t v) {
        v &= 0xFFFF;
        v = (v | (v << 8)) & 0x00FF00FF;
        v = (v | (v << 4)) & 0x0F0F0F0F;
        v = (v | (v << 2)) & 0x33333333;
        v = (v | (v << 1)) & 0x55555555;
        return v;
    };
    return spread(x) | (spread(y) << 1);
}

// dst must reach the largest Morton index, which can exceed width * height: in a 3 by 3 tile,
// pixel (2, 2) has index 12, so 13 pixels are needed.
void swizzleRasterToMorton(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height, uint64_t pb) {
    if (!src || !dst || !width || !height || !pb) return;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            std::memcpy(dst + pb * mortonIndex(x, y), src + pb * (uint64_t(y) * width + x), pb);
}

// Inverse of swizzleRasterToMorton. Here src is the buffer that must reach the largest Morton
// index, and dst is filled densely.
void unswizzleMortonToRaster(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height, uint64_t pb) {
    if (!src || !dst || !width || !height || !pb) return;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            std::memcpy(dst + pb * (uint64_t(y) * width + x), src + pb * mortonIndex(x, y), pb);
}

// quality and epsilon matter only to Wavelet and Htj2k, and zstdLevel only to the zstd codecs and
// Wavelet. An empty tile succeeds with an empty output, whatever the codec.
KevoResult compressBlock(uint8_t codec, std::span<const uint8_t> src, std::vector<uint8_t>& out, uint16_t dataType,
                         uint16_t channels, uint32_t width, uint32_t height, uint8_t quality, int zstdLevel,
                         float epsilon) {
    if (src.empty()) {
        out.clear();
        return Success;
    }
    const uint32_t e = kevoBytesPerSample(dataType);
    switch (codec) {
    case Raw: out.assign(src.begin(), src.end()); return Success;
    case ZstdShuffle: {
        std::vector<uint8_t> scratch(src.size());
        // An unknown data type is shuffled as 4-byte elements; decompressBlock falls back to the
        // same size.
        shuffleInto(src.data(), scratch.data(), src.size(), e ? e : 4);
        return zstdInto(scratch.data(), scratch.size(), out, zstdLevel);
    }
    case ZstdPlanar: {
        if (e == 0) return InvalidArgument;
        const Planar s = planarShape(src.size(), channels, e);
        std::vector<uint8_t> planar(src.size()), shuffled(src.size());
        // Gathers each channel into its own plane. With 3 channels and 4 pixels, channel 1 of
        // pixel 2 moves from sample 7 to sample 6.
        if (s.split) {
            for (size_t j = 0; j < s.c; ++j)
                for (size_t i = 0; i < s.p; ++i)
                    std::memcpy(&planar[(j * s.p + i) * e], &src[(i * s.c + j) * e], e);
        } else {
            detail::copyBytes(planar.data(), src.data(), src.size());
        }
        detail::copyBytes(shuffled.data(), planar.data(), src.size());  // bytes outside the planes stay as they are
        const size_t planeBytes = s.p * e;
        for (size_t j = 0; j < s.c; ++j) {
            uint8_t* plane = shuffled.data() + j * planeBytes;
            shuffleInto(planar.data() + j * planeBytes, plane, planeBytes, e);
            // The last lane holds the highest byte of each little-endian sample, and only this
            // lane is delta coded.
            uint8_t* lane = plane + (e - 1) * s.p;
            // Runs from the end so that lane[i - 1] is still the original value when it is
            // subtracted. 60, 60, 61, 61 becomes 60, 0, 1, 0; differences wrap modulo 256, and the
            // first byte stays as the start value.
            for (size_t i = s.p; i-- > 1;) lane[i] = uint8_t(lane[i] - lane[i - 1]);
        }
        return zstdInto(shuffled.data(), shuffled.size(), out, zstdLevel);
    }
    case Wavelet: {
        // Without dimensions the tile is taken as square; decompressBlock derives the same side
        // from dst.size().
        if (width == 0 || height == 0) width = height = squareSide(src.size(), channels, e);
        KevoWaveletConfig cfg;
        cfg.quality = quality;
        cfg.levels = 2;
        cfg.ycocg = channels > 2;
        cfg.zstdLevel = clampZstdLevel(zstdLevel);
        cfg.epsilon = epsilon;
        return compressTileWavelet(src, out, width, height, channels, dataType, cfg);
    }
    case Htj2k: {
        if (width == 0 || height == 0) return InvalidArgument;
        KevoHtj2kConfig cfg;
        cfg.quality = quality;
        cfg.epsilon = epsilon;
        cfg.levels = 5;
        cfg.ycocg = channels > 2;
        return compressTileHtj2k(src, out, width, height, channels, dataType, cfg, nullptr);
    }
    case Bc6h:
        if (width == 0 || height == 0 || dataType != Half) return InvalidArgument;
        return compressTileBC6H(src, out, width, height, channels);
    default: return CompressionError;
    }
}

// dst must already have the uncompressed size, because its length sets the plane layout and is
// what the zstd frame is checked against. An empty src is valid only for an empty dst.
KevoResult decompressBlock(uint8_t codec, std::span<const uint8_t> src, std::span<uint8_t> dst, uint16_t dataType,
                           uint16_t channels, uint32_t width, uint32_t height) {
    if (src.empty()) return dst.empty() ? Success : DecompressionError;
    const uint32_t e = kevoBytesPerSample(dataType);
    switch (codec) {
    case Raw:
        if (src.size() != dst.size()) return DecompressionError;
        detail::copyBytes(dst.data(), src.data(), src.size());
        return Success;
    case ZstdShuffle: {
        std::vector<uint8_t> scratch(dst.size());
        PrivateWipe w{scratch, scratch};
        if (KevoResult r = unzstdInto(src, scratch.data(), scratch.size()); r != Success) return r;
        unshuffleInto(scratch.data(), dst.data(), dst.size(), e ? e : 4);
        return Success;
    }
    case ZstdPlanar: {
        if (e == 0) return InvalidArgument;
        std::vector<uint8_t> scratch(dst.size()), planar(dst.size());
        PrivateWipe w{scratch, planar};
        if (KevoResult r = unzstdInto(src, scratch.data(), scratch.size()); r != Success) return r;
        const Planar s = planarShape(dst.size(), channels, e);
        const size_t planeBytes = s.p * e;
        // Copying everything first carries over the bytes that lie outside the planes; the loop
        // then overwrites the planes.
        detail::copyBytes(planar.data(), scratch.data(), scratch.size());
        for (size_t j = 0; j < s.c; ++j) {
            uint8_t* plane = scratch.data() + j * planeBytes;
            uint8_t* lane = plane + (e - 1) * s.p;
            // Undoes the delta before the unshuffle, while the lane is still contiguous. It runs
            // forward because each sum needs the restored byte before it: 60, 0, 1, 0 gives back
            // 60, 60, 61, 61.
            for (size_t i = 1; i < s.p; ++i) lane[i] = uint8_t(lane[i] + lane[i - 1]);
            unshuffleInto(plane, planar.data() + j * planeBytes, planeBytes, e);
        }
        if (s.split) {
            for (size_t j = 0; j < s.c; ++j)
                for (size_t i = 0; i < s.p; ++i)
                    std::memcpy(&dst[(i * s.c + j) * e], &planar[(j * s.p + i) * e], e);
        } else {
            detail::copyBytes(dst.data(), planar.data(), dst.size());
        }
        return Success;
    }
    case Wavelet:
        if (width == 0 || height == 0) width = height = squareSide(dst.size(), channels, e);
        return decompressTileWavelet(src, dst, width, height, channels, dataType);
    case Htj2k:
        if (width == 0 || height == 0) return InvalidArgument;
        return decompressTileHtj2k(src, dst, width, height, channels, dataType, 0, nullptr);
    case Bc6h:
        if (width == 0 || height == 0 || dataType != Half) return InvalidArgument;
        return decompressTileBC6H(src, dst, width, height, channels);
    default: return DecompressionError;
    }
}

}  // namespace kevo
