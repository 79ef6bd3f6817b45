// Reads a .kvfx layer's level-0 HTJ2K tiles and parses them for the GPU route (decode threads).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kevo/gpu/kevo_gpu_frame.h"

namespace kevo {
class KevoReader;
}

namespace kevo::gpu {

using VisibleLayers = std::function<std::vector<uint32_t>(const KevoReader&)>;

// 0 prepared; 1 not a kevo container; 2 no layer; 3 not a half-float colour layer; 4 a tile not
// HTJ2K; 5 a P-frame or a temporal tile; 6 unsupported geometry or a missing tile; 7 a tile the
// parse refused; 8 a read failure; 9 too much data.
int KevoGpuPrepareFrame(const std::string& path, int layerIndex, const std::vector<uint32_t>& visible,
                        KevoGpuFrame& out, HtRefusal* refusal, const VisibleLayers& visibleOf);

}  // namespace kevo::gpu
