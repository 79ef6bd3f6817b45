// One .kvfx picture packed for the graphics card: the layer's HTJ2K tile chunks, the code-block
// jobs the block decoder works through, the tile table, the reconstruction tables and the path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kevo::gpu {

constexpr uint32_t kPackedMagic = 0x3147564Bu;  // "KVG1" as stored
constexpr size_t kPackedHeaderBytes = 128;
constexpr size_t kJobBytes = 32;
constexpr size_t kTileEntryBytes = 20;
constexpr size_t kLutEntries = 32768;
constexpr size_t kLutStride = 65538;  // floats per table
constexpr size_t kLutBytes = kLutStride * 4;

struct HtCodeblockJob {
    uint32_t data_offset = 0;
    uint32_t length = 0;
    uint32_t size = 0;  // width | height << 16
    uint32_t tile = 0;
    uint32_t out_offset = 0;
    uint32_t out_stride = 0;
    uint32_t missing_msbs = 0;
    uint32_t kmax = 0;
};
static_assert(sizeof(HtCodeblockJob) == kJobBytes);

struct KevoGpuTileEntry {
    uint32_t tileX = 0, tileY = 0, firstJob = 0, jobCount = 0, lut = 0;
};
static_assert(sizeof(KevoGpuTileEntry) == kTileEntryBytes);

struct KevoGpuPackedHeader {
    uint32_t magic = kPackedMagic;
    uint32_t width = 0, height = 0, tile = 0, planes = 0, levels = 0, loadAlpha = 0;
    float scale = 1.f;
    uint32_t layer = 0, reserved = 0;
    uint64_t dataOffset = 0, dataBytes = 0, jobsOffset = 0, jobCount = 0, tilesOffset = 0, tileCount = 0;
    uint64_t lutsOffset = 0, lutCount = 0, pathOffset = 0, pathBytes = 0, totalBytes = 0;
};
static_assert(sizeof(KevoGpuPackedHeader) == kPackedHeaderBytes);

// Coding parameters of one "KHTJ" chunk, from which its reconstruction table is built.
struct HtTileParams {
    uint32_t channels = 0;
    uint32_t levels = 0;
    float step = 0.f;
    float epsilon = 0.f;
    uint8_t version = 0;
    uint8_t residualAndLo = 0;
    uint8_t hi = 0;
};

// 32768 Y values, 32768 chroma scales, then the chroma and alpha steps.
struct HtReconLut {
    float v[kLutStride];
};

struct KevoGpuView {
    uint32_t width = 0, height = 0, tile = 0, planes = 0, levels = 0;
    const uint8_t* data = nullptr;
    uint64_t dataBytes = 0;
    const HtCodeblockJob* jobs = nullptr;
    uint64_t jobCount = 0;
    const KevoGpuTileEntry* tiles = nullptr;
    uint64_t tileCount = 0;
    const HtReconLut* luts = nullptr;
    uint64_t lutCount = 0;
};

inline uint64_t Round16(uint64_t v) { return (v + 15) & ~uint64_t(15); }

// Fills `lut` with the values the processor's HTJ2K reconstruction uses for these parameters.
void KevoGpuBuildLut(const HtTileParams& p, HtReconLut& lut);

bool KevoGpuUnpack(const uint8_t* bytes, size_t length, KevoGpuView& view, KevoGpuPackedHeader& header,
                   std::string* path);

}  // namespace kevo::gpu
