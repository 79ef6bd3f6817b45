// HTJ2K tile codec ("KHTJ" chunk: 56-byte header + an HTJ2K codestream through OpenJPH).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "kevo/kevo_format.h"

namespace kevo {

struct KevoHtj2kConfig {
    uint8_t quality = 92;
    float epsilon = 0.002f;
    uint8_t levels = 5;
    bool ycocg = true;
    const uint8_t* prediction = nullptr;
    float fadeLow = 0.f;
    float fadeHigh = 0.f;
};

struct KevoHtj2kEncodeOut {
    std::array<uint32_t, 7> sizes = {};
    bool residualZero = false;
    std::vector<uint8_t>* reconstruction = nullptr;
};

constexpr uint32_t kKhtjTag = 0x4A54484Bu;
constexpr size_t kKhtjHeaderSize = 56;

KevoResult compressTileHtj2k(std::span<const uint8_t> src, std::vector<uint8_t>& out, uint32_t width,
                             uint32_t height, uint16_t channels, uint16_t dataType, const KevoHtj2kConfig& cfg,
                             KevoHtj2kEncodeOut* encodeOut);
KevoResult decompressTileHtj2k(std::span<const uint8_t> src, std::span<uint8_t> dst, uint32_t width,
                               uint32_t height, uint16_t channels, uint16_t dataType, uint8_t reduction,
                               const uint8_t* prediction);

uint32_t htj2kUsableLevels(uint32_t width, uint32_t height, uint32_t maxLevels);
uint32_t htj2kPackPrefixHint(const std::array<uint32_t, 7>& sizes);
uint64_t htj2kPrefixBytesFromHint(uint32_t hint, uint32_t reduction, uint64_t chunkLength);
uint32_t htj2kChunkLevels(std::span<const uint8_t> chunk);
bool htj2kChunkIsResidual(std::span<const uint8_t> chunk);

void installQuietHandlers();

namespace detail {
// Levels the encoder uses for a tile of w x h with `requested` decompositions.
uint32_t htj2kLevelsFor(uint32_t w, uint32_t h, uint32_t requested);
// Tile-part offsets in a codestream -> the six prefix fields (reductions 1..5, lowest).
std::array<uint32_t, 6> htj2kPrefixTable(std::span<const uint8_t> codestream, uint32_t levels);
// Decodes a codestream (at a reduction) into one integer plane per component.
bool htj2kCodestreamToIntegers(const uint8_t* cs, size_t len, uint32_t w, uint32_t h, uint32_t c, uint32_t levels,
                               uint32_t reduction, std::vector<int32_t>& planes);
// On this thread, code tiles through the plain per-sample domain transform instead of the
// blockwise vector one (both give the same bytes; tests hold one against the other).
void htj2kUseDirectDomain(bool on);
// out[i] = clamp(in[i], -32767, 32767); vector body, scalar tail.
void clampRow(const int32_t* in, uint32_t n, int32_t* out);
bool htj2kPacketsOk(const uint8_t* data, size_t len, uint32_t w, uint32_t h, uint32_t c, uint32_t levels,
                    const uint8_t* qcdExponents, uint32_t guardBits);
bool htj2kCodestreamShapeOk(const uint8_t* cs, size_t len, uint32_t w, uint32_t h, uint32_t c, uint32_t levels);
}  // namespace detail

}  // namespace kevo
