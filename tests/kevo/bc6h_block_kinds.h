// Pictures whose every 4x4 block is one kind of content (its own colours, slopes and edge, so
// every mode and shape gets its turn), and the two scores the BC6H encoder is judged by.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "kevo/kevo_bc6h.h"
#include "kevo/kevo_half.h"

namespace kevotest {

// The 32 two-region shapes of the format, bit i set where pixel i is in the second region.
inline constexpr uint16_t kBc6hShapes[32] = {
    0xCCCC, 0x8888, 0xEEEE, 0xECC8, 0xC880, 0xFEEC, 0xFEC8, 0xEC80, 0xC800, 0xFFEC, 0xFE80,
    0xE800, 0xFFE8, 0xFF00, 0xFFF0, 0xF000, 0xF710, 0x008E, 0x7100, 0x08CE, 0x008C, 0x7310,
    0x3100, 0x8CCE, 0x088C, 0x3110, 0x6666, 0x366C, 0x17E8, 0x0FF0, 0x718E, 0x399C};

// Kinds: "flat", "gradient", "edge" (two colour ramps meeting at a straight edge: no single line
// holds both), "signed" (ramps through zero), "bright" (up to about 60000) and "shape" (two ramps
// of other hues split along one of the format's shapes).
inline std::vector<uint16_t> BlockKindPicture(const std::string& kind, uint32_t W, uint32_t H) {
    std::mt19937 rng(113);
    std::uniform_real_distribution<float> u(0.f, 1.f);
    std::vector<uint16_t> px(size_t(W) * H * 3);
    for (uint32_t by = 0; by < H / 4; ++by)
        for (uint32_t bx = 0; bx < W / 4; ++bx) {
            float a[3], b[3], sl[3];
            for (int c = 0; c < 3; ++c) {
                a[c] = u(rng);
                b[c] = u(rng) * 4.f;
                sl[c] = (u(rng) - 0.5f) * 0.2f;
            }
            const float nx = u(rng) - 0.5f, ny = u(rng) - 0.5f, off = (u(rng) - 0.5f) * 2.f;
            for (uint32_t y = 0; y < 4; ++y)
                for (uint32_t x = 0; x < 4; ++x)
                    for (int c = 0; c < 3; ++c) {
                        float v = a[c];
                        if (kind == "gradient") v = a[c] + sl[c] * float(x + 2 * y);
                        if (kind == "edge")
                            v = nx * (float(x) - 1.5f) + ny * (float(y) - 1.5f) > off * 0.5f
                                    ? b[c] + sl[c] * float(x)
                                    : a[c] - sl[(c + 1) % 3] * float(y);
                        if (kind == "signed") v = a[c] - 0.5f + sl[c] * float(x + y) * 4.f;
                        if (kind == "bright") v = 100.f + 60000.f * a[c] * (1.f + sl[c] * float(x + y));
                        // Two ramps of other hues on one of the format's own shapes, near in value so
                        // the finer two-region modes hold them: one line cannot.
                        if (kind == "shape") {
                            const int shape = int((by * (W / 4) + bx) % 32);
                            const bool second = kBc6hShapes[shape] >> (y * 4 + x) & 1;
                            v = 0.5f + 0.2f * a[0] + (c == (second ? 1 : 0) ? 0.04f * float(x + y) : 0.f);
                        }
                        px[(size_t(4 * by + y) * W + 4 * bx + x) * 3 + c] = kevo::floatToHalf(v);
                    }
        }
    return px;
}

// What the unsigned format can hold of a sample: negatives and NaN as 0, infinity as the largest
// finite half.
inline double Representable(uint16_t h) {
    if (h & 0x8000) return 0;
    if ((h & 0x7C00) == 0x7C00) return (h & 0x3FF) ? 0 : 0x7BFF;
    return h;
}

// PSNR on half-float codes (an even share of error per stop), against the largest finite half.
inline double HalfCodePsnr(const std::vector<uint16_t>& src, const std::vector<kevo::KevoBC6HBlock>& blocks,
                           uint32_t W, uint32_t H) {
    std::vector<uint16_t> back(src.size());
    kevo::decompressBC6HToImage(blocks, W, H, 3, back.data());
    double se = 0;
    for (size_t i = 0; i < src.size(); ++i) {
        const double d = Representable(src[i]) - back[i];
        se += d * d;
    }
    return 10 * std::log10(double(0x7BFF) * 0x7BFF / std::max(se / double(src.size()), 1e-12));
}

// PSNR on linear values, the peak being the picture's largest representable sample.
inline double LinearPsnr(const std::vector<uint16_t>& src, const std::vector<kevo::KevoBC6HBlock>& blocks,
                         uint32_t W, uint32_t H) {
    std::vector<uint16_t> back(src.size());
    kevo::decompressBC6HToImage(blocks, W, H, 3, back.data());
    double se = 0, peak = 0;
    for (size_t i = 0; i < src.size(); ++i) {
        const double a = kevo::halfToFloat(uint16_t(Representable(src[i]))), b = kevo::halfToFloat(back[i]);
        peak = std::max(peak, a);
        se += (a - b) * (a - b);
    }
    return 10 * std::log10(peak * peak / std::max(se / double(src.size()), 1e-30));
}

}  // namespace kevotest
