// Rebuilds predicted (P) frames of kvfx sequences from their chain of references.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kevo/kevo_metadata.h"
#include "kevo/kevo_reader.h"

struct KvfxRecon {
    std::vector<uint8_t> pixels;
    uint16_t channels = 0;
    uint16_t dataType = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<float> depth;
    kevo::KevoSceneCamera camera;
    bool hasCamera = false;
};

// The layer at full resolution; empty with `error` set on failure. Callers pass depth 0.
std::shared_ptr<const KvfxRecon> KvfxReconstruct(const std::string& path, const std::string& layer,
                                                 std::string& error, int depth = 0);
std::vector<float> KvfxReadDepth(kevo::KevoReader& reader);

// A reference names a file beside the frame: a bare file name only.
bool KvfxIsBareReferenceName(const std::string& name);

namespace kvfxdetail {
size_t ReconstructCacheSize();
void ClearReconstructCache();
}  // namespace kvfxdetail
