// File facts, layer equivalence and in-memory decode of kvfx frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kevo/kevo_reader.h"

struct KvfxInfo {
    uint32_t width = 0;
    uint32_t height = 0;
    int mipLevels = 0;
    std::vector<std::string> layerNames;
    std::string colorSpace;
};

struct KvfxEquivalence {
    int levels = 0;
    std::vector<std::vector<int32_t>> lists;  // per level, per visible layer: the visible layer to use
};

// Layers whose name does not end in ".bc6h" (all of them when that leaves none), in file order.
std::vector<uint32_t> KvfxVisibleAovIndices(const kevo::KevoReader& reader);

bool ReadKvfxInfo(const std::string& path, KvfxInfo& info);
KvfxEquivalence KvfxEquivalenceFor(const std::string& path);
bool KvfxComplainOnce(const std::string& key);
bool DecodeKvfxMemory(const uint8_t* bytes, size_t count, std::vector<float>& rgba, int& width, int& height,
                      std::string& error, float* frameRate = nullptr);
