// Shared bits of the kevo benchmarks: a clock, a scratch folder and a test picture.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>
#include <vector>

#include "kevo/kevo_half.h"

namespace kevobench {

inline double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline std::filesystem::path Scratch() {
    auto p = std::filesystem::path(VP_BINARY_DIR) / "bench" / "kevo_scratch";
    std::filesystem::create_directories(p);
    return p;
}

// A picture with smooth shading, edges and grain, as float RGB.
inline std::vector<float> Picture(uint32_t w, uint32_t h) {
    std::mt19937 rng(7);
    std::normal_distribution<float> grain(0.f, 0.01f);
    std::vector<float> v(size_t(w) * h * 3);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const float fx = float(x) / float(w), fy = float(y) / float(h);
            const float ring = 0.5f + 0.5f * std::sin(40.f * std::hypot(fx - 0.5f, fy - 0.5f));
            const bool box = fx > 0.6f && fx < 0.8f && fy > 0.2f && fy < 0.5f;
            for (int c = 0; c < 3; ++c) {
                float val = (0.05f + fx * (1.f + 0.3f * c)) * (0.6f + 0.4f * ring) + (box ? 3.f : 0.f) + grain(rng);
                v[(size_t(y) * w + x) * 3 + c] = val < 0 ? 0 : val;
            }
        }
    return v;
}

}  // namespace kevobench
