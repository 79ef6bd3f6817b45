// Tile codec dispatch, byte shuffle and Morton order.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "kevo/kevo_format.h"

namespace kevo {

KevoResult compressBlock(uint8_t codec, std::span<const uint8_t> src, std::vector<uint8_t>& out, uint16_t dataType,
                         uint16_t channels, uint32_t width, uint32_t height, uint8_t quality, int zstdLevel,
                         float epsilon);
// Size dst to the exact uncompressed length beforehand; unlike compressBlock, this function cannot
// grow its output.
KevoResult decompressBlock(uint8_t codec, std::span<const uint8_t> src, std::span<uint8_t> dst, uint16_t dataType,
                           uint16_t channels, uint32_t width, uint32_t height);

// Both spans need equal sizes and separate memory. Trailing bytes that do not fill an element are
// copied unchanged.
void byteShuffle(std::span<const uint8_t> src, std::span<uint8_t> dst, uint64_t elementSize);
void byteUnshuffle(std::span<const uint8_t> src, std::span<uint8_t> dst, uint64_t elementSize);

uint32_t mortonIndex(uint32_t x, uint32_t y);
// pixelBytes covers the whole pixel, so four 2-byte channels make 8. A null pointer or a zero size
// makes the call do nothing.
void swizzleRasterToMorton(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height, uint64_t pixelBytes);
void unswizzleMortonToRaster(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height, uint64_t pixelBytes);

int clampZstdLevel(int level);

namespace detail {
// Accept an elementSize of 1 or more and handle the tail themselves.
void byteShuffleScalar(const uint8_t* src, uint8_t* dst, size_t length, size_t elementSize);
void byteUnshuffleScalar(const uint8_t* src, uint8_t* dst, size_t length, size_t elementSize);
}  // namespace detail

}  // namespace kevo
