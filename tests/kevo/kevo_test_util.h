// Helpers shared by the kevo tests: temp folders, seeded pictures, file bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>
#include <unistd.h>

#include "kevo/kevo_half.h"

namespace kevotest {

// Creates the folder but does not empty it, so files from an earlier repeat in the same process
// are still there.
inline std::filesystem::path TempDir(const std::string& name) {
    // One folder per process: ctest runs the plain and the no-SIMD suites side by side.
    auto p = std::filesystem::path(VP_BINARY_DIR) / "tests" / "kevo_tmp" / std::to_string(::getpid()) / name;
    std::filesystem::create_directories(p);
    return p;
}

// A file that cannot be opened comes back as an empty vector, not as an error.
inline std::vector<uint8_t> ReadFile(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::filesystem::path& p, const std::vector<uint8_t>& b) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Takes the low byte of each engine output, with no distribution, so a seed gives the same bytes
// with every standard library.
inline std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = uint8_t(rng());
    return v;
}

// A smooth picture with seeded noise, as halves, w*h*c samples.
inline std::vector<uint16_t> GradientHalf(uint32_t w, uint32_t h, uint32_t c, uint32_t seed, float noise = 0.01f) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> n(0.f, noise);
    std::vector<uint16_t> v(size_t(w) * h * c);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (uint32_t k = 0; k < c; ++k) {
                // Without noise, x = 16 of 32, y = 8 of 16 and channel 2 give 0.1 + 1.0 + 0.5 *
                // 1.1 = 1.65.
                float f = 0.1f + 2.f * float(x) / float(w) + float(y) / float(h) * (0.5f + 0.3f * float(k)) + n(rng);
                // Strong noise can push the dark corner, which starts near 0.1, below zero; such
                // samples are stored as 0.
                v[(size_t(y) * w + x) * c + k] = kevo::floatToHalf(f < 0 ? 0 : f);
            }
    return v;
}

// Uses the formula and noise order of GradientHalf but keeps negative samples and full float
// precision.
inline std::vector<float> GradientFloat(uint32_t w, uint32_t h, uint32_t c, uint32_t seed, float noise = 0.01f) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> n(0.f, noise);
    std::vector<float> v(size_t(w) * h * c);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (uint32_t k = 0; k < c; ++k)
                v[(size_t(y) * w + x) * c + k] =
                    0.1f + 2.f * float(x) / float(w) + float(y) / float(h) * (0.5f + 0.3f * float(k)) + n(rng);
    return v;
}

// Copies the memory as it lies, in the machine's byte order, so T must be trivially copyable. A 32
// x 16 picture of three halves becomes 3072 bytes.
template <typename T>
std::vector<uint8_t> AsBytes(const std::vector<T>& v) {
    std::vector<uint8_t> b(v.size() * sizeof(T));
    std::memcpy(b.data(), v.data(), b.size());
    return b;
}

}  // namespace kevotest
