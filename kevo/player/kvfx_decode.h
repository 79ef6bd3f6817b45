// The .kvfx branch of the still decoder: one layer to RGBA at the requested size.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

using KvfxTierReducer = std::function<bool(const uint8_t* source, int width, int height, unsigned glType,
                                           float scale, std::vector<uint8_t>& destination, int& widthOut,
                                           int& heightOut)>;

// The user's preference for BC6H companions in video memory.
extern bool g_kvfx_bc6h_vram_pref;

bool DecodeKvfx(const std::string& path, std::vector<uint8_t>& pixels, int layerIndex, float requestedScale,
                int bits, bool keepAlpha, int& width, int& height, unsigned& glPixelType,
                std::vector<std::string>& layerNames, std::map<std::string, std::string>& metadata, bool& hasAlpha,
                float& remainingScale, std::string& error, bool bc6hAllowed, unsigned* compressedFormat = nullptr,
                const KvfxTierReducer& tierReducer = nullptr);

namespace kvfxdetail {
// Level arithmetic of a requested scale: wanted halvings U, stored level X, missing halvings T.
struct ScalePlan {
    uint32_t U = 0, X = 0, T = 0;
    float remaining = 1.f;
};
ScalePlan PlanScale(float requestedScale, uint32_t mipCount);
// The colour tag of a kevo file written into a metadata map.
void KevoTagIntoMetadata(std::map<std::string, std::string>& metadata, const std::string& inputSpace,
                         const std::string& ocioSpace);
}  // namespace kvfxdetail
