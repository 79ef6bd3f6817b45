// Assembles one .kvfx file in memory from whole layers and writes it in one pass.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kevo/kevo_format.h"
#include "kevo/kevo_metadata.h"
#include "kevo/kevo_temporal.h"

namespace kevo {

class KevoWriter {
public:
    KevoWriter(uint32_t width, uint32_t height, uint16_t tileSize, KevoColorSpace colorSpace);

    uint32_t width;
    uint32_t height;
    uint16_t tileSize;
    uint32_t colorSpace;
    uint16_t mipLevels = 1;
    uint8_t compressionProfile = ProfileLossless;
    uint64_t alignment = 0;
    uint8_t quality = 92;
    float waveletKnee = 0.002f;
    float noiseFloorFadeLo = 0.f;
    float noiseFloorFadeHi = 0.f;
    KevoMetadataStore metadata;
    std::optional<std::array<uint8_t, kKevoTemporalSize>> temporalBlock;

    uint32_t addAov(std::string_view name, uint16_t channels, KevoDataType dataType, KevoSemantic semantic,
                    KevoCodecId codec);
    KevoResult setAovData(uint32_t index, std::span<const uint8_t> bytes);
    KevoResult setTemporalReference(uint32_t index, const KevoTemporalRef& reference, KevoTemporalMode* mode);
    const std::vector<uint8_t>& reconstruction(uint32_t index) const;

    // Writes through the shared atomic-file helper: a temporary of its own beside the
    // target, renamed over it once complete; a failure leaves any existing target untouched.
    KevoResult writeToFile(const std::string& path);

    size_t layerCount() const { return layers_.size(); }
    const KevoAovDescriptor& descriptor(uint32_t index) const { return layers_[index].descriptor; }

    // Effective codec and payload alignment of the current settings (exposed for tests).
    uint8_t effectiveCodec(uint32_t index) const;
    uint64_t payloadAlignment() const;

private:
    struct Layer {
        KevoAovDescriptor descriptor;
        bool codecExplicit = false;
        std::vector<uint8_t> pixels;
        std::vector<uint8_t> prediction;
        std::vector<uint8_t> reconstruction;
    };
    std::vector<Layer> layers_;
};

std::vector<uint8_t> kevoDownsample2x(std::span<const uint8_t> src, uint32_t w, uint32_t h, uint16_t dataType,
                                      uint16_t channels, uint16_t semantic);

// Copies the tile at (tx, ty) out of a level image, repeating the last column and row.
void kevoCutTile(const uint8_t* level, uint32_t lw, uint32_t lh, uint32_t tx, uint32_t ty, uint32_t tileSize,
                 size_t pixelBytes, uint8_t* tile);

}  // namespace kevo
