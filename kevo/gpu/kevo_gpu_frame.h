// A frame prepared for the GPU route before it is packed into one buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kevo/gpu/kevo_gpu_packed.h"
#include "kevo/gpu/kevo_ht_parse.h"

namespace kevo::gpu {

struct KevoGpuLutEntry {
    HtTileParams params;
    std::unique_ptr<HtReconLut> lut;
};

struct KevoGpuFrame {
    uint32_t width = 0, height = 0, tile = 0, planes = 0, levels = 0;
    uint32_t mipCount = 0;
    bool reduces = true;
    std::vector<uint8_t> data;
    std::vector<HtCodeblockJob> jobs;
    std::vector<KevoGpuTileEntry> tiles;
    std::vector<KevoGpuLutEntry> luts;
    std::string layer;
};

// Appends a chunk to the data section at the next 4-byte boundary; returns its position.
uint32_t KevoGpuPlaceChunk(KevoGpuFrame& f, const uint8_t* chunk, size_t length);

// Parses every tile slot in raster order (position and length of its chunk in `f.data`), adds its
// jobs, tile record and (shared) table. 0 on success, 7 on any refusal (its code in `refusal`).
int KevoGpuParseSlots(KevoGpuFrame& f, const std::vector<uint32_t>& position, const std::vector<uint32_t>& length,
                      HtRefusal* refusal);

struct KevoGpuPackFields {
    uint32_t loadAlpha = 0;
    float scale = 1.f;
    uint32_t layer = 0;
};

uint64_t KevoGpuPackedBytes(const KevoGpuFrame& f, size_t pathBytes);
// Writes the packed frame into `dst` (16-byte aligned, KevoGpuPackedBytes long).
void KevoGpuWritePacked(const KevoGpuFrame& f, const KevoGpuPackFields& fields, const std::string& path, uint8_t* dst);

}  // namespace kevo::gpu
