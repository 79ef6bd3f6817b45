// The card's proxy tiers of a .kvfx frame against the processor's: the same file decoded at a
// reduced scale through the packed-frame route and through the still decoder gives the same
// half-float picture.
#define GLFW_INCLUDE_NONE
#include <GL/glcorearb.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "kevo/gpu/kevo_gpu_decoder.h"
#include "kevo/gpu/kevo_gpu_frame.h"
#include "kevo/gpu/kevo_gpu_prepare.h"
#include "kevo/kevo_half.h"
#include "kevo/player/kvfx_frame_writer.h"
#include "kevo/player/kvfx_info.h"
#include "kevo/player/kvfx_still_hooks.h"
#include "media/kvfx_hooks.h"
#include "media/still_decode.h"
#include "hidden_gl_context.h"

namespace {

namespace fs = std::filesystem;
using namespace kevo::gpu;

// Both pictures are compared as raw 16-bit halves, so ReadBack takes the size from the target
// itself: each tier has its own width and height.
class KvfxGpuProxyGl : public HiddenGlContextTest {
public:
    // This static function hides the base's of the same name, so the hidden context is set up only
    // because it is called here explicitly.
    static void SetUpTestSuite() {
        SetKvfxHooks(KvfxStillHooks());
        HiddenGlContextTest::SetUpTestSuite();
    }
    static std::vector<uint16_t> ReadBack(const KevoGpuTarget& t) { return ReadBackHalfRgba(t.texture, int(t.width), int(t.height)); }
};

constexpr int kW = 333, kH = 211;  // odd sizes: every tier rounds its size down

// Gradients, fine stripes (which a reduction must blend) and seeded noise; every pixel differs.
std::string WriteFixture() {
    const fs::path dir = fs::path(VP_BINARY_DIR) / "test_fixtures" / "kvfx_gpu_proxy";
    fs::create_directories(dir);
    const fs::path out = dir / "proxy.kvfx";
    std::error_code ec;
    // A fixture left by an earlier run is reused if it is not empty. After a change to the picture
    // or the write options below, delete it, or the tests go on decoding the old one.
    if (fs::exists(out, ec) && fs::file_size(out, ec) > 0) return out.string();
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(-0.03f, 0.03f);
    std::vector<float> px(size_t(kW) * kH * 4);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            float* p = &px[(size_t(y) * kW + x) * 4];
            const float fx = float(x) / kW, fy = float(y) / kH;
            // Red climbs from 0 to almost 2, and the noise can take it slightly below 0 at the
            // left edge, so the tiers must agree outside 0..1 as well.
            p[0] = 2.f * fx * fx + noise(rng);
            p[1] = (x % 3 == 0 ? 0.9f : 0.1f) * fy + noise(rng);
            p[2] = 0.5f + 0.4f * std::sin(13.f * fx + 7.f * fy);
            p[3] = 1.f;
        }
    KvfxFrameWriter writer;
    KvfxWriteOptions options;
    options.profile = "htj2k";
    // Tiles of 128 split the picture into 3 x 2, with a last column 77 wide and a last row 83
    // high, so partial tiles are decoded too.
    options.tileSize = 128;
    std::string error;
    // Written under another name and renamed once complete, so an interrupted run leaves no
    // half-written proxy.kvfx for the reuse check above to accept.
    const fs::path part = dir / ".part.proxy.kvfx";
    if (!writer.Begin(kW, kH, options, error) || !writer.AddLayer({"", px.data(), kW, kH}, error) ||
        !writer.Finish(part.string(), error))
        return {};
    fs::rename(part, out, ec);
    return ec ? std::string() : out.string();
}

TEST_F(KvfxGpuProxyGl, ProxyTiersOfTheCardEqualTheProcessors) {
    const std::string path = WriteFixture();
    ASSERT_FALSE(path.empty()) << "the kvfx writer could not make the fixture";
    KevoGpuDecoder dec;
    ASSERT_TRUE(dec.Create()) << dec.message;
    KevoGpuFrame f;
    ASSERT_EQ(KevoGpuPrepareFrame(path, 0, {}, f, nullptr,
                                  [](const kevo::KevoReader& r) { return KvfxVisibleAovIndices(r); }),
              0);
    const uint64_t bytes = KevoGpuPackedBytes(f, path.size());
    // Whole 64-bit words keep the buffer 8-byte aligned; 1001 bytes would take 126 words. It is
    // sized once and rewritten for each scale.
    std::vector<uint64_t> storage((bytes + 7) / 8);
    auto* buf = reinterpret_cast<uint8_t*>(storage.data());

    // Full size first (no proxy program), then tiers of a half, a third and below.
    for (const float scale : {1.f, 0.5f, 0.3f, 0.25f, 0.1f}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        // The scale is given twice, here in the packed frame and again to Decode; the two must be
        // the same number.
        KevoGpuWritePacked(f, {0u, scale, 0u}, path, buf);
        KevoGpuView view;
        KevoGpuPackedHeader header;
        ASSERT_TRUE(KevoGpuUnpack(buf, bytes, view, header, nullptr));
        ASSERT_TRUE(dec.Decode(view, dec.target, false, nullptr, scale)) << dec.message;
        const uint32_t ww = scale < 1.f ? std::max(1u, uint32_t(float(kW) * scale)) : uint32_t(kW);
        const uint32_t wh = scale < 1.f ? std::max(1u, uint32_t(float(kH) * scale)) : uint32_t(kH);
        ASSERT_EQ(dec.target.width, ww);
        ASSERT_EQ(dec.target.height, wh);
        const std::vector<uint16_t> gpu = ReadBack(dec.target);

        std::vector<uint8_t> cpu;
        const DecodeResult r = DecodeImage(path, cpu, 0, scale, 16, false, false, nullptr);
        ASSERT_TRUE(r.ok);
        ASSERT_EQ(r.gl_type, 0x140B) << "the processor's tier is half float";
        ASSERT_EQ(uint32_t(r.width), ww);
        ASSERT_EQ(uint32_t(r.height), wh);
        // Guards the memcpy below, which reads two bytes of the processor's picture for each half
        // of the card's.
        ASSERT_GE(cpu.size(), gpu.size() * 2);
        // An index of gpu.size() means that no difference has been found yet.
        size_t diff = 0, first = gpu.size();
        for (size_t i = 0; i < gpu.size(); ++i) {
            uint16_t c;
            std::memcpy(&c, cpu.data() + i * 2, 2);
            // Bits are compared, not values: 0 and -0 would count as a difference.
            if (c != gpu[i]) {
                if (first == gpu.size()) first = i;
                ++diff;
            }
        }
        uint16_t at = 0;
        // With no difference, first lies past the compared halves, so nothing is read and at stays
        // 0.
        if (first < gpu.size()) std::memcpy(&at, cpu.data() + first * 2, 2);
        EXPECT_EQ(diff, 0u) << "first at pixel " << first / 4 << " channel " << first % 4 << ": gpu " << std::hex
                            << (first < gpu.size() ? gpu[first] : 0) << " cpu " << at;
        // Two empty or flat pictures would match too.
        std::vector<uint16_t> distinct(gpu.begin(), gpu.end());
        std::sort(distinct.begin(), distinct.end());
        EXPECT_GT(std::unique(distinct.begin(), distinct.end()) - distinct.begin(), 100);
    }
    EXPECT_EQ(dec.ReadBrokenCount(), 0u);
}

}  // namespace
