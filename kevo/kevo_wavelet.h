// Perceptual wavelet tile codec ("KWAV" payloads inside one zstd frame).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "kevo/kevo_format.h"

namespace kevo {

// The encoder clamps quality to 1..100, levels to 1..5 and zstdLevel to 1..19 instead of refusing
// them.
struct KevoWaveletConfig {
    uint8_t quality = 92;
    uint8_t levels = 2;
    // Has an effect from three channels up.
    bool ycocg = true;
    int zstdLevel = 1;
    // Sets where the log curve turns from nearly linear to logarithmic; it is stored in the
    // payload.
    float epsilon = 0.002f;
};

KevoResult compressTileWavelet(std::span<const uint8_t> src, std::vector<uint8_t>& out, uint32_t width,
                               uint32_t height, uint16_t channels, uint16_t dataType, const KevoWaveletConfig& cfg);
// `dst` may be larger than the tile; the extra bytes are left alone.
KevoResult decompressTileWavelet(std::span<const uint8_t> src, std::span<uint8_t> dst, uint32_t width,
                                 uint32_t height, uint16_t channels, uint16_t dataType);

// Works in place on a tightly packed plane, and needs even sides at each level that runs.
void forwardWavelet2D(float* plane, uint32_t width, uint32_t height, uint32_t levels);
void inverseWavelet2D(float* plane, uint32_t width, uint32_t height, uint32_t levels);

inline void rgbToYCoCg(float r, float g, float b, float& y, float& co, float& cg) {
    y = 0.25f * r + 0.5f * g + 0.25f * b;
    co = 0.5f * r - 0.5f * b;
    cg = 0.5f * g - 0.25f * r - 0.25f * b;
}
// Inverts rgbToYCoCg: red (1, 0, 0) becomes (0.25, 0.5, -0.25), then t = 0.5 gives back r = 1, g =
// 0, b = 0.
inline void ycocgToRgb(float y, float co, float cg, float& r, float& g, float& b) {
    const float t = y - cg;
    r = co + t;
    g = cg + y;
    b = t - co;
}

namespace detail {
void forward1D(float* line, float* scratch, uint32_t n, uint32_t stride);
void inverse1D(float* line, float* scratch, uint32_t n, uint32_t stride);
// The inverse with the AVX steps forced off or allowed (for tests of both paths).
void inverseWavelet2DPath(float* plane, uint32_t width, uint32_t height, uint32_t levels, bool allowAvx);
}  // namespace detail

}  // namespace kevo
