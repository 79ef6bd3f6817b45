// Walks one "KHTJ" tile chunk's HTJ2K packet headers on the decode thread, so the graphics card
// only decodes code-blocks whose bytes, size and place it is told.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kevo/gpu/kevo_gpu_packed.h"

namespace kevo::gpu {

// 0 accepted; 1 chunk too short; 2 chunk header unsupported; 3 codestream structure unsupported;
// 4 damaged packet header; 5 more than one coding pass or a block included twice;
// 6 unsupported geometry; 7 a length past the data or packets missing.
using HtRefusal = uint8_t;

struct PacketBits {
    const uint8_t* cs = nullptr;
    size_t pos = 0, end = 0;
    uint32_t byte = 0;
    int left = 0;
    bool lastFF = false;
    bool overrun = false;
    uint32_t Bit();
};

struct TagTree {
    struct Node {
        uint32_t value = 0xFFFF;
        uint32_t low = 0;
    };
    struct Level {
        uint32_t w = 0, h = 0, first = 0;
    };
    std::vector<Level> levels;
    std::vector<Node> nodes;
    void Init(uint32_t w, uint32_t h);
    bool Decode(PacketBits& bits, uint32_t x, uint32_t y, uint32_t threshold);
};

uint8_t KevoHtParseTile(const uint8_t* chunk, size_t chunkLength, uint32_t tileWidth, uint32_t tileHeight,
                        uint32_t expectedChannels, uint32_t chunkPosition, uint32_t coefficientBase,
                        std::vector<HtCodeblockJob>& jobs, HtTileParams& params);

}  // namespace kevo::gpu
