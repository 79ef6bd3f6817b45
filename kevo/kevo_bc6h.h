// BC6H unsigned-float (BPTC) block coding of half-float RGB tiles and images.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "kevo/kevo_format.h"

namespace kevo {

struct KevoBC6HBlock {
    uint8_t bytes[16] = {};
};

// How hard the block encoder looks. Fast picks modes and shapes from a cheap estimate and hands
// only badly coded blocks to the wide search; Thorough runs the wide search on every block.
enum class KevoBC6HSearch : uint8_t { Fast, Thorough };

// One block; `channels` is the distance between pixels in halves, `rowStride` between rows.
void encodeBC6HBlock(const uint16_t* pixels, uint16_t channels, uint64_t rowStride, KevoBC6HBlock& block,
                     KevoBC6HSearch search = KevoBC6HSearch::Fast);
void decodeBC6HBlock(const KevoBC6HBlock& block, uint16_t* pixels, uint16_t channels, uint64_t rowStride);

KevoResult compressTileBC6H(std::span<const uint8_t> src, std::vector<uint8_t>& out, uint32_t width,
                            uint32_t height, uint16_t channels);
KevoResult decompressTileBC6H(std::span<const uint8_t> src, std::span<uint8_t> dst, uint32_t width,
                              uint32_t height, uint16_t channels);

void compressImageToBC6H(const uint16_t* pixels, uint32_t width, uint32_t height, uint16_t channels,
                         std::vector<KevoBC6HBlock>& blocks, KevoBC6HSearch search = KevoBC6HSearch::Fast);
void decompressBC6HToImage(std::span<const KevoBC6HBlock> blocks, uint32_t width, uint32_t height,
                           uint16_t channels, uint16_t* pixels);

// The block codec itself on 16 float colours (r, g, b, a), row-major within the block.
namespace bc6h {
void encodeUF16(uint8_t block[16], const float colours[16][4], KevoBC6HSearch search = KevoBC6HSearch::Fast);
// The same from half pixels addressed as encodeBC6HBlock addresses them.
void encodeHalves(uint8_t block[16], const uint16_t* pixels, uint16_t channels, uint64_t rowStride,
                  KevoBC6HSearch search = KevoBC6HSearch::Fast);
void decodeUF16(float colours[16][4], const uint8_t block[16]);
// Decoded half bits of r, g, b per pixel (what a GPU returns for the block).
void decodeUF16Halves(uint16_t out[16][3], const uint8_t block[16]);
// Mode number 1..14 of a block, 0 for a reserved mode.
int blockMode(const uint8_t block[16]);
}  // namespace bc6h

}  // namespace kevo
