// The compute decoder against the processor's HTJ2K decode: every tile coded by our encoder must
// come back from the graphics card with the same half-float bits.
#define GLFW_INCLUDE_NONE
#include <GL/glcorearb.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "kevo/gpu/kevo_gpu_decoder.h"
#include "kevo/gpu/kevo_gpu_frame.h"
#include "kevo/kevo_half.h"
#include "kevo/kevo_htj2k.h"
#include "hidden_gl_context.h"

using namespace kevo;
using namespace kevo::gpu;

namespace {

class KevoGpuDecodeGl : public HiddenGlContextTest {
public:
    // Public and static so that RunCase, a free function outside the fixture, can read a target
    // back without a fixture object.
    static std::vector<uint16_t> ReadBack(const KevoGpuTarget& t) { return ReadBackHalfRgba(t.texture, int(t.width), int(t.height)); }
};

// A picture whose every pixel differs: gradients, a bright ramp, negatives and seeded noise.
std::vector<float> Picture(uint32_t w, uint32_t h, uint32_t c, uint32_t seed, float peak) {
    // The caller's seed fixes the noise, so a failing case can be run again with the same samples.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
    std::vector<float> v(size_t(w) * h * c);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (uint32_t k = 0; k < c; ++k) {
                const float fx = float(x) / float(w), fy = float(y) / float(h);
                // Channels 0 to 2 follow a squared ramp, a vertical ramp and a sine wave, and a
                // fourth takes the product of both ramps. With peak 60 and x = 96 of 128, channel
                // 0 is 60 * 0.75 * 0.75 = 33.75 before noise.
                float s = peak * (k == 0 ? fx * fx : k == 1 ? fy : k == 2 ? 0.5f * (1.f + std::sin(9.f * fx + 5.f * fy)) : fx * fy);
                // Integer division cuts the picture into blocks of 7 by 5 pixels. A block turns
                // negative at a fifth of its strength when its column and row numbers add up to a
                // multiple of 11, such as x = 70, y = 5 (10 + 1).
                if ((x / 7 + y / 5) % 11 == 0) s = -0.2f * s;
                v[(size_t(y) * w + x) * c + k] = s + noise(rng);
            }
    return v;
}

// One encoder setup with its picture size. The peak scales the samples before coding, and
// loadAlpha steers both the card's decode and the expected image, so the two sides stay
// comparable.
struct Case {
    const char* name;
    uint32_t width, height, tile, channels;
    uint8_t quality, levels;
    float epsilon, fadeLow, fadeHigh, peak;
    bool loadAlpha;
};

// Returns its results through references because the ASSERT macros need a void function. After a
// failed assertion gpu can still be empty while cpu is filled; the caller's size comparison then
// stops the test.
void RunCase(const Case& cs, KevoGpuDecoder& dec, std::vector<uint16_t>& gpu, std::vector<uint16_t>& cpu,
             uint32_t& brokenAfter) {
    const auto pic = Picture(cs.width, cs.height, cs.channels, cs.width * 31 + cs.tile, cs.peak);
    // Rounds up so that a partial tile counts: 150 x 90 with tile 64 gives 213 / 64 = 3 across and
    // 153 / 64 = 2 down.
    const uint32_t across = (cs.width + cs.tile - 1) / cs.tile, down = (cs.height + cs.tile - 1) / cs.tile;
    KevoGpuFrame f;
    f.width = cs.width;
    f.height = cs.height;
    f.tile = cs.tile;
    f.planes = cs.channels;
    std::vector<uint32_t> pos, len;
    // 0x3C00 is 1.0 as a half. Colour is overwritten below, while alpha keeps this value when the
    // picture has three channels or its alpha is dropped.
    cpu.assign(size_t(cs.width) * cs.height * 4, 0x3C00);
    KevoHtj2kConfig cfg;
    cfg.quality = cs.quality;
    cfg.levels = cs.levels;
    cfg.epsilon = cs.epsilon;
    cfg.fadeLow = cs.fadeLow;
    cfg.fadeHigh = cs.fadeHigh;
    for (uint32_t ty = 0; ty < down; ++ty)
        for (uint32_t tx = 0; tx < across; ++tx) {
            std::vector<uint16_t> tileHalf(size_t(cs.tile) * cs.tile * cs.channels);
            for (uint32_t y = 0; y < cs.tile; ++y)
                for (uint32_t x = 0; x < cs.tile; ++x) {
                    // Tiles that hang over the edge repeat the last column or row. In a 150-wide
                    // picture, tile 2 with x = 30 asks for column 158 and gets 149.
                    const uint32_t sx = std::min(tx * cs.tile + x, cs.width - 1), sy = std::min(ty * cs.tile + y, cs.height - 1);
                    for (uint32_t k = 0; k < cs.channels; ++k)
                        tileHalf[(size_t(y) * cs.tile + x) * cs.channels + k] =
                            floatToHalf(pic[(size_t(sy) * cs.width + sx) * cs.channels + k]);
                }
            std::vector<uint8_t> chunk;
            ASSERT_EQ(compressTileHtj2k({reinterpret_cast<uint8_t*>(tileHalf.data()), tileHalf.size() * 2}, chunk, cs.tile,
                                        cs.tile, uint16_t(cs.channels), Half, cfg, nullptr),
                      Success);
            std::vector<uint16_t> back(tileHalf.size());
            // The reference is the processor's decode of this very chunk and not the source
            // picture. Coding loss is then the same on both sides, and the comparison can demand
            // equal bits.
            ASSERT_EQ(decompressTileHtj2k(chunk, {reinterpret_cast<uint8_t*>(back.data()), back.size() * 2}, cs.tile, cs.tile,
                                          uint16_t(cs.channels), Half, 0, nullptr),
                      Success);
            for (uint32_t y = 0; y < cs.tile; ++y)
                for (uint32_t x = 0; x < cs.tile; ++x) {
                    const uint32_t px = tx * cs.tile + x, py = ty * cs.tile + y;
                    // Padding beyond the picture was coded with the tile but has no place in the
                    // expected image.
                    if (px >= cs.width || py >= cs.height) continue;
                    for (uint32_t k = 0; k < cs.channels; ++k) {
                        if (k == 3 && !cs.loadAlpha) continue;
                        cpu[(size_t(py) * cs.width + px) * 4 + k] = back[(size_t(y) * cs.tile + x) * cs.channels + k];
                    }
                }
            // Lengths and positions must stay parallel and in row order, one pair per tile,
            // because they are handed to the slot parser together.
            len.push_back(uint32_t(chunk.size()));
            pos.push_back(KevoGpuPlaceChunk(f, chunk.data(), chunk.size()));
        }
    HtRefusal refusal = 0;
    ASSERT_EQ(KevoGpuParseSlots(f, pos, len, &refusal), 0) << "refusal " << int(refusal);
    const uint64_t bytes = KevoGpuPackedBytes(f, 9);
    // Rounds up to whole 8-byte words, so 129 bytes would take 17 of them.
    std::vector<uint64_t> storage((bytes + 7) / 8);
    auto* buf = reinterpret_cast<uint8_t*>(storage.data());
    // The element type itself asks for 8-byte alignment only, so the 16 bytes depend on the
    // allocator and are checked before the buffer is used.
    ASSERT_EQ(reinterpret_cast<uintptr_t>(buf) & 15, 0u);
    KevoGpuWritePacked(f, {cs.loadAlpha ? 1u : 0u, 1.f, 0}, "a/b.kvfx", buf);
    KevoGpuView view;
    KevoGpuPackedHeader header;
    std::string path;
    ASSERT_TRUE(KevoGpuUnpack(buf, bytes, view, header, &path));
    EXPECT_EQ(path, "a/b.kvfx");
    ASSERT_TRUE(dec.Decode(view, dec.target, cs.loadAlpha, nullptr, 1.f)) << dec.message;
    gpu = KevoGpuDecodeGl::ReadBack(dec.target);
    brokenAfter = dec.ReadBrokenCount();
}

TEST_F(KevoGpuDecodeGl, TilesOfEverySizeAndCodingMatchTheProcessorBitForBit) {
    // One decoder serves the whole table, so it also has to cope with the tile size, channel count
    // and picture size changing from case to case.
    KevoGpuDecoder dec;
    ASSERT_TRUE(dec.Create()) << dec.message;
    const Case cases[] = {
        {"one 64 tile, one level", 64, 64, 64, 3, 92, 1, 0.002f, 0, 0, 1.f, false},
        {"64 tiles, 4 levels, ragged edge", 150, 90, 64, 3, 80, 5, 0.002f, 0, 0, 2.f, false},
        {"128 tile, 6 levels (LL of 2)", 128, 128, 128, 3, 95, 6, 0.002f, 0, 0, 1.f, false},
        {"256 tile, 5 levels, 2x2 code-block band", 300, 256, 256, 3, 92, 5, 0.002f, 0, 0, 8.f, false},
        {"fine step, bright", 128, 64, 64, 3, 100, 5, 0.002f, 0, 0, 60.f, false},
        {"coarse step", 128, 128, 128, 3, 10, 3, 0.002f, 0, 0, 3.f, false},
        {"curve active", 192, 128, 64, 3, 90, 5, 0.01f, 0.1f, 2.f, 4.f, false},
        {"alpha kept", 100, 70, 64, 4, 92, 4, 0.002f, 0, 0, 1.f, true},
        {"alpha dropped", 100, 70, 64, 4, 92, 4, 0.002f, 0, 0, 1.f, false},
        {"512 tile", 512, 300, 512, 3, 85, 6, 0.002f, 0, 0, 2.f, false},
    };
    // The broken count is carried from case to case and compared with the value before, so what
    // matters is that it does not grow.
    uint32_t brokenBefore = 0;
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        std::vector<uint16_t> gpu, cpu;
        uint32_t broken = 0;
        RunCase(cs, dec, gpu, cpu, broken);
        ASSERT_EQ(gpu.size(), cpu.size());
        // The total size stands for "no difference yet"; the message below checks for it before it
        // indexes either picture.
        size_t diff = 0, first = gpu.size();
        for (size_t i = 0; i < gpu.size(); ++i)
            if (gpu[i] != cpu[i]) {
                if (first == gpu.size()) first = i;
                ++diff;
            }
        EXPECT_EQ(diff, 0u) << "first at pixel " << first / 4 << " channel " << first % 4 << ": gpu " << std::hex
                            << (first < gpu.size() ? gpu[first] : 0) << " cpu " << (first < gpu.size() ? cpu[first] : 0);
        // Sorting comes first because std::unique drops only neighbouring duplicates. Without this
        // count, two decoders that both returned a flat picture would pass as equal.
        std::vector<uint16_t> distinct(gpu.begin(), gpu.end());
        std::sort(distinct.begin(), distinct.end());
        EXPECT_GT(std::unique(distinct.begin(), distinct.end()) - distinct.begin(), 200) << "the picture must not be flat";
        EXPECT_EQ(broken, brokenBefore) << "no code-block may fail on valid data";
        brokenBefore = broken;
    }
}

}  // namespace
